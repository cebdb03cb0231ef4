#pragma once

#include "reading/article/article_cards.h"
#include "shell/spoken_note.h"
#include "store/helper/methods_db.h"
#include "store/model/search_data.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QVariantList>

#include <QCoroTask>

#include <functional>
#include <optional>

// The search page's state: the box's text and its 200 ms timer, the site
// chips, the last query (stored and searched again at each opening), the
// status line, the shown page of results and its page buttons.
//
// Searches overlap while the user types or pages; only the newest one that
// was started may change what the page shows, so an older answer arriving
// late never replaces newer results, status or busy state.
class PageSearchState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString query READ query NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString lastQuery READ lastQuery NOTIFY changed)
  Q_PROPERTY(bool isSearching READ isSearching NOTIFY changed)
  Q_PROPERTY(QStringList sites READ sites NOTIFY changed)
  Q_PROPERTY(QVariantList siteChips READ siteChips NOTIFY changed)
  Q_PROPERTY(QString selectedSite READ selectedSite NOTIFY changed)
  Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
  // The status line as a screen reader says it: once, when a search ends.
  Q_PROPERTY(SpokenNote *statusNote READ statusNote CONSTANT)
  Q_PROPERTY(bool hasResults READ hasResults NOTIFY changed)
  Q_PROPERTY(QVariantList posts READ posts NOTIFY changed)
  Q_PROPERTY(int totalCount READ totalCount NOTIFY changed)
  Q_PROPERTY(bool showPageButtons READ showPageButtons NOTIFY changed)
  // Its own signal: typing does not make the button row again.
  Q_PROPERTY(QList<int> pages READ pages NOTIFY pagesChanged)
  Q_PROPERTY(int currentPage READ currentPage NOTIFY changed)
  Q_PROPERTY(int maxPage READ maxPage NOTIFY changed)
  // The shown results as cards with their highlighted titles, updated in
  // place (typing in the box does not touch them).
  Q_PROPERTY(ArticleCardModel *cards READ cards CONSTANT)

public:
  static constexpr int kDebounceMs = 200;
  static constexpr int kPageButtonsFrom = 9;
  static inline const QString kQueryKey = QStringLiteral("last_search_query");
  static inline const QString kFailure = QStringLiteral("Error in searching.");

  using SearchCall = std::function<QCoro::Task<DbResult<std::optional<SearchData>>>(int, QString, QString)>;

  explicit PageSearchState(QObject *parent = nullptr);

  // The first build: the stored query fills the box and is searched, then
  // the chips are read. Later calls do nothing.
  Q_INVOKABLE void start();
  // The box's text changed: the search runs 200 ms after the last change.
  Q_INVOKABLE void textEdited(const QString &text);
  // Enter in the box, or the search button: page 1 at once.
  Q_INVOKABLE void submit();
  Q_INVOKABLE void selectSite(const QString &site);
  Q_INVOKABLE void choosePage(int page);
  // The reader changed a shown post's read mark.
  Q_INVOKABLE void readChanged();
  // The cards' read target: the reader calls it by this name.
  Q_INVOKABLE void onReadChanged() { readChanged(); }

  QCoro::Task<> _search(int page);
  QCoro::Task<> _initialLoad();

  QString query() const { return m_query; }
  QString title() const { return m_title.value_or(QStringLiteral("Search")); }
  QString lastQuery() const { return m_lastQuery; }
  bool isSearching() const { return m_isSearching; }
  QStringList sites() const { return m_sites; }
  QVariantList siteChips() const;
  QString selectedSite() const { return m_selectedSite; }
  QString statusText() const;
  SpokenNote *statusNote() { return &m_statusNote; }
  bool hasResults() const { return m_results.has_value(); }
  const std::optional<SearchData> &results() const { return m_results; }
  QVariantList posts() const;
  int totalCount() const { return m_results ? m_results->archive.totalCount() : 0; }
  bool showPageButtons() const { return m_results && totalCount() >= kPageButtonsFrom; }
  QList<int> pages() const { return showPageButtons() ? m_results->archive.pages() : QList<int>{}; }
  int currentPage() const { return m_results ? m_results->archive.currentPage() : 0; }
  int maxPage() const { return m_results ? m_results->archive.maxPage() : 0; }
  bool debouncePending() const { return m_debounce.isActive(); }
  ArticleCardModel *cards() { return &m_cards; }

  // Tests replace the query (to hold answers back and order them).
  void setSearchCallForTest(SearchCall call) { m_searchCall = std::move(call); }
  // Tests hand the site list in place of the site state's.
  void setSitesForTest(std::optional<QStringList> sites) { m_sitesForTest = std::move(sites); }

signals:
  void changed();
  void pagesChanged();
  // A search of another page started: the list goes back to its top.
  void scrollTopRequested();

private:
  void refreshCards();

  QString m_query;
  ArticleCardModel m_cards;
  SpokenNote m_statusNote;
  QList<int> m_shownPages;
  std::optional<SearchData> m_results;
  std::optional<QString> m_title;
  QString m_lastQuery;
  QString m_shownQuery; // the query the shown results answer
  bool m_firstBuild = true;
  bool m_isSearching = false;
  QTimer m_debounce;
  QStringList m_sites;
  QString m_selectedSite;
  quint64 m_latestRequest = 0; // the number of the newest search started
  SearchCall m_searchCall;
  std::optional<QStringList> m_sitesForTest;
};
