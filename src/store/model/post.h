#pragma once

#include "store/helper/extensions.h"
#include "store/model/author.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <optional>

// A row of the `categories` table. It keeps neither its ID, its site nor its slug.
class Category {
  Q_GADGET
  Q_PROPERTY(QString name MEMBER name)
  Q_PROPERTY(QString postIdsJson MEMBER postIdsJson)

public:
  QString name;
  QString postIdsJson; // JSON array of the category's post IDs on its site

  // None (and a log line) unless `ID` is an integer and `site`, `slug`,
  // `name` and `post_ids_json` are texts.
  static std::optional<Category> fromMap(const QVariantMap &row);
  // `ID`, `site`, `slug`, `name`, `post_ids_json`, and `uuid` with the flag.
  static QVariantMap toDBRow(const QVariantMap &row, bool withUuid);

  // The integers of `postIdsJson`, in order; other elements are left out.
  // A text that is not a JSON array gives an empty list and a log line.
  QList<qint64> postIds() const;

  bool operator==(const Category &) const = default;
};

// One post of one site; site key plus ID identify it, since IDs repeat across sites.
class Post {
  Q_GADGET
  Q_PROPERTY(qint64 id MEMBER id)
  Q_PROPERTY(QString site MEMBER site)
  Q_PROPERTY(QString postDate MEMBER postDate)
  Q_PROPERTY(QString postTitle MEMBER postTitle)
  Q_PROPERTY(QString postModified MEMBER postModified)
  Q_PROPERTY(QString postType MEMBER postType)
  Q_PROPERTY(bool hasAuthor READ hasAuthor)
  Q_PROPERTY(Author author READ authorOrEmpty)
  Q_PROPERTY(int postEstimated MEMBER postEstimated)
  Q_PROPERTY(QString thumbnailUrl MEMBER thumbnailUrl)
  Q_PROPERTY(QString originalContentLink MEMBER originalContentLink)
  Q_PROPERTY(QString postContent MEMBER postContent)
  Q_PROPERTY(QString postName MEMBER postName)
  Q_PROPERTY(QList<Category> categories MEMBER categories)
  Q_PROPERTY(bool hasPdf MEMBER hasPdf)
  Q_PROPERTY(bool isRead MEMBER isRead)
  // Derived texts for the views; "" where the C++ form gives none.
  Q_PROPERTY(QString mediaKey READ mediaKey)
  Q_PROPERTY(QString siteURL READ siteURLText)
  Q_PROPERTY(QString siteColor READ siteColorHex)
  Q_PROPERTY(bool isUnknownAuthor READ isUnknownAuthor)
  Q_PROPERTY(bool shouldHideAuthor READ shouldHideAuthor)
  Q_PROPERTY(bool hasThumbnail READ hasThumbnail)
  Q_PROPERTY(QString readablePostDate READ readablePostDateText)
  Q_PROPERTY(QString yearMonthPostDate READ yearMonthPostDateText)

public:
  qint64 id = 0;
  QString site;
  QString postDate;     // ISO-8601 as stored
  QString postTitle;
  QString postModified; // ISO-8601 as stored
  QString postType;
  std::optional<Author> author;
  int postEstimated = 0; // minutes
  QString thumbnailUrl;
  QString originalContentLink;
  QString postContent; // HTML
  QString postName;    // slug
  QList<Category> categories;
  bool hasPdf = false;
  bool isRead = false; // set by the post query from the read marks

  // None (and a log line) when a text column is not text or `ID` or
  // `post_estimated` is not an integer. `has_pdf` is true only for the
  // integer 1; absent or null is false.
  static std::optional<Post> fromMap(const QVariantMap &row, std::optional<Author> author,
                                     QList<Category> categories);
  // The columns a merge writes for a `posts` row read from another content
  // database, copied unchanged except `has_pdf`, written as 1 or 0.
  static QVariantMap toDBRow(const QVariantMap &row, bool withUuid);
  // Drops "&nbsp;", turns line breaks into blanks and removes tags that do
  // not span a line break.
  static QString removeHtmlTags(const QString &text);

  // site-postType-ID, e.g. "velisto-post-123"; keys the post-to-audio maps.
  QString mediaKey() const;
  // The web origin of the post's site; none for an unknown site.
  std::optional<QString> siteURL() const;
  // The site's colour at opacity 0.5; none for a site without a colour.
  std::optional<ColorValue> siteColor() const;
  bool isUnknownAuthor() const;
  bool shouldHideAuthor() const;
  // A thumbnail the cards can load (thumbnailSource is set).
  bool hasThumbnail() const;
  // The address a post's image loads from: blanks trimmed, "//" and "/"
  // resolved (https, the site's origin), http or https with a host; none
  // otherwise. The cards, the reader and the offline image download share
  // it, so what is downloaded is what the cards show.
  static constexpr qsizetype kMaxImageSrcLength = 8192;
  static std::optional<QUrl> loadableImageUrl(const QString &src, const QString &site);
  std::optional<QUrl> thumbnailSource() const { return loadableImageUrl(thumbnailUrl, site); }
  // "December 26, 2025" and "December 2025"; a time with an offset shows its
  // UTC date. None when `postDate` is not an ISO-8601 date-time.
  std::optional<QString> getReadablePostDate() const;
  std::optional<QString> getYearMonthPostDate() const;
  Q_INVOKABLE QString getExcerpt() const;
  Q_INVOKABLE QString getShortUrl() const;
  Q_INVOKABLE QString getTextShare() const;
  Q_INVOKABLE QString getTextFullCopy() const;

  bool hasAuthor() const { return author.has_value(); }
  Author authorOrEmpty() const { return author.value_or(Author{}); }
  QString siteURLText() const { return siteURL().value_or(QString()); }
  QString siteColorHex() const;
  QString readablePostDateText() const { return getReadablePostDate().value_or(QString()); }
  QString yearMonthPostDateText() const { return getYearMonthPostDate().value_or(QString()); }

  bool operator==(const Post &) const = default;
};

// A run of newest posts of one site, as the latest page shows them.
class LatestPostStack {
  Q_GADGET
  Q_PROPERTY(int index MEMBER index)
  Q_PROPERTY(QString site MEMBER site)
  Q_PROPERTY(QList<Post> posts MEMBER posts)

public:
  int index = 0; // counted from 1, in the order the stacks were made
  QString site;
  QList<Post> posts; // newest first

  bool operator==(const LatestPostStack &) const = default;
};
