#pragma once

#include "store/model/author.h"
#include "store/model/media/media_content.h"
#include "store/model/post.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

// The kind of a listing page.
enum class ArchivePage { post, poster, history, pearl, ramadan, series, parenting, poem, latest, search, author, category };

// "post" ... "category".
QString archivePageName(ArchivePage page);
// The text form: "ArchivePage." followed by the member's name.
QString archivePageToString(ArchivePage page);
// The page kind of each of the eight listed post types; another type has no entry.
QMap<QString, ArchivePage> ArchivePages();

namespace PageNumberExt {
// A gap in the page buttons (opens the page-jump dialog).
inline constexpr int dotDotDot = -1;
} // namespace PageNumberExt

struct ArchiveOptions {
  std::optional<QString> postType = std::nullopt;
  std::optional<Author> author = std::nullopt;
  std::optional<Category> category = std::nullopt;
  bool forceDisableShuffle = false; // no shuffle button even for a post type's archive
};

// One page of a post listing. Immutable once built: a changed read state
// gives a new archive (reloadHasRead).
class Archive {
  Q_GADGET
  Q_PROPERTY(QString page READ pageName)
  Q_PROPERTY(QList<Post> posts READ posts)
  Q_PROPERTY(int currentPage READ currentPage)
  Q_PROPERTY(int countOnPage READ countOnPage)
  Q_PROPERTY(int maxPage READ maxPage)
  Q_PROPERTY(int totalCount READ totalCount)
  Q_PROPERTY(bool forceDisableShuffle READ forceDisableShuffle)
  Q_PROPERTY(QString postType READ postTypeText)
  Q_PROPERTY(QList<int> pages READ pages)

public:
  // Tells whether a post carries a read mark (the read-mark query).
  using ReadMarkLookup = std::function<QCoro::Task<bool>(Post)>;

  // An empty listing; logs nothing.
  Archive() = default;
  // currentPage counts from 1, 0 for a shuffled page. Logs an error when the
  // options name no post type, author or category (except for search pages),
  // and is usable all the same.
  Archive(ArchivePage page, QList<Post> posts, int currentPage, int countOnPage, int totalCount,
          QMap<QString, MediaContent> mediaContents, ArchiveOptions options = {});

  // Recomputes the page-button numbers: page numbers, 0 for the shuffle
  // button, PageNumberExt::dotDotDot for a gap.
  void buildPages();
  // The same listing with other posts; its pages are computed afresh.
  Archive copyWith(QList<Post> posts) const;
  // A copy whose posts (same order) have their read flags read again, one
  // post after the other, through `hasPostMarkedAsRead`.
  QCoro::Task<Archive> reloadHasRead(ReadMarkLookup hasPostMarkedAsRead) const;

  ArchivePage page() const { return m_page; }
  QString pageName() const { return archivePageToString(m_page); }
  const QList<Post> &posts() const { return m_posts; }
  int currentPage() const { return m_currentPage; }
  int countOnPage() const { return m_countOnPage; }
  int maxPage() const { return m_maxPage; }
  int totalCount() const { return m_totalCount; }
  bool forceDisableShuffle() const { return m_options.forceDisableShuffle; }
  const std::optional<QString> &postType() const { return m_options.postType; }
  QString postTypeText() const { return m_options.postType.value_or(QString()); }
  const std::optional<Author> &author() const { return m_options.author; }
  const std::optional<Category> &category() const { return m_options.category; }
  const QList<int> &pages() const { return m_pages; }
  // From a post's media key to the audio item that narrates it.
  const QMap<QString, MediaContent> &mediaContents() const { return m_mediaContents; }

private:
  static QCoro::Task<Archive> reloadHasReadOf(Archive archive, ReadMarkLookup hasPostMarkedAsRead);

  ArchivePage m_page = ArchivePage::post;
  QList<Post> m_posts;
  int m_currentPage = 0;
  int m_countOnPage = 0;
  int m_maxPage = 0;
  int m_totalCount = 0;
  ArchiveOptions m_options;
  QList<int> m_pages;
  QMap<QString, MediaContent> m_mediaContents;
};
