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
  if (tooLarge) {
    // The older text goes: Import must not take it for the refused one.
    m_text.clear();
    m_errorText = BookmarkProvider::kTooLargeMessage;
  } else if (clipboard.trimmed().isEmpty()) {
    m_errorText = QStringLiteral("Your copied data is empty!");
  } else {
    m_text = clipboard;
    m_errorText.clear();
  }
  emit changed();
}

void ImportModalState::dismissError() {
  if (m_errorText.isEmpty()) return;
  m_errorText.clear();
  emit changed();
}

QCoro::Task<> ImportModalState::import() {
  if (m_busy) co_return;
  QPointer<ImportModalState> self(this);
  m_busy = true;
  m_errorText.clear();
  emit changed();
  BookmarkProvider &provider = BookmarkProvider::shared();
  const bool imported = co_await provider.importFolders(m_text, false);
  if (!self) co_return;
  m_busy = false;
  m_errorText = imported ? QString() : provider.lastImportError();
  emit changed();
  if (imported) {
    provider.load();
    emit done();
  } else {
    emit failed();
  }
}

// ---------------------------------------------------------------- ExportModalState

void ExportModalState::setJson(const QString &json) {
  if (json == m_json) return;
  m_json = json;
  emit changed();
}

void ExportModalState::copy() {
  Util::copyToCB(m_json, std::nullopt, QStringLiteral("Copied!"));
  emit done();
}

// ---------------------------------------------------------------- ComponentAddBookmarkState

ComponentAddBookmarkState::ComponentAddBookmarkState(QObject *parent) : QObject(parent) {
  connect(&BookmarkProvider::shared(), &BookmarkProvider::changed, this, [this] {
    ++m_revision;
    emit changed();
  });
}

void ComponentAddBookmarkState::setPost(const QVariant &post) {
  if (!post.canConvert<Post>() || post.isNull()) return;
  const Post value = post.value<Post>();
  if (m_post && m_post->id == value.id && m_post->site == value.site) return;
  m_post = value;
  emit changed();
  build();
}

bool ComponentAddBookmarkState::ready() const {
  const std::optional<AddBookmarkData> &data = BookmarkProvider::shared().addBookmarkData();
  return m_post && data && data->isFor(*m_post);
}

QVariantList ComponentAddBookmarkState::rows() const {
  QVariantList list;
  const int count = rowCount();
  list.reserve(count);
  for (int i = 0; i < count; ++i) list.append(rowAt(i));
  return list;
}

int ComponentAddBookmarkState::rowCount() const {
  return ready() ? int(BookmarkProvider::shared().addBookmarkData()->folders.size()) : 0;
}

QVariantMap ComponentAddBookmarkState::rowAt(int row, int) const {
  if (row < 0 || row >= rowCount())
    return {{QStringLiteral("name"), QString()}, {QStringLiteral("color"), QColor(Qt::transparent)},
            {QStringLiteral("inFolder"), false}};
  const AddBookmarkData &data = *BookmarkProvider::shared().addBookmarkData();
  const Folder &folder = data.folders.at(row);
  return {{QStringLiteral("name"), folder.name},
          {QStringLiteral("color"), folder.color},
          {QStringLiteral("inFolder"), row < data.inFolder.size() && data.inFolder.at(row)}};
}

void ComponentAddBookmarkState::build() {
  if (m_post && !ready()) BookmarkProvider::shared().loadAddBookmarkData(*m_post);
}

QCoro::Task<> ComponentAddBookmarkState::toggle(int row) {
  if (!ready()) co_return;
  const AddBookmarkData &data = *BookmarkProvider::shared().addBookmarkData();
  if (row < 0 || row >= data.folders.size()) co_return;
  const std::optional<qint64> folderId = data.folders.at(row).id;
  if (!folderId) co_return;
  const Post post = *m_post;
  BookmarkProvider &provider = BookmarkProvider::shared();
  co_await provider.togglePostInFolder(folderId, post);
  co_await provider.loadAddBookmarkData(post);
  co_await provider.load();
}

void ComponentAddBookmarkState::newFolderDone() {
  if (m_post) BookmarkProvider::shared().loadAddBookmarkData(*m_post);
}
