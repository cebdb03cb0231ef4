/*
 * Keeps the state of the folder editor, which creates a folder or renames and recolours one. It
 * starts in create mode with a random folder colour. The first Folder passed to setFolder switches
 * it to edit mode, and later ones are ignored. The name and colour setters emit changed() only
 * when the value really differs. submit() checks the name, then inserts or updates through the
 * shared BookmarkProvider and reloads its list. It emits finished() only when the store took the
 * change, and m_busy blocks a second press while one is running.
 */
#include "reading/bookmark/page_create_folder_state.h"

#include "reading/bookmark/bookmark_provider.h"
#include "shell/components/size.h"
#include "shell/constants/app_color.h"
#include "store/helper/global.h"
#include "store/helper/logger.h"

#include <QPointer>

#include <algorithm>

PageCreateFolderState::PageCreateFolderState(QObject *parent)
    : QObject(parent), m_selectedColor(AppColor::randomFolderColor()) {}

void PageCreateFolderState::setFolder(const QVariant &folder) {
  // m_initialized makes this one-shot, so a binding that sets the property again cannot overwrite
  // a name the user has since typed. A null or non-Folder value leaves create mode as it is.
  if (m_initialized || !folder.canConvert<Folder>() || folder.isNull()) return;
  m_initialized = true;
  m_folder = folder.value<Folder>();
  m_name = m_folder->name;
  m_selectedColor = m_folder->color;
  m_title = QStringLiteral("Edit: \"") + m_folder->name + QLatin1Char('"');
  m_buttonText = QStringLiteral("Update");
  emit changed();
}

void PageCreateFolderState::setName(const QString &name) {
  if (name == m_name) return;
  m_name = name;
  emit changed();
}

void PageCreateFolderState::selectColor(const QColor &color) {
  if (color == m_selectedColor) return;
  m_selectedColor = color;
  emit changed();
}

QVariantList PageCreateFolderState::swatches() {
  QVariantList list;
  for (const QColor &color : AppColor::folderColors()) list.append(color);
  return list;
}

QString PageCreateFolderState::colorName(const QColor &color) {
  // In the order of AppColor::folderColors().
  static const QStringList names{QStringLiteral("Cyan"),   QStringLiteral("Red"),    QStringLiteral("Amber"),
                                 QStringLiteral("Green"),  QStringLiteral("Indigo"), QStringLiteral("Yellow"),
                                 QStringLiteral("Purple")};
  // Swatch i takes names[i], so both lists must stay in the same order. The loop stops at the
  // shorter one, so a colour without a name falls back to its hex text.
  const QList<QColor> colors = AppColor::folderColors();
  const QString hex = Folder::colorToHex(color);
  for (qsizetype i = 0; i < colors.size() && i < names.size(); ++i)
    if (Folder::colorToHex(colors.at(i)) == hex) return names.at(i);
  return hex;
}

int PageCreateFolderState::selectedSwatch() const {
  const QList<QColor> colors = AppColor::folderColors();
  // Returns the first swatch whose hex text matches; with no match it returns -1, for example for
  // an edited folder whose stored colour is not one of the seven.
  for (int i = 0; i < colors.size(); ++i)
    if (isSelected(colors.at(i))) return i;
  return -1;
}

bool PageCreateFolderState::nameAccepted() const { return !FolderName::check(m_name).has_value(); }

bool PageCreateFolderState::isSelected(const QColor &color) const {
  // The colours are compared by their hex text rather than by QColor equality, the same way
  // colorName and the stored `color_hex` value do.
  return Folder::colorToHex(color) == Folder::colorToHex(m_selectedColor);
}

QCoro::Task<> PageCreateFolderState::submit() {
  if (m_busy) co_return;
  if (const std::optional<FolderName::Problem> problem = FolderName::check(m_name)) {
    toast(FolderName::editorMessage(*problem));
    co_return;
  }
  // The page may be destroyed during either await; self turns null then, and no member is touched
  // after that.
  QPointer<PageCreateFolderState> self(this);
  m_busy = true;
  emit changed();
  BookmarkProvider &provider = BookmarkProvider::shared();
  // Name and colour are copied before the first await, so typing during the store cannot change
  // what gets saved.
  const QString name = m_name;
  const QColor color = m_selectedColor;
  bool stored = true;
  if (!m_folder) {
    const std::optional<qint64> id = co_await provider.insertFolder(Folder::defaultInit(color, name));
    stored = id.has_value();
  } else if (m_folder->id) {
    const qint64 id = *m_folder->id;
    stored = co_await provider.updateFolder(id, name, color);
  }
  if (!self) co_return;
  if (!stored) {
    // The editor stays open with what the user typed, so they can try again.
    logsErr(QStringLiteral("[PageCreateFolder] folder not stored"));
    m_busy = false;
    emit changed();
    toast(kSaveFailed);
    co_return;
  }
  // The list is reloaded before finished(), so the page that reopens sees the new or renamed
  // folder.
  co_await provider.load();
  if (!self) co_return;
  // Stays busy: the editor is closing and must not store a second time.
  emit finished();
}

// The reload is started and not awaited, so the list refreshes after an editor dismissed without
// saving.
void PageCreateFolderState::closed() { BookmarkProvider::shared().load(); }

double PageCreateFolderState::boxWidth(double windowWidth, bool isDialog) {
  // With a window 400 wide in a dialog, room is 400 − 32 = 368, and the box takes the smaller of
  // the single-column width and 368. A window narrower than 32 makes room negative, and the result
  // is then held at 0.
  const double room = isDialog ? windowWidth - 2 * kDialogMargin : windowWidth;
  return std::max(0.0, std::min(xSize::getSpaceSingle(windowWidth).width, room));
}
