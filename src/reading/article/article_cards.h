#pragma once

#include "store/model/archive.h"
#include "store/model/media/media_content.h"
#include "store/model/post.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QVariant>

#include <functional>

// The frame of a horizontal card.
class HorizontalCardFrame {
  Q_GADGET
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
  Q_INVOKABLE static HorizontalCardFrame frame(const QVariant &post, bool isStickedToEdge, bool isDark);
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
