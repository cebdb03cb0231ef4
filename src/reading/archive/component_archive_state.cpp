/*
 * Pagination is a QML singleton of pure rules for page buttons, plus a keyboard focus handoff:
 * noteChosen records the row a keyboard choice came from, and claimFocus later gives the focus to
 * the button of the new current page if the user has not moved elsewhere. ComponentArchiveState
 * holds the archive its host sets, derives the cards, button numbers and visibility flags from it
 * and from the settings, and asks the host for pages only through pageChange: from page buttons,
 * after a refresh, and on return from the site switch. A settings change re-emits changed so every
 * derived flag is read again.
 */
#include "reading/archive/component_archive_state.h"

#include "shell/app_router.h"
#include "shell/back_navigation.h"
#include "shell/provider/settings_provider.h"
#include "store/helper/user_pref.h"
#include "store/provider/generic_provider.h"

#include <QPointer>

#include <QCoroTask>

// The gap and shuffle markers are checked before the number; the shuffle page 0 reads "Shuffle".
QString Pagination::label(int page) {
  if (page == PageNumberExt::dotDotDot) return QStringLiteral("...");
  if (page == kShufflePage) return QStringLiteral("Shuffle");
  return QString::number(page);
}

QString Pagination::accessibleName(int page, int currentPage) {
  QString name;
  if (page == PageNumberExt::dotDotDot) name = QStringLiteral("More pages");
  else if (page == kShufflePage) name = QStringLiteral("Shuffle");
  else name = QStringLiteral("Page ") + QString::number(page);
  // Any page equal to currentPage except the gap gets the suffix; e.g. page 4 with current 4 reads
  // "Page 4, current".
  if (page == currentPage && page != PageNumberExt::dotDotDot) name += QStringLiteral(", current");
  return name;
}

namespace {
// The row of page buttons a page was chosen in from the keyboard.
QPointer<QQuickItem> &rowChosenIn() {
  // One record shared by every row; QPointer turns null by itself if the row is destroyed.
  static QPointer<QQuickItem> row;
  return row;
}
} // namespace

void Pagination::noteChosen(QQuickItem *button) {
  // Only a keyboard choice records the row; a choice by pointer clears it, so the following
  // claimFocus does nothing.
  rowChosenIn() = button && BackNavigation::shared().keyboardInput() ? button->parentItem() : nullptr;
}

void Pagination::claimFocus(QQuickItem *button) {
  QPointer<QQuickItem> &row = rowChosenIn();
  // Only a visible button in a window, whose parent is the recorded row, may take the focus.
  if (!button || !row || button->parentItem() != row || !button->isVisible() || !button->window()) return;
  // Unless the user went on meanwhile: the focus is still on the row, or
  // it was lost with the buttons (on nothing, a hidden control, the page).
  const QQuickItem *focused = button->window()->activeFocusItem();
  // The focus counts as free when nothing holds it, its holder is hidden or not a tab stop, or it
  // is still inside the row.
  const bool free = !focused || !focused->isVisible() || row->isAncestorOf(focused) || !focused->activeFocusOnTab();
  // Cleared before focusing, so the record is used once whether or not the focus moves.
  row = nullptr;
  if (free) button->forceActiveFocus(Qt::TabFocusReason);
}

ComponentArchiveState::ComponentArchiveState(QObject *parent) : QObject(parent) {
  // Settings decide vertical, the tool flags and siteTitle, so their change is forwarded as
  // changed.
  connect(&SettingsProvider::shared(), &SettingsProvider::changed, this, &ComponentArchiveState::changed);
}

void ComponentArchiveState::setArchive(const Archive &archive) {
  // The host notifies for every flag it changes; the same page (the same
  // shared list of posts) must not rebuild every card.
  if (m_revision > 0 && m_archive.posts().isSharedWith(archive.posts()) &&
      m_archive.currentPage() == archive.currentPage() && m_archive.totalCount() == archive.totalCount() &&
      m_archive.page() == archive.page())
    return;
  // Decided before m_archive is overwritten; the first archive always counts as new, so the button
  // row is built once.
  const bool newPages = m_revision == 0 || m_archive.pages() != archive.pages();
  m_archive = archive;
  ++m_revision;
  // The model compares rows and updates them in place, so cards showing the same post are not
  // rebuilt.
  m_cards.setCards(ArticleCardModel::viewsOf(m_archive));
  emit changed();
  if (newPages) emit pagesChanged();
}

void ComponentArchiveState::setIsHomePage(bool value) {
  if (m_isHomePage == value) return;
  m_isHomePage = value;
  emit changed();
}

ArticleCardStyle ComponentArchiveState::cardStyle(bool isMagazineSite, ArticleCardStyle stored) {
  return isMagazineSite ? ArticleCardStyle::vertical : stored;
}

bool ComponentArchiveState::vertical() const {
  const SettingsProvider &settings = SettingsProvider::shared();
  return cardStyle(settings.isBrenmoss(), settings.chosenArticleCardStyle()) == ArticleCardStyle::vertical;
}

// Tools spread out on the home page only, and never on the magazine site.
bool ComponentArchiveState::spreadTools() const { return m_isHomePage && !SettingsProvider::shared().isBrenmoss(); }

bool ComponentArchiveState::showStyleSwitcher() const { return !SettingsProvider::shared().isBrenmoss(); }

bool ComponentArchiveState::showSiteSwitch() const { return m_isHomePage && UserPref::shared().isFeaturesUnlocked(); }

QString ComponentArchiveState::siteTitle() const {
  const std::optional<SiteData> &data = SettingsProvider::shared().siteData();
  return data ? data->title() : QString();
}

QVariantList ComponentArchiveState::pages() const {
  QVariantList list;
  // Page numbers go to QML as ints, the gap marker included.
  for (int page : m_archive.pages()) list.append(page);
  return list;
}

QVariant ComponentArchiveState::postAt(int index) const {
  if (index < 0 || index >= m_archive.posts().size()) return QVariant();
  return QVariant::fromValue(m_archive.posts().at(index));
}

QVariant ComponentArchiveState::mediaAt(int index) const {
  if (index < 0 || index >= m_archive.posts().size()) return QVariant();
  // The narration is found by the post's media key; an index out of range or a post without one
  // gives null.
  const auto found = m_archive.mediaContents().constFind(m_archive.posts().at(index).mediaKey());
  if (found == m_archive.mediaContents().cend()) return QVariant();
  return QVariant::fromValue(found.value());
}

void ComponentArchiveState::changeCardStyle(bool vertical) {
  SettingsProvider::shared().changeArticleCardStyleFromView(vertical ? ArticleCardStyle::vertical
                                                                     : ArticleCardStyle::horizontal);
}

void ComponentArchiveState::openLatest() { AppRouter::shared().push(QString(), QStringLiteral("PageLatest"), {}); }

void ComponentArchiveState::openSiteSwitch() {
  QPointer<ComponentArchiveState> self(this);
  // The guard keeps the callback from touching this object if it was destroyed before the route
  // returned.
  AppRouter::shared().push(QString(), QStringLiteral("PageSwitchSite"), {}, [self] {
    if (self) emit self->pageChange(self->m_archive.currentPage());
  });
}

void ComponentArchiveState::refresh() {
  // A second pull while the sync runs is ignored.
  if (m_refreshing) return;
  m_refreshing = true;
  emit changed();
  QPointer<ComponentArchiveState> self(this);
  // The guard is a parameter, so it lives in the coroutine frame; after the sync it is checked
  // before the object is touched.
  [](QPointer<ComponentArchiveState> self) -> QCoro::Task<> {
    co_await GenericProvider::shared().syncLatestContents(true);
    if (!self) co_return;
    self->m_refreshing = false;
    emit self->changed();
    // Asks the host to load the shown page again with the synced contents.
    emit self->pageChange(self->m_archive.currentPage());
  }(self);
}
