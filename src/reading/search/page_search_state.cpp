#include "reading/search/page_search_state.h"

#include "shell/provider/settings_provider.h"
#include "store/constants/const.h"
#include "store/helper/global.h"
#include "store/helper/logger.h"
#include "store/helper/methods_db_upgrades.h"
#include "store/helper/search_fold.h"
#include "store/helper/user_pref.h"

#include <QPointer>

PageSearchState::PageSearchState(QObject *parent)
    : QObject(parent), m_selectedSite(Const::SITES().value(0)), m_searchCall(&Methods::search) {
  m_debounce.setSingleShot(true);
  m_debounce.setInterval(kDebounceMs);
  // The timer dies with the page, so a pending one has no effect after it closed.
  connect(&m_debounce, &QTimer::timeout, this, [this] { _search(1); });
}

void PageSearchState::start() {
  if (!m_firstBuild) return;
  m_firstBuild = false;
  PrefStore *prefs = UserPref::shared().prefs();
  const QString stored = prefs ? prefs->getString(kQueryKey).value_or(QString()) : QString();
  if (!stored.isEmpty()) {
    m_query = stored;
    emit changed();
    _search(1);
  }
  _initialLoad();
}

void PageSearchState::textEdited(const QString &text) {
  if (text == m_query && m_debounce.isActive()) return;
  m_query = text;
  m_debounce.start();
  emit changed();
}

void PageSearchState::submit() {
  m_debounce.stop();
  _search(1);
}

void PageSearchState::selectSite(const QString &site) {
  m_selectedSite = site;
  emit changed();
  _search(1);
}

void PageSearchState::choosePage(int page) {
  emit scrollTopRequested();
  _search(page);
}

QCoro::Task<> PageSearchState::_initialLoad() {
  QPointer<PageSearchState> self(this);
  co_await MethodsDBUpgrades::shared().seedCategorySearchTable(false);
  if (!self) co_return;
  m_sites = m_sitesForTest.value_or(SettingsProvider::shared().activeSites());
  emit changed();
}

QCoro::Task<> PageSearchState::_search(int page) {
  QPointer<PageSearchState> self(this);
  const QString text = m_query;
  logs(QStringLiteral("search: ") + text + QStringLiteral(", page: ") + QString::number(page));
  // Joiners alone (a Bengali keyboard leaves them) fold to nothing: the box
  // counts as empty, or every post would match.
  if (SearchFold::fold(text).isEmpty()) {
    m_isSearching = false;
    emit changed();
    co_return;
  }
  const quint64 request = ++m_latestRequest;
  m_isSearching = true;
  m_statusNote.hush();
  emit changed();
  // The query goes to disk while the search runs; the answer waits for it,
  // so a shown result always has its query remembered.
  PrefStore *prefs = UserPref::shared().prefs();
  std::optional<QCoro::Task<bool>> storing;
  if (prefs) storing.emplace(prefs->setString(kQueryKey, text));
  m_lastQuery = text;
  emit changed();

  const QString site = m_selectedSite;
  QCoro::Task<DbResult<std::optional<SearchData>>> searching = m_searchCall(page, site, text);
  const DbResult<std::optional<SearchData>> found = co_await std::move(searching);
  if (storing) {
    const bool stored = co_await std::move(*storing);
    if (!stored) logsErr(QStringLiteral("search: the query was not stored"));
  }
  // Only the newest search may change the page; an older one ends silently.
  if (!self || request != m_latestRequest) co_return;
  m_isSearching = false;
  if (!found.ok() || !found.value) {
    if (found.error) logsErr(QStringLiteral("search failed: ") + *found.error);
    toast(kFailure);
    emit changed();
    co_return;
  }
  m_results = found.value;
  m_shownQuery = text;
  m_title = QStringLiteral("Page ") + QString::number(page) + QStringLiteral(" - Search");
  refreshCards();
  // Typing redraws the line at every key; it is said only with new results.
  m_statusNote.say(statusText());
  emit changed();
}

QString PageSearchState::statusText() const {
  // A count is only shown with the query it answers, once its search has
  // ended: typing, or a search still running, never pairs a text with
  // another text's count (a screen reader would say it as the answer).
  if (!m_results || m_shownQuery.isEmpty()) return QString();
  return QLatin1Char('\'') + m_shownQuery + QStringLiteral("' - Found ") + QString::number(totalCount()) +
         QStringLiteral(" items");
}

QVariantList PageSearchState::siteChips() const {
  QVariantList chips;
  const auto titles = Const::SITES_TITLE();
  for (const QString &site : m_sites)
    chips << QVariantMap{{QStringLiteral("key"), site},
                         {QStringLiteral("label"), titles.value(site, site)},
                         {QStringLiteral("selected"), site == m_selectedSite}};
  return chips;
}

QVariantList PageSearchState::posts() const {
  QVariantList list;
  if (!m_results) return list;
  const QList<Post> &found = m_results->archive.posts();
  for (int i = 0; i < m_results->archive.countOnPage() && i < found.size(); ++i) list << QVariant::fromValue(found[i]);
  return list;
}

void PageSearchState::refreshCards() {
  // The highlight is the query these results answer.
  m_cards.setCards(m_results ? ArticleCardModel::viewsOf(m_results->archive, m_lastQuery) : QList<ArticleCardView>());
  const QList<int> shown = pages();
  if (shown == m_shownPages) return;
  m_shownPages = shown;
  emit pagesChanged();
}

void PageSearchState::readChanged() {
  if (!m_results) return;
  [](QPointer<PageSearchState> self, Archive shown, quint64 request) -> QCoro::Task<> {
    // The lookup and the task are named locals: a conversion inside the
    // co_await expression is destroyed twice by g++ 12.
    Archive::ReadMarkLookup lookup = [](Post post) { return Methods::hasPostMarkedAsRead(std::move(post)); };
    QCoro::Task<Archive> reading = shown.reloadHasRead(std::move(lookup));
    const Archive reloaded = co_await std::move(reading);
    // A search that started meanwhile brings its own read marks.
    if (!self || !self->m_results || request != self->m_latestRequest) co_return;
    self->m_results->archive = reloaded;
    self->refreshCards();
    emit self->changed();
  }(QPointer<PageSearchState>(this), m_results->archive, m_latestRequest);
}
