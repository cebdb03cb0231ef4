/*
 * Holds the home screen's state: the selected tab, the title and app bar, the menu, and the Blog
 * tab's first-page loads of the current site's archive. start connects theme and settings changes
 * to scheduleBuild, which emits changed at once and queues build through m_buildCall. Each build
 * may load the first page when both providers are loaded, retry an empty page, and run the
 * notification check once. load asks through request, applies the archive, then schedules another
 * build, so an empty answer leads to the next retry.
 */
#include "reading/home/my_home_page_state.h"

#include "shell/app_router.h"
#include "shell/components/custom_app_bar.h"
#include "shell/helper/app_notification.h"
#include "shell/helper/util.h"
#include "shell/provider/settings_provider.h"
#include "shell/provider/theme_provider.h"
#include "store/helper/logger.h"
#include "store/helper/methods_db.h"
#include "store/helper/user_pref.h"
#include "store/provider/generic_provider.h"

#include <QMetaObject>

namespace {

// Text form of a bool, for the build log.
QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// One tab or menu entry: the three values go to the three keys in the same order, so entry(a, b,
// c, "label", "icon", "value") gives {label: a, icon: b, value: c}.
QVariantMap entry(const QString &a, const QString &b, const QString &c, const QString &keyA, const QString &keyB,
                  const QString &keyC) {
  return {{keyA, a}, {keyB, b}, {keyC, c}};
}

// The site's name for a post type; "..." when it has none.
QString postTypeName(const QString &site, const QString &postType) {
  // Gives "..." when there is no site data, when the data is for another site, or when it has no
  // name for the type.
  const std::optional<SiteData> &data = SettingsProvider::shared().siteData();
  if (!data || data->name != site) return QStringLiteral("...");
  return data->frontend.postTypeNames.value(postType, QStringLiteral("..."));
}

} // namespace

// Busy from construction until the first answer is applied in load.
MyHomePageState::MyHomePageState(QObject *parent) : ArchiveHostState(parent) { setIsLoading(true); }

void MyHomePageState::start() {
  // A second call does nothing, so the signals are never connected twice.
  if (m_started) return;
  m_started = true;
  // The connections come before the first build, so a change that arrives during or after it still
  // queues a rebuild.
  connect(&ThemeProvider::shared(), &ThemeProvider::changed, this, &MyHomePageState::scheduleBuild);
  connect(&SettingsProvider::shared(), &SettingsProvider::changed, this, &MyHomePageState::scheduleBuild);
  build();
}

void MyHomePageState::setTabIndex(int index) { onTabChange(index); }

QString MyHomePageState::currentSite() const { return SettingsProvider::shared().site(); }

bool MyHomePageState::tabBarAtBottom() const { return ThemeProvider::shared().tabBarPosition() == u"bottom"; }

void MyHomePageState::setTitleController(CustomAppBarController *controller) {
  if (m_titleController == controller) return;
  m_titleController = controller;
  emit changed();
}

QVariantList MyHomePageState::tabs() {
  const QString key = QStringLiteral("key"), label = QStringLiteral("label"), icon = QStringLiteral("icon");
  // Music note, article, bookmark (the icon font has no outlined music note
  // or article).
  return {entry(QStringLiteral("audio"), QStringLiteral("Audio"), QStringLiteral("music_note"), key, label, icon),
          entry(QStringLiteral("blog"), QStringLiteral("Blog"), QStringLiteral("article"), key, label, icon),
          entry(QStringLiteral("bookmark"), QStringLiteral("Bookmark"), QStringLiteral("bookmark_border"), key, label,
                icon)};
}

QString MyHomePageState::getTitle() const {
  // Example on the Blog tab: no archive gives kMainSite, page 0 gives "Blog", and page 3 gives
  // "Page 3".
  if (m_tabIndex == kAudioTab) return QStringLiteral("Audio");
  if (m_tabIndex == kBookmarkTab) return QStringLiteral("Bookmark");
  if (!archive()) return kMainSite;
  if (archive()->currentPage() == 0) return QStringLiteral("Blog");
  return QStringLiteral("Page ") + QString::number(archive()->currentPage());
}

AppBarData MyHomePageState::topBar() const {
  const PaletteColors palette = ThemeProvider::shared().paletteColors();
  AppBarData bar = Util::defaultAppBar(palette, getTitle());
  // Bold, in a tappable box without margin or padding, with the toolkit's
  // faint hover and press shades of the text colour (the palette's card hover
  // is black on the dark palettes).
  QColor hover = palette.text, press = palette.text;
  // The hover shade is 4% of the text colour and the press shade 12%.
  hover.setAlphaF(0.04);
  press.setAlphaF(0.12);
  bar.titleHoverColor = hover;
  bar.titleSplashColor = press;
  bar.titleStyle = QStringLiteral("p");
  bar.titleWeight = 700;
  bar.titlePaddingH = 0;
  bar.titlePaddingV = 0;
  bar.titleTappable = true;
  bar.borderWidth = 0;
  return bar;
}

void MyHomePageState::handTitle() {
  // The controller's title is set only when the tab bar is at the bottom and a controller is still
  // alive.
  if (tabBarAtBottom() && m_titleController) m_titleController->setTitle(getTitle());
}

void MyHomePageState::onTabChange(int index) {
  // An index outside 0..2 is ignored, so a stray value from the view cannot change the tab.
  if (index < kAudioTab || index > kBookmarkTab) return;
  if (index != m_tabIndex)
    m_tabNote.say(tabs().at(index).toMap().value(QStringLiteral("label")).toString() + QStringLiteral(" tab selected"));
  // Still assigned, titled and notified when unchanged, so re-selecting a tab refreshes the title.
  m_tabIndex = index;
  handTitle();
  emit changed();
}

int MyHomePageState::tabByArrow(int from, int step) {
  if (from < kAudioTab || from > kBookmarkTab || step == 0) return -1;
  // Round, as the arrows go round every one-of-many group here.
  const int count = kBookmarkTab + 1;
  // Only the sign of step matters. With count 3, step -1 from 0 gives (0 + 2) % 3 = 2, and step +1
  // from 2 gives 3 % 3 = 0.
  return (from + (step < 0 ? count - 1 : 1)) % count;
}

void MyHomePageState::scheduleBuild() {
  // Bindings such as the title and tabBarAtBottom refresh now; the build itself is queued through
  // m_buildCall and runs only after start.
  emit changed();
  if (m_started) m_buildCall.schedule();
}

void MyHomePageState::build() {
  if (!m_started) return;
  ThemeProvider &theme = ThemeProvider::shared();
  SettingsProvider &settings = SettingsProvider::shared();
  theme.checkAutoTheme();
  const QString site = currentSite();
  // Both the theme and the settings must be loaded before any page is asked for.
  const bool loaded = theme.isLoaded() && settings.isLoaded();
  logs(QStringLiteral("MyHomePage()\n  site: %1\n  themeLoaded: %2\n  settingsLoaded: %3\n  _isLoading: %4\n"
                      "  _didLoadInitialPage: %5\n  _didCheckNotification: %6")
           .arg(site, flag(theme.isLoaded()), flag(settings.isLoaded()), flag(isLoading()),
                flag(m_didLoadInitialPage), flag(m_didCheckNotification)));

  // An empty page of the site shown is asked for again, but never while a
  // load runs (that load's answer is what counts).
  if (m_didLoadInitialPage && m_didCheckNotification && loaded && archive() && archive()->posts().isEmpty() &&
      !loadRunning() && m_loadedSite == site) {
    logsFind(QStringLiteral("yes you are right, it's empty"));
    // The count rises before the test, so loads happen while it stays below 10: retries 1 to 9,
    // nine in all after the first load.
    ++m_emptyRetries;
    if (m_emptyRetries < kMaxEmptyLoads) loadFirstPage(site);
  }

  // On a site switch m_loadedSite differs, so the retry block above is skipped and this block
  // reloads for the new site.
  if (loaded && !(m_didLoadInitialPage && m_loadedSite == site)) {
    m_didLoadInitialPage = true;
    loadFirstPage(site);
  }

  if (!m_didCheckNotification) {
    // Set before the call, so a build during the check cannot start a second one.
    m_didCheckNotification = true;
    notificationCheck();
  }
  emit changed();
}

QCoro::Task<> MyHomePageState::loadFirstPage(QString site, bool withLoading) {
  logs(QStringLiteral("load first page, postType: ") + kPostType + QStringLiteral(", withLoading: ") +
       flag(withLoading));
  // The retries count per site.
  if (site != m_loadedSite) m_emptyRetries = 0;
  // Set before the request, so a build arriving while the load runs already sees this site as
  // loaded.
  m_loadedSite = site;
  QCoro::Task<> loading = load(std::move(site), 0, withLoading);
  co_await std::move(loading);
}

QCoro::Task<> MyHomePageState::load(QString site, int page, bool withLoading) {
  logs(QStringLiteral("_load(), postType: ") + kPostType + QStringLiteral(", page: ") + QString::number(page) +
       QStringLiteral(", withLoading: ") + flag(withLoading));
  // The awaited request can outlive this state; self tells whether it still exists afterwards.
  QPointer<MyHomePageState> self(this);
  if (withLoading) setIsLoading(true);
  ++m_loadsStarted;
  // Shuffle is disabled for every site except kMainSite.
  const bool disableShuffle = site != kMainSite;
  PageQuery pageQuery = m_pageQuery;
  // Both callbacks are built as the parameter types and the task is held in a
  // local: g++ 12 destroys a conversion made inside a co_await expression twice.
  ArchiveQuery query = [pageQuery, site, page, disableShuffle] {
    // An injected query from setPageQueryForTest replaces the database call.
    if (pageQuery) return pageQuery(site, page, disableShuffle);
    return Methods::getArchiveOfPostType(kPostType, disableShuffle, page, site);
  };
  std::function<void(Archive, bool)> apply = [this, site, page](Archive archive, bool) {
    const QString name = postTypeName(site, kPostType);
    // The title is computed here only for the log.
    const QString title = page == 0 ? name : QStringLiteral("Page ") + QString::number(page) + QStringLiteral(", ") + name;
    logs(QStringLiteral("page: ") + QString::number(page) + QStringLiteral(", name: ") + name +
         QStringLiteral(", title: ") + title);
    setIsLoading(false);
    setArchive(std::move(archive));
    requestScrollTop();
  };
  QCoro::Task<bool> loading = request(std::move(query), QStringLiteral("home page load"), std::move(apply));
  const bool applied = co_await std::move(loading);
  // Nothing more when the state was destroyed or the answer was not applied.
  if (!self || !applied) co_return;
  handTitle();
  ThemeProvider::shared().ensureNotifyOnce();
  // The rebuild after the answer: it retries an empty page.
  scheduleBuild();
}

void MyHomePageState::tapTitle() {
  // Only the Blog tab reloads; the reload shows the spinner because withLoading is true.
  if (m_tabIndex == kBlogTab) loadFirstPage(currentSite(), true);
}

void MyHomePageState::sync() { GenericProvider::shared().syncLatestContents(); }

QVariantList MyHomePageState::menuItems() {
  const QString label = QStringLiteral("label"), icon = QStringLiteral("icon"), value = QStringLiteral("value");
  QVariantList items{entry(QStringLiteral("Search"), QStringLiteral("search"), QStringLiteral("search"), label, icon,
                           value),
                     entry(QStringLiteral("Settings"), QStringLiteral("settings"), QStringLiteral("settings"), label,
                           icon, value)};
  // The playlist item is added only when features are unlocked; it makes selectMenu emit
  // playlistDialogRequested.
  if (UserPref::shared().isFeaturesUnlocked())
    items.append(entry(QStringLiteral("Add Youtube Playlist"), QStringLiteral("add"),
                       QStringLiteral("add_youtube_playlist"), label, icon, value));
  return items;
}

void MyHomePageState::selectMenu(const QString &value) {
  if (value == u"search") AppRouter::pushSearch();
  else if (value == u"settings") AppRouter::pushSettings();
  else if (value == u"add_youtube_playlist") emit playlistDialogRequested();
}

QUrl MyHomePageState::audioTabUrl() { return AppRouter::viewUrl(QStringLiteral("PageAudio")); }
QUrl MyHomePageState::bookmarkTabUrl() { return AppRouter::viewUrl(QStringLiteral("PageFolders")); }
QUrl MyHomePageState::createFolderUrl() { return AppRouter::viewUrl(QStringLiteral("PageCreateFolder")); }
QUrl MyHomePageState::playlistDialogUrl() { return AppRouter::viewUrl(QStringLiteral("CreateCustomAudioDialog")); }

QCoro::Task<> MyHomePageState::notificationCheck() {
  // The launch check finishes before the notifications are initialized.
  co_await AppNotification::shared().checkLaunch();
  co_await AppNotification::shared().initialize(false);
}
