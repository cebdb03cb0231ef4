/*
 * Holds the state of three list pages (posts, authors, categories) of the current site. Each page
 * takes a filter box debounced at 200 ms and runs one request function held in m_call. Each
 * request takes a rising number, and an answer arriving after a newer request, or after the state
 * is destroyed, is dropped. The content and author pages also feed a list model that is reset only
 * when its rows really change.
 */
#include "reading/lists/page_lists_states.h"

#include "shell/app_router.h"
#include "shell/provider/settings_provider.h"
#include "store/helper/logger.h"

#include <QPointer>

#include <algorithm>

#include <nlohmann/json.hpp>

namespace {

QString currentSite() { return SettingsProvider::shared().site(); }

void setUpDebounce(QTimer &timer) {
  // Restarted on each edit, so a load fires 200 ms after the last keystroke.
  timer.setSingleShot(true);
  timer.setInterval(200);
}

} // namespace

// ---------------------------------------------------------------- content list

int ContentListModel::rowCount(const QModelIndex &parent) const {
  // Rows are limited both by the stated count and by the items actually present.
  return parent.isValid() ? 0 : int(std::min<qsizetype>(m_content.count, m_content.items.size()));
}

QVariant ContentListModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const ContentData &line = m_content.items.at(index.row());
  switch (role) {
  // Numbered in descending order: count 5, row 0 gives "5. " plus the title.
  case titleRole: return PageListsState::rowTitle(m_content.count, index.row(), line.postTitle);
  case subtitleRole: return line.authorName;
  case postIdRole: return line.id;
  default: return {};
  }
}

QHash<int, QByteArray> ContentListModel::roleNames() const {
  return {{titleRole, "rowTitle"}, {subtitleRole, "rowSubtitle"}, {postIdRole, "postId"}};
}

void ContentListModel::setContent(const std::optional<Content> &content) {
  const Content next = content.value_or(Content());
  // An equal value causes no reset, so the view keeps its position.
  if (next == m_content) return;
  beginResetModel();
  m_content = next;
  endResetModel();
}

PageListsState::PageListsState(QObject *parent) : QObject(parent), m_call(&Methods::getContentForLists) {
  setUpDebounce(m_debounce);
  connect(&m_debounce, &QTimer::timeout, this, [this] { _load(currentSite(), m_postType, m_boxText); });
}

void PageListsState::build() {
  // Runs only when there is no content and no request has ever started.
  if (!m_content && m_latestRequest == 0) _load(currentSite(), QStringLiteral("post"), QString());
}

void PageListsState::filterEdited(const QString &text) {
  m_boxText = text;
  m_debounce.start();
}

// Uses the last applied filter rather than unsubmitted box text.
void PageListsState::selectPostType(const QString &postType) { _load(currentSite(), postType, m_filter); }

QCoro::Task<> PageListsState::_load(QString site, QString postType, QString filter) {
  QPointer<PageListsState> self(this);
  // Only the newest request may apply its answer.
  const quint64 request = ++m_latestRequest;
  m_filter = filter;
  if (!m_isLoading) m_isLoading = true;
  // The rows are cleared while loading.
  m_model.setContent(std::nullopt);
  emit changed();
  QCoro::Task<DbResult<Content>> loading = m_call(postType, filter, site);
  const DbResult<Content> answer = co_await std::move(loading);
  if (!self || request != m_latestRequest) co_return;
  if (!answer.ok()) logsErr(QStringLiteral("content list failed: ") + *answer.error);
  m_isLoading = false;
  // The post type is set only when the answer arrives, so the chips keep the old selection until
  // then.
  m_postType = postType;
  // A failed query shows an empty list rather than a spinner that never ends.
  m_content = answer.ok() ? answer.value : Content();
  m_model.setContent(m_content);
  emit changed();
}

QString PageListsState::rowTitle(int count, int index, const QString &postTitle) {
  return QString::number(count - index) + QStringLiteral(". ") + postTitle;
}

QVariantList PageListsState::rows() const {
  QVariantList list;
  if (!m_content) return list;
  const int total = m_content->count;
  // Uses the same limit as rowCount: the smaller of count and item count.
  for (int i = 0; i < total && i < m_content->items.size(); ++i) {
    const ContentData &line = m_content->items.at(i);
    list << QVariantMap{{QStringLiteral("title"), rowTitle(total, i, line.postTitle)},
                        {QStringLiteral("subtitle"), line.authorName},
                        {QStringLiteral("id"), line.id}};
  }
  return list;
}

QVariantList PageListsState::chips() const {
  const SettingsProvider &settings = SettingsProvider::shared();
  if (!settings.siteData()) return {};
  const SiteData &site = *settings.siteData();
  QStringList types = site.postTypes;
  // "page" is never offered, and the chips are hidden when one type or none remains.
  types.removeAll(QStringLiteral("page"));
  if (types.size() <= 1) return {};
  QVariantList list;
  for (const QString &type : types)
    list << QVariantMap{{QStringLiteral("type"), type},
                        {QStringLiteral("label"), site.frontend.postTypeNames.value(type.toLower(), type.toUpper())},
                        {QStringLiteral("selected"), type == m_postType}};
  return list;
}

void PageListsState::openRow(int index) {
  if (!m_content || index < 0 || index >= m_content->items.size()) return;
  AppRouter::singleById(m_content->items.at(index).id, [] {}, currentSite());
}

// ---------------------------------------------------------------- author list

PageAuthorListState::PageAuthorListState(QObject *parent) : QObject(parent), m_call(&Methods::getAuthors) {
  setUpDebounce(m_debounce);
  connect(&m_debounce, &QTimer::timeout, this, [this] { getAuthors(1, m_boxText, currentSite()); });
}

void PageAuthorListState::build() {
  // Loads only on the first build; a later build keeps the loaded page.
  if (m_didLoad) return;
  m_didLoad = true;
  getAuthors(1, QString(), currentSite());
}

void PageAuthorListState::filterEdited(const QString &text) {
  m_boxText = text;
  m_debounce.start();
  emit changed();
}

// Keeps the last applied filter and changes only the page.
void PageAuthorListState::choosePage(int page) { getAuthors(page, m_filter, currentSite()); }

QVariant AuthorListModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= m_names.size() || role != displayNameRole) return {};
  return m_names.at(index.row());
}

void AuthorListModel::setAuthors(const QList<Author> &authors) {
  QStringList names;
  names.reserve(authors.size());
  for (const Author &author : authors) names << author.displayName;
  if (names == m_names) return;
  beginResetModel();
  m_names = std::move(names);
  endResetModel();
}

QCoro::Task<> PageAuthorListState::getAuthors(int page, QString filter, QString site) {
  QPointer<PageAuthorListState> self(this);
  const quint64 request = ++m_latestRequest;
  if (!m_isLoading) m_isLoading = true;
  // The model is emptied while the request runs.
  m_model.setAuthors({});
  emit changed();
  QCoro::Task<DbResult<AuthorListData>> loading = m_call(page, filter, site);
  const DbResult<AuthorListData> answer = co_await std::move(loading);
  if (!self || request != m_latestRequest) co_return;
  if (!answer.ok()) logsErr(QStringLiteral("author list failed: ") + *answer.error);
  // A failure leaves zero pages and no authors, so the list and page buttons are empty.
  m_data = answer.ok() ? answer.value : AuthorListData{0, {}};
  m_page = page;
  m_filter = filter;
  m_isLoading = false;
  m_model.setAuthors(m_data.authors);
  emit changed();
}

QVariantList PageAuthorListState::authors() const {
  QVariantList list;
  for (const Author &author : m_data.authors) list << QVariant::fromValue(author);
  return list;
}

QList<int> PageAuthorListState::pageNumbers() const {
  QList<int> numbers;
  if (!showPageButtons()) return numbers;
  // Pages are numbered from 1 to totalPages.
  for (int page = 1; page <= m_data.totalPages; ++page) numbers << page;
  return numbers;
}

void PageAuthorListState::openAuthor(int index) {
  if (index < 0 || index >= m_data.authors.size()) return;
  AppRouter::author(m_data.authors.at(index), currentSite());
}

// ---------------------------------------------------------------- category list

PageCategoryListState::PageCategoryListState(QObject *parent) : QObject(parent), m_call(&Methods::getCategories) {
  setUpDebounce(m_debounce);
  connect(&m_debounce, &QTimer::timeout, this, [this] { _loadCategories(currentSite(), m_boxText); });
}

void PageCategoryListState::build() {
  if (m_didLoad) return;
  m_didLoad = true;
  _loadCategories(currentSite(), QString());
}

void PageCategoryListState::filterEdited(const QString &text) {
  m_boxText = text;
  m_debounce.start();
}

QCoro::Task<> PageCategoryListState::_loadCategories(QString site, QString filter) {
  QPointer<PageCategoryListState> self(this);
  const quint64 request = ++m_latestRequest;
  if (!m_isLoading) m_isLoading = true;
  emit changed();
  // This call's result type has no error to log; the answer is taken as it comes.
  QCoro::Task<QList<Category>> loading = m_call(filter, site);
  QList<Category> answer = co_await std::move(loading);
  if (!self || request != m_latestRequest) co_return;
  m_categories = std::move(answer);
  m_isLoading = false;
  emit changed();
}

int PageCategoryListState::postCount(const QString &postIdsJson) {
  // Parsing without exceptions gives a discarded value on bad text, which is not an array, so it
  // counts 0. Example: "[3,7]" counts 2.
  const nlohmann::json parsed = nlohmann::json::parse(postIdsJson.toStdString(), nullptr, false);
  return parsed.is_array() ? int(parsed.size()) : 0;
}

QVariantList PageCategoryListState::categoryRows() const {
  QVariantList list;
  for (const Category &category : m_categories)
    list << QVariantMap{{QStringLiteral("name"), category.name},
                        {QStringLiteral("count"), postCount(category.postIdsJson)}};
  return list;
}

void PageCategoryListState::openCategory(int index) {
  // An index out of range opens nothing.
  if (index < 0 || index >= m_categories.size()) return;
  AppRouter::category(m_categories.at(index));
}
