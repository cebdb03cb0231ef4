#pragma once

#include "shell/helper/coalesced_call.h"
#include "shell/spoken_note.h"

#include "reading/archive/archive_host_state.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <QCoroTask>

#include "shell/components/custom_app_bar.h"

// The home screen "/": three tabs (Audio, Blog, Bookmark), the title of the
// current tab, the app bar's actions and menu, and the Blog tab's paged
// archive of the current site's posts.
class MyHomePageState : public ArchiveHostState {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int tabIndex READ tabIndex WRITE setTabIndex NOTIFY changed)
  // Says the newly selected tab: a screen reader is silent when Return
  // selects the focused tab.
  Q_PROPERTY(SpokenNote *tabNote READ tabNote CONSTANT)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QVariantList tabs READ tabs CONSTANT)
  Q_PROPERTY(bool showAddFolder READ showAddFolder NOTIFY changed)
  Q_PROPERTY(bool tabBarAtBottom READ tabBarAtBottom NOTIFY changed)
  Q_PROPERTY(QString loadedSite READ loadedSite NOTIFY changed)
  Q_PROPERTY(int emptyRetries READ emptyRetries NOTIFY changed)
  Q_PROPERTY(bool didLoadInitialPage READ didLoadInitialPage NOTIFY changed)
  Q_PROPERTY(AppBarData topBar READ topBar NOTIFY changed)
  Q_PROPERTY(CustomAppBarController *titleController READ titleController WRITE setTitleController NOTIFY changed)

public:
  static constexpr int kAudioTab = 0;
  static constexpr int kBlogTab = 1;
  static constexpr int kBookmarkTab = 2;
  // The first load and at most 9 retries of an empty page, per site.
  static constexpr int kMaxEmptyLoads = 10;
  static inline const QString kMainSite = QStringLiteral("velisto");
  static inline const QString kPostType = QStringLiteral("post");

  // The Blog tab's listing query: site, page, shuffle disabled.
  using PageQuery = std::function<QCoro::Task<DbResult<Archive>>(QString, int, bool)>;

  explicit MyHomePageState(QObject *parent = nullptr);
  // Tests answer the listing themselves.
  void setPageQueryForTest(PageQuery query) { m_pageQuery = std::move(query); }

  int tabIndex() const { return m_tabIndex; }
  void setTabIndex(int index);
  QString title() const override { return getTitle(); }
  QString getTitle() const;
  // The pinned bar of the top layout: the title in "p", weight 700, tappable.
  AppBarData topBar() const;
  static QVariantList tabs();
  bool showAddFolder() const { return m_tabIndex == kBookmarkTab; }
  bool tabBarAtBottom() const;
  QString loadedSite() const { return m_loadedSite; }
  int emptyRetries() const { return m_emptyRetries; }
  bool didLoadInitialPage() const { return m_didLoadInitialPage; }
  bool didCheckNotification() const { return m_didCheckNotification; }
  CustomAppBarController *titleController() const { return m_titleController; }
  void setTitleController(CustomAppBarController *controller);
  int loadsStarted() const { return m_loadsStarted; }
  SpokenNote *tabNote() { return &m_tabNote; }

  // The screen's start: rebuilds whenever the theme or the site state
  // notifies, then the first build.
  Q_INVOKABLE void start();
  // One build: the empty-page retry, the first load or the reload after a
  // site switch, the notification check once.
  Q_INVOKABLE void build();
  QCoro::Task<> loadFirstPage(QString site, bool withLoading = false);
  QCoro::Task<> load(QString site, int page, bool withLoading);

  // The views' forms.
  Q_INVOKABLE void choosePage(int page) { load(currentSite(), page, true); }
  Q_INVOKABLE void tapTitle();
  Q_INVOKABLE void onTabChange(int index);
  Q_INVOKABLE void goHome() { onTabChange(kBlogTab); }
  // The tab a Left (step -1) or Right (+1) arrow on the tab at `from`
  // selects: its neighbour, round past either end (-1: none).
  Q_INVOKABLE static int tabByArrow(int from, int step);
  // Another page covers the home: the tab note said is taken back, or it
  // would be said again as the home shows once more.
  Q_INVOKABLE void covered() { m_tabNote.hush(); }
  Q_INVOKABLE void sync();
  // The menu's items, read each time it opens: {label, icon, value}.
  Q_INVOKABLE static QVariantList menuItems();
  Q_INVOKABLE void selectMenu(const QString &value);
  // The pages the tabs and dialogs host, loaded by URL (empty when absent).
  Q_INVOKABLE static QUrl audioTabUrl();
  Q_INVOKABLE static QUrl bookmarkTabUrl();
  Q_INVOKABLE static QUrl createFolderUrl();
  Q_INVOKABLE static QUrl playlistDialogUrl();

signals:
  void playlistDialogRequested();

private:
  QString currentSite() const;
  void scheduleBuild();
  void handTitle();
  QCoro::Task<> notificationCheck();

  int m_tabIndex = kAudioTab;
  QString m_loadedSite = kMainSite;
  bool m_didLoadInitialPage = false;
  bool m_didCheckNotification = false;
  bool m_started = false;
  CoalescedCall m_buildCall{this, [this] { build(); }};
  int m_emptyRetries = 0;
  int m_loadsStarted = 0;
  QPointer<CustomAppBarController> m_titleController;
  PageQuery m_pageQuery;
  SpokenNote m_tabNote;
};
