#pragma once

#include "reading/article/post_views.h"
#include "shell/model/site_data.h"
#include "store/model/archive.h"
#include "store/model/media/media_content.h"
#include "store/model/post.h"

#include <QAbstractListModel>
#include <QColor>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QQmlEngine>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

// The store's listing page, typed in the views (the store itself has no QML).
struct ArchiveForeign {
  Q_GADGET
  QML_FOREIGN(Archive)
  QML_VALUE_TYPE(archive)
};

// The frame of a horizontal card.
class HorizontalCardFrame {
  Q_GADGET
  QML_VALUE_TYPE(horizontalCardFrame)
  Q_PROPERTY(bool showThumbnail MEMBER showThumbnail CONSTANT)
  Q_PROPERTY(double radius MEMBER radius CONSTANT)
  Q_PROPERTY(double borderWidth MEMBER borderWidth CONSTANT)
  Q_PROPERTY(bool hasShadow MEMBER hasShadow CONSTANT)
  Q_PROPERTY(double textStart MEMBER textStart CONSTANT)
  Q_PROPERTY(double columnPadding MEMBER columnPadding CONSTANT)
public:
  bool showThumbnail = false;
  double radius = 0;
  double borderWidth = 1;
  bool hasShadow = false;
  double textStart = 0;     // the column's left gap after the thumbnail
  double columnPadding = 0; // above and below the column
  friend bool operator==(const HorizontalCardFrame &, const HorizontalCardFrame &) = default;
};

// Everything a card shows, worked out once per post: the cards bind to these
// texts instead of calling a builder per line, and a long body is never
// stripped or shaped whole.
class ArticleCardView {
  Q_GADGET
  QML_VALUE_TYPE(articleCardView)
  Q_PROPERTY(Post post MEMBER post CONSTANT)
  Q_PROPERTY(QVariant mediaContent MEMBER mediaContent CONSTANT)
  Q_PROPERTY(bool hasMedia READ hasMedia CONSTANT)
  Q_PROPERTY(bool valid MEMBER valid CONSTANT)
  Q_PROPERTY(QString title MEMBER title CONSTANT)
  Q_PROPERTY(QString fullTitle MEMBER fullTitle CONSTANT)
  Q_PROPERTY(QString highlightedTitle MEMBER highlightedTitle CONSTANT)
  Q_PROPERTY(bool highlighting MEMBER highlighting CONSTANT)
  Q_PROPERTY(PostAuthorView archiveAuthor MEMBER archiveAuthor CONSTANT)
  Q_PROPERTY(PostAuthorView author MEMBER author CONSTANT)
  Q_PROPERTY(bool excerptShown MEMBER excerptShown CONSTANT)
  Q_PROPERTY(QString shortExcerpt MEMBER shortExcerpt CONSTANT)
  Q_PROPERTY(QString excerpt MEMBER excerpt CONSTANT)
  Q_PROPERTY(bool showsTimeAgo MEMBER showsTimeAgo CONSTANT)
  Q_PROPERTY(QString timeAgo MEMBER timeAgo CONSTANT)
  Q_PROPERTY(QString date MEMBER date CONSTANT)
  Q_PROPERTY(QString estimated MEMBER estimated CONSTANT)
  Q_PROPERTY(bool hasThumbnail MEMBER hasThumbnail CONSTANT)
  Q_PROPERTY(QUrl thumbnailSource MEMBER thumbnailSource CONSTANT)
  Q_PROPERTY(bool isRead MEMBER isRead CONSTANT)
  Q_PROPERTY(QString accessibleName MEMBER accessibleName CONSTANT)
  Q_PROPERTY(QString accessibleDescription MEMBER accessibleDescription CONSTANT)
  Q_PROPERTY(QString verticalDescription MEMBER verticalDescription CONSTANT)
  Q_PROPERTY(QString site MEMBER site CONSTANT)
  Q_PROPERTY(QString siteColor MEMBER siteColor CONSTANT)
public:
  static constexpr int kLongExcerptLength = 200;
  // Query occurrences in the title are marked on this colour.
  static inline const QColor kHighlightColor = QColor(0xff, 0xff, 0x00);

  // `highlightText` empty: no highlight. `siteData` decides the reading time.
  static ArticleCardView of(const Post &post, const std::optional<MediaContent> &media, ArchivePage kind,
                            const QString &highlightText, const std::optional<SiteData> &siteData,
                            const QDateTime &now = QDateTime::currentDateTime());

  bool hasMedia() const { return mediaContent.isValid(); }
  // Shows and opens the same: a row that is not need not bind again.
  bool sameShownAs(const ArticleCardView &other) const;

  Post post;
  QVariant mediaContent;
  bool valid = false;
  QString title;            // cut to 50 characters
  QString fullTitle;
  QString highlightedTitle; // rich text; empty without an occurrence
  bool highlighting = false;
  PostAuthorView archiveAuthor; // the horizontal card's label
  PostAuthorView author;        // the vertical card's row, names cut to 30
  bool excerptShown = false;
  QString shortExcerpt; // 100 characters (horizontal)
  QString excerpt;      // 200 characters (vertical)
  bool showsTimeAgo = false;
  QString timeAgo;
  QString date;
  QString estimated;
  bool hasThumbnail = false;
  QUrl thumbnailSource;
  bool isRead = false;
  QString accessibleName;
  QString accessibleDescription; // the horizontal card's other texts
  QString verticalDescription;   // the vertical card's (its longer excerpt)
  QString site;
  QString siteColor;
};

// The cards of one shown page. A new page or a read-mark refresh updates the
// rows in place, so the views keep their delegates and scroll position and
// only cards that changed bind again.
class ArticleCardModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the list states")
  Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
  enum Role { ViewRole = Qt::UserRole + 1, PostRole, MediaRole };

  explicit ArticleCardModel(QObject *parent = nullptr) : QAbstractListModel(parent) {}

  // The cards of the first countOnPage posts of archive.
  static QList<ArticleCardView> viewsOf(const Archive &archive, const QString &highlightText = QString());

  void setCards(QList<ArticleCardView> cards);
  // The rows: the cards shown, then empty rows kept from a longer page.
  const QList<ArticleCardView> &rows() const { return m_cards; }
  // The cards shown.
  int count() const { return m_count; }

  int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_cards.size()); }
  QVariant data(const QModelIndex &index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

signals:
  void countChanged();

private:
  QList<ArticleCardView> m_cards;
  int m_count = 0;
};

// The rules of the two article cards; the cards themselves are QML views.
// Opening a post hands the reader a read-change callback that reaches the
// card's host through `readTarget`: any object with an invokable
// `onReadChanged()`, held weakly (the host may be gone when the reader
// reports).
class ArticleCards : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
public:
  static constexpr int kTitleLength = 50;
  static constexpr int kHorizontalExcerptLength = 100;
  static constexpr double kVerticalTitleFactor = 1.15;

  explicit ArticleCards(QObject *parent = nullptr) : QObject(parent) {}

  // The title cut to 50 characters with "..." when longer.
  static QString cardTitle(const Post &post);
  static HorizontalCardFrame horizontalFrame(const Post &post, bool isStickedToEdge, bool isDark);
  static HorizontalCardFrame horizontalFrame(bool hasThumbnail, bool isStickedToEdge, bool isDark);
  // The page kind from the archive's text form ("ArchivePage.author") or a
  // bare member name ("author"); `post` for anything else.
  static ArchivePage pageKindOf(const QString &text);
  static bool showsTimeAgo(ArchivePage kind) { return kind == ArchivePage::latest; }
  static bool authorTapDisabled(ArchivePage kind) { return kind == ArchivePage::author; }
  // The relative age of the publication date; empty for an unreadable date.
  static QString timeAgo(const Post &post, const QDateTime &now = QDateTime::currentDateTime());
  // A callback that calls target->onReadChanged() while target lives.
  static std::function<void()> readChangedCallback(QObject *target);

  // The views' forms.
  Q_INVOKABLE static QString title(const QVariant &post);
  // A card's texts for a post given on its own (not through a list model).
  Q_INVOKABLE static ArticleCardView view(const QVariant &post, const QVariant &mediaContent, const QString &pageKind,
                                          const QString &highlightText);
  Q_INVOKABLE static HorizontalCardFrame frame(const QVariant &post, bool isStickedToEdge, bool isDark);
  Q_INVOKABLE static HorizontalCardFrame frameFor(bool hasThumbnail, bool isStickedToEdge, bool isDark);
  Q_INVOKABLE static bool timeAgoShown(const QString &pageKind) { return showsTimeAgo(pageKindOf(pageKind)); }
  Q_INVOKABLE static bool authorTapOff(const QString &pageKind) { return authorTapDisabled(pageKindOf(pageKind)); }
  Q_INVOKABLE static QString timeAgoText(const QVariant &post);
  Q_INVOKABLE static bool hasMedia(const QVariant &mediaContent);
  Q_INVOKABLE static bool isRead(const QVariant &post);
  Q_INVOKABLE static QString accessibleName(const QVariant &post);
  Q_INVOKABLE static double verticalTitleSize(double articleFontSize) { return articleFontSize * kVerticalTitleFactor; }
  // The reader, with the card's highlight text (empty: none).
  Q_INVOKABLE static void open(const QVariant &post, const QString &highlightText, QObject *readTarget);
  // The album of the narration.
  Q_INVOKABLE static void openMedia(const QVariant &mediaContent);
};
