/*
 * Holds the state behind three bookmark sheets: an import sheet that takes clipboard text and
 * hands it to BookmarkProvider's importFolders, an export sheet that copies a JSON text to the
 * clipboard, and the add-to-folder sheet. The add-to-folder state listens to BookmarkProvider's
 * changed signal. It builds rows from the provider's AddBookmarkData only once that data is for
 * the current post, and pushes them into an AddBookmarkRows list model that updates rows in place.
 * A tap toggles the post in a folder, then reloads the post's data and the provider's list. The
 * coroutines hold a QPointer so nothing is touched on a state object destroyed during an await.
 */
#include "reading/bookmark/bookmark_sheets_state.h"

#include "reading/bookmark/bookmark_provider.h"
#include "shell/helper/util.h"
#include "store/helper/global.h"

#include <QClipboard>
#include <QColor>
#include <QGuiApplication>
#include <QPointer>

// ---------------------------------------------------------------- ImportModalState

void ImportModalState::paste() {
  // With no application clipboard, an empty string goes on to pasteText, which reports it as empty
  // data.
  const QClipboard *clipboard = QGuiApplication::clipboard();
  pasteText(clipboard ? clipboard->text() : QString());
}

// The sheet's messages show in its alert alone: a toast would repeat them
// over the buttons. Each action replaces the alert of the one before.
void ImportModalState::pasteText(const QString &clipboard) {
  // The box shows what the running import reads until it ends.
  if (m_busy) return;
  // Every UTF-16 unit is at least one UTF-8 byte: a longer text is refused
  // without even encoding it.
  const bool tooLarge = clipboard.size() > ExportText::kMaxBytes || clipboard.toUtf8().size() > ExportText::kMaxBytes;
  // Example: 600,000 non-ASCII letters pass the first test, but at two or more UTF-8 bytes each
  // they exceed kMaxBytes (1,048,576) once encoded, so the second test refuses them.
  if (tooLarge) {
    // The older text goes: Import must not take it for the refused one.
    m_text.clear();
    m_errorText = BookmarkProvider::kTooLargeMessage;
  } else if (clipboard.trimmed().isEmpty()) {
    // A blank text leaves m_text as it was, so a later Import still reads the earlier good paste.
    m_errorText = QStringLiteral("Your copied data is empty!");
  } else {
    m_text = clipboard;
    m_errorText.clear();
  }
  emit changed();
}

// Emits only when an alert was showing, so closing an already empty alert notifies no one.
void ImportModalState::dismissError() {
  if (m_errorText.isEmpty()) return;
  m_errorText.clear();
  emit changed();
}

// While m_busy is set, paste and a second import return at once; it is cleared only after the
// provider answers.
QCoro::Task<> ImportModalState::import() {
  if (m_busy) co_return;
  QPointer<ImportModalState> self(this);
  m_busy = true;
  m_errorText.clear();
  emit changed();
  BookmarkProvider &provider = BookmarkProvider::shared();
  const bool imported = co_await provider.importFolders(m_text, false);
  // The sheet may be destroyed while the import awaits; the QPointer is then null and no member of
  // the dead object is touched.
  if (!self) co_return;
  m_busy = false;
  m_errorText = imported ? QString() : provider.lastImportError();
  emit changed();
  if (imported) {
    // The folder list is loaded again before done() is emitted.
    provider.load();
    emit done();
  } else {
    emit failed();
  }
}

// ---------------------------------------------------------------- ExportModalState

void ExportModalState::setJson(const QString &json) {
  // Equal text emits nothing, so binding the same JSON again does not refresh the box.
  if (json == m_json) return;
  m_json = json;
  emit changed();
}

void ExportModalState::copy() {
  Util::copyToCB(m_json, std::nullopt, QStringLiteral("Copied!"));
  emit done();
}

// ---------------------------------------------------------------- ComponentAddBookmarkState

QVariant AddBookmarkRows::data(const QModelIndex &index, int role) const {
  // A row past the end, which a stale index can name, gives an empty QVariant, as an unknown role
  // does.
  if (!index.isValid() || index.row() >= m_rows.size()) return {};
  const Row &row = m_rows.at(index.row());
  switch (role) {
  case NameRole: return row.name;
  case ColorRole: return row.color;
  case InFolderRole: return row.inFolder;
  default: return {};
  }
}

QHash<int, QByteArray> AddBookmarkRows::roleNames() const {
  return {{NameRole, "folderName"}, {ColorRole, "folderColor"}, {InFolderRole, "inFolder"}};
}

// A different count resets the whole model and reports no ticked rows, since rows cannot be
// matched one to one. An equal count compares row by row, copies only changed rows and emits
// dataChanged with just the roles that differ. Example: three folders where only row 1's inFolder
// flips give one dataChanged for row 1 with InFolderRole, and {1} is returned.
QList<int> AddBookmarkRows::setRows(QList<Row> rows) {
  QList<int> ticked;
  if (rows.size() != m_rows.size()) {
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    return ticked;
  }
  for (int i = 0; i < int(rows.size()); ++i) {
    Row &shown = m_rows[i];
    const Row &now = rows.at(i);
    QList<int> roles;
    if (shown.name != now.name) roles << NameRole;
    if (shown.color != now.color) roles << ColorRole;
    if (shown.inFolder != now.inFolder) {
      roles << InFolderRole;
      ticked << i;
    }
    if (roles.isEmpty()) continue;
    shown = now;
    emit dataChanged(index(i), index(i), roles);
  }
  return ticked;
}

ComponentAddBookmarkState::ComponentAddBookmarkState(QObject *parent) : QObject(parent) {
  // Every provider change reruns follow, so the rows keep up with changes made elsewhere.
  connect(&BookmarkProvider::shared(), &BookmarkProvider::changed, this, &ComponentAddBookmarkState::follow);
}

void ComponentAddBookmarkState::follow() {
  QList<AddBookmarkRows::Row> rows;
  // Until the data is for this post the rows stay empty, so the sheet never shows another post's
  // ticks.
  if (ready()) {
    const AddBookmarkData &data = *BookmarkProvider::shared().addBookmarkData();
    rows.reserve(data.folders.size());
    // A folder with no matching inFolder entry is shown unticked rather than read out of range.
    for (qsizetype i = 0; i < data.folders.size(); ++i)
      rows.append({data.folders.at(i).name, data.folders.at(i).color, i < data.inFolder.size() && data.inFolder.at(i)});
  }
  m_rows.setRows(std::move(rows));
  emit changed();
}

void ComponentAddBookmarkState::setPost(const QVariant &post) {
  // A null value or one that is not a Post is ignored, and the current post stays.
  if (!post.canConvert<Post>() || post.isNull()) return;
  const Post value = post.value<Post>();
  // The same post, matched by id and site, is ignored, so binding it again does not reload its
  // data.
  if (m_post && m_post->id == value.id && m_post->site == value.site) return;
  m_post = value;
  follow();
  build();
}

bool ComponentAddBookmarkState::ready() const {
  const std::optional<AddBookmarkData> &data = BookmarkProvider::shared().addBookmarkData();
  return m_post && data && data->isFor(*m_post);
}

QVariantList ComponentAddBookmarkState::rows() const {
  QVariantList list;
  for (const AddBookmarkRows::Row &row : m_rows.rows())
    list.append(QVariantMap{{QStringLiteral("name"), row.name},
                            {QStringLiteral("color"), row.color},
                            {QStringLiteral("inFolder"), row.inFolder}});
  return list;
}

bool ComponentAddBookmarkState::inFolderAt(int row) const {
  return row >= 0 && row < m_rows.rows().size() && m_rows.rows().at(row).inFolder;
}

void ComponentAddBookmarkState::build() {
  // Asks only when a post is set and the provider's data is missing or belongs to another post.
  if (m_post && !ready()) BookmarkProvider::shared().loadAddBookmarkData(*m_post);
}

QCoro::Task<> ComponentAddBookmarkState::toggle(int row) {
  // Every path emits tickSettled, so the view can return its box to the read state even when
  // nothing changed.
  if (!ready()) {
    emit tickSettled(row);
    co_return;
  }
  const AddBookmarkData &data = *BookmarkProvider::shared().addBookmarkData();
  const std::optional<qint64> folderId =
      row >= 0 && row < data.folders.size() ? data.folders.at(row).id : std::nullopt;
  if (!folderId) {
    emit tickSettled(row);
    co_return;
  }
  QPointer<ComponentAddBookmarkState> self(this);
  // The post is copied before the first await, so a setPost during the awaits does not change
  // which post this toggle changes and reloads.
  const Post post = *m_post;
  BookmarkProvider &provider = BookmarkProvider::shared();
  co_await provider.togglePostInFolder(folderId, post);
  co_await provider.loadAddBookmarkData(post);
  // tickSettled comes after the ticks are read again, so the box shows the store's answer; the
  // final list load uses only the provider and runs even if the sheet is gone.
  if (self) emit self->tickSettled(row);
  co_await provider.load();
}

void ComponentAddBookmarkState::newFolderDone() {
  // Reloads the post's data so the new folder can appear as a row; the larger folder count makes
  // setRows reset the model.
  if (m_post) BookmarkProvider::shared().loadAddBookmarkData(*m_post);
}
