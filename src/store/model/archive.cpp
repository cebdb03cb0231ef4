/*
 * Names the kinds of listing page and builds Archive, one page of posts with its paging numbers,
 * options and media map. The constructor derives maxPage from the total through Paging::lastPage
 * and then computes the page-button list. copyWith rebuilds through the same constructor, so the
 * buttons are recomputed for each copy. reloadHasRead gives a new archive whose read flags come
 * from one awaited lookup per post.
 */
#include "store/model/archive.h"

#include "store/helper/logger.h"
#include "store/helper/paging.h"

#include <algorithm>

QString archivePageName(ArchivePage page) {
  switch (page) {
  case ArchivePage::post: return QStringLiteral("post");
  case ArchivePage::poster: return QStringLiteral("poster");
  case ArchivePage::history: return QStringLiteral("history");
  case ArchivePage::pearl: return QStringLiteral("pearl");
  case ArchivePage::ramadan: return QStringLiteral("ramadan");
  case ArchivePage::series: return QStringLiteral("series");
  case ArchivePage::parenting: return QStringLiteral("parenting");
  case ArchivePage::poem: return QStringLiteral("poem");
  case ArchivePage::latest: return QStringLiteral("latest");
  case ArchivePage::search: return QStringLiteral("search");
  case ArchivePage::author: return QStringLiteral("author");
  case ArchivePage::category: return QStringLiteral("category");
  }
  return QString();
}

// ArchivePage::poem gives "ArchivePage.poem".
QString archivePageToString(ArchivePage page) { return QStringLiteral("ArchivePage.") + archivePageName(page); }

// Only the eight post types have keys; latest, search, author and category have none.
QMap<QString, ArchivePage> ArchivePages() {
  return {{QStringLiteral("post"), ArchivePage::post},       {QStringLiteral("poster"), ArchivePage::poster},
          {QStringLiteral("history"), ArchivePage::history}, {QStringLiteral("pearl"), ArchivePage::pearl},
          {QStringLiteral("ramadan"), ArchivePage::ramadan}, {QStringLiteral("series"), ArchivePage::series},
          {QStringLiteral("parenting"), ArchivePage::parenting}, {QStringLiteral("poem"), ArchivePage::poem}};
}

Archive::Archive(ArchivePage page, QList<Post> posts, int currentPage, int countOnPage, int totalCount,
                 QMap<QString, MediaContent> mediaContents, ArchiveOptions options)
    : m_page(page), m_posts(std::move(posts)), m_currentPage(currentPage), m_countOnPage(countOnPage),
      m_maxPage(Paging::lastPage(totalCount)), m_totalCount(totalCount), m_options(std::move(options)),
      m_mediaContents(std::move(mediaContents)) {
  // Search pages may have no filter. For any other page a missing filter is only logged, and the
  // archive is still built.
  if (!m_options.postType && !m_options.author && !m_options.category && m_page != ArchivePage::search)
    logsErr(QStringLiteral("Archive: postType, author, category can't be null at the same time"));
  buildPages();
}

// Shows up to two pages on each side of the current one, adds page 1 and the last page, and marks
// skipped runs with dotDotDot. With page 10 of 20 the list is 1, …, 8, 9, 10, 11, 12, …, 20; with
// page 3 it is 1, 2, 3, 4, 5, …, 20.
void Archive::buildPages() {
  m_pages.clear();
  // A negative total is as empty as 0: no last page to point at.
  if (m_totalCount == 0 || m_maxPage < 1) return;
  const qint64 last = m_maxPage;
  qint64 current = m_currentPage;
  auto first = [&] { return std::max<qint64>(1, current - 2); };
  auto end = [&] { return std::min<qint64>(current + 2, last); };
  // A page far outside 0..last would leave the run empty and the gaps doubled;
  // show the nearest end instead.
  if (first() > end()) current = std::clamp<qint64>(current, 0, last);

  // The run goes from first() to end(). For page 50 of 20, the clamp above sets current to 20,
  // giving 18, 19, 20 before the ends are added.
  QList<int> pages;
  for (qint64 p = first(); p <= end(); ++p) pages << int(p);
  if (!pages.contains(1)) {
    pages.prepend(1);
    // The gap goes right after page 1, so a run starting at 3 gets a gap standing for page 2
    // alone.
    if (!pages.contains(2)) pages.insert(1, PageNumberExt::dotDotDot);
  }
  if (!pages.contains(m_maxPage)) {
    if (!pages.contains(m_maxPage - 1)) pages << PageNumberExt::dotDotDot;
    pages << m_maxPage;
  }
  // Search, author and category listings never get the shuffle button. A post-type listing gets it
  // as a leading 0 unless forceDisableShuffle is set.
  const bool noShuffle = m_page == ArchivePage::search || m_page == ArchivePage::author ||
                         m_page == ArchivePage::category || m_options.forceDisableShuffle;
  if (!noShuffle) pages.prepend(0);
  m_pages = pages;
}

// Keeps every other field, including currentPage and totalCount. Going through the constructor
// recomputes the pages and repeats the missing-filter log.
Archive Archive::copyWith(QList<Post> posts) const {
  return Archive(m_page, std::move(posts), m_currentPage, m_countOnPage, m_totalCount, m_mediaContents, m_options);
}

QCoro::Task<Archive> Archive::reloadHasRead(ReadMarkLookup hasPostMarkedAsRead) const {
  // Runs on a copy: the caller's archive may be gone before the lookups answer.
  return reloadHasReadOf(*this, std::move(hasPostMarkedAsRead));
}

// Takes the archive by value so the coroutine owns its own copy. Each post waits for its lookup
// before the next one starts. Without a lookup, the posts come back unchanged and an error is
// logged.
QCoro::Task<Archive> Archive::reloadHasReadOf(Archive archive, ReadMarkLookup hasPostMarkedAsRead) {
  if (!hasPostMarkedAsRead) {
    logsErr(QStringLiteral("Archive.reloadHasRead: no read-mark lookup, read flags left as they were"));
    co_return archive.copyWith(archive.posts());
  }
  QList<Post> posts;
  posts.reserve(archive.posts().size());
  for (Post post : archive.posts()) {
    const bool isRead = co_await hasPostMarkedAsRead(post);
    post.isRead = isRead;
    posts << post;
  }
  co_return archive.copyWith(std::move(posts));
}
