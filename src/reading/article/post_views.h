#pragma once

#include "shell/constants/enum.h"
#include "shell/model/site_data.h"
#include "store/model/post.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <optional>

// The author row of the reader and the vertical card, or the author label
// of the horizontal card.
class PostAuthorView {
  Q_GADGET
  QML_VALUE_TYPE(postAuthorView)
  Q_PROPERTY(bool hidden MEMBER hidden CONSTANT)
  Q_PROPERTY(QString name MEMBER name CONSTANT)
  Q_PROPERTY(bool tappable MEMBER tappable CONSTANT)
  Q_PROPERTY(bool selectable MEMBER selectable CONSTANT)
  Q_PROPERTY(double hiddenPadding MEMBER hiddenPadding CONSTANT)
public:
  bool hidden = false;
  QString name;
  bool tappable = false;
  bool selectable = false;
  double hiddenPadding = 0; // the vertical padding of the empty box kept in its place
  friend bool operator==(const PostAuthorView &, const PostAuthorView &) = default;
};

// The thumbnail of a card or the reader.
class PostThumbnailView {
  Q_GADGET
  QML_VALUE_TYPE(postThumbnailView)
  Q_PROPERTY(bool hidden MEMBER hidden CONSTANT)
  Q_PROPERTY(bool horizontal MEMBER horizontal CONSTANT)
  Q_PROPERTY(QUrl source MEMBER source CONSTANT)
  Q_PROPERTY(double width MEMBER width CONSTANT)
  Q_PROPERTY(double height MEMBER height CONSTANT)
  Q_PROPERTY(double radius MEMBER radius CONSTANT)
  Q_PROPERTY(double borderWidth MEMBER borderWidth CONSTANT)
  Q_PROPERTY(double placeholderHeight MEMBER placeholderHeight CONSTANT)
  Q_PROPERTY(double errorWidth MEMBER errorWidth CONSTANT)
  Q_PROPERTY(bool tapEnabled MEMBER tapEnabled CONSTANT)
public:
  bool hidden = true;
  bool horizontal = false;
  QUrl source;       // empty when the URL may not be loaded: the error box shows
  double width = -1; // -1: the full width
  double height = 0;
  double radius = 0;
  double borderWidth = 0;
  double placeholderHeight = 0;
  double errorWidth = -1; // -1: the standard error box
  bool tapEnabled = false;
  friend bool operator==(const PostThumbnailView &, const PostThumbnailView &) = default;
};

// The builders of a post's views besides the body (which is PostContentModel).
class PostViews : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
public:
  static constexpr int kExcerptLength = 200;
  static constexpr int kAuthorNameLength = 30;
  static inline const QString kNoAuthorName = QStringLiteral("...");
  static inline const QString kMinReadSuffix = QStringLiteral(" MIN READ");

  explicit PostViews(QObject *parent = nullptr) : QObject(parent) {}

  // uiAuthor: hidden when shouldHideAuthor.
  static PostAuthorView uiAuthor(const Post &post, bool tapDisabled, bool trimLongName = false);
  // uiAuthorForArchive: hidden only for an unknown author.
  static PostAuthorView uiAuthorForArchive(const Post &post, bool tapDisabled);
  // Whether a tap on either opens the author's archive.
  static bool authorTapOpens(const Post &post, bool tapDisabled);
  // The tap: the author's archive, or nothing. Gives whether it opened.
  static bool tapAuthor(const Post &post, bool tapDisabled);
  // uiImage.
  static PostThumbnailView uiImage(const Post &post, bool hide, ArticleCardStyle style, bool isDark);
  // uiExcerpt: none for a poster.
  static std::optional<QString> uiExcerpt(const Post &post, int length = kExcerptLength);
  // uiDate: month and year on the magazine site, else month, day and year.
  static QString uiDate(const Post &post);
  // uiEstimated: none when the site shows no reading time for the post's type.
  static std::optional<QString> uiEstimated(const Post &post, const std::optional<SiteData> &siteData);

  // The views' forms; post is a Post, siteData a SiteData.
  Q_INVOKABLE static PostAuthorView author(const QVariant &post, bool tapDisabled, bool trimLongName);
  Q_INVOKABLE static PostAuthorView authorForArchive(const QVariant &post, bool tapDisabled);
  Q_INVOKABLE static void openAuthor(const QVariant &post, bool tapDisabled);
  Q_INVOKABLE static PostThumbnailView image(const QVariant &post, bool hide, bool horizontal, bool isDark);
  Q_INVOKABLE static bool hasExcerpt(const QVariant &post);
  Q_INVOKABLE static QString excerpt(const QVariant &post, int length);
  Q_INVOKABLE static QString date(const QVariant &post);
  Q_INVOKABLE static QString estimated(const QVariant &post, const QVariant &siteData);
  Q_INVOKABLE static void openUrl(const QString &url);
};
