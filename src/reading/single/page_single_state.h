#pragma once

#include "shell/helper/coalesced_call.h"

#include "shell/app_router.h"
#include "store/model/media/media_content.h"
#include "store/model/post.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantList>

#include <QCoroTask>

#include <optional>

// What the reader was opened with.
struct PageSingle {
  Post post;
  std::optional<MediaContent> mediaContent;
  bool openedFromMediaContent = false;
  std::optional<QString> highlightText;
  ReadChangedCallback onReadChanged;
};

// The reader's state: read mark (automatic at 80 % of the scroll extent,
// undo, manual), the narration lookup, the neighbour links, the history
// record and the menu. The page's QML only lays it out.
class PageSingleState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // The reader's route on the navigator; setting it reads the arguments.
  Q_PROPERTY(int routeIndex READ routeIndex WRITE setRouteIndex NOTIFY postChanged)
  Q_PROPERTY(QVariant post READ postVariant NOTIFY postChanged)
  Q_PROPERTY(bool hasPost READ hasPost NOTIFY postChanged)
  Q_PROPERTY(QString highlightText READ highlightText NOTIFY postChanged)
  Q_PROPERTY(QString title READ title NOTIFY postChanged)
  Q_PROPERTY(QString site READ site NOTIFY postChanged)
  Q_PROPERTY(QStringList categoryNames READ categoryNames NOTIFY postChanged)
  Q_PROPERTY(bool showThumbnail READ showThumbnail NOTIFY postChanged)
  Q_PROPERTY(bool showAuthorBox READ showAuthorBox NOTIFY postChanged)
  Q_PROPERTY(QString authorBoxName READ authorBoxName NOTIFY postChanged)
  Q_PROPERTY(bool showOriginalLink READ showOriginalLink NOTIFY postChanged)
  Q_PROPERTY(bool showNeighbours READ showNeighbours NOTIFY postChanged)

  Q_PROPERTY(bool didLoad READ didLoad NOTIFY changed)
  Q_PROPERTY(bool markedNow READ markedNow NOTIFY changed)
  Q_PROPERTY(bool autoMarkEnabled READ autoMarkEnabled NOTIFY changed)
  Q_PROPERTY(bool showReadBanner READ showReadBanner NOTIFY changed)
  Q_PROPERTY(bool isRead READ isRead NOTIFY changed)
  Q_PROPERTY(bool showPlayButton READ showPlayButton NOTIFY changed)
  Q_PROPERTY(QVariantList menuItems READ menuItems NOTIFY changed)
  Q_PROPERTY(double titleFontSize READ titleFontSize NOTIFY changed)
  Q_PROPERTY(QUrl addBookmarkSheetUrl READ addBookmarkSheetUrl CONSTANT)
  Q_PROPERTY(QUrl featherImage READ featherImage CONSTANT)

  Q_PROPERTY(bool hasPrev READ hasPrev NOTIFY neighboursChanged)
  Q_PROPERTY(QString prevTitle READ prevTitle NOTIFY neighboursChanged)
  Q_PROPERTY(QUrl prevThumbnail READ prevThumbnail NOTIFY neighboursChanged)
  Q_PROPERTY(bool hasNext READ hasNext NOTIFY neighboursChanged)
  Q_PROPERTY(QString nextTitle READ nextTitle NOTIFY neighboursChanged)
  Q_PROPERTY(QUrl nextThumbnail READ nextThumbnail NOTIFY neighboursChanged)

public:
  static constexpr double kAutoMarkRatio = 0.8;
  static constexpr double kTitleSizeFactor = 1.3;
  static inline const QString kNotFoundNicename = QStringLiteral("not-found");
  // The least space between the text and the window's sides: justified
  // text at a large size and zoom draws its glyphs a little past its box.
  static constexpr double kMinSideMargin = 12;

  explicit PageSingleState(QObject *parent = nullptr);

  // The page's start: the arguments, the banner's place, the rebuilds on
  // theme and site changes, then the first build.
  void start(PageSingle args);

  int routeIndex() const { return m_routeIndex; }
  void setRouteIndex(int index);
  const PageSingle &args() const { return m_args; }
  const Post &post() const { return m_args.post; }
  QVariant postVariant() const { return m_started ? QVariant::fromValue(m_args.post) : QVariant(); }
  bool hasPost() const { return m_started; }
  QString highlightText() const { return m_args.highlightText.value_or(QString()); }
  QString title() const { return m_args.post.postTitle; }
  QString site() const { return m_args.post.site; }
  QStringList categoryNames() const;
  bool showThumbnail() const { return !m_args.post.thumbnailUrl.isEmpty(); }
  // No box only for the "not-found" author; a post without author has one.
  bool showAuthorBox() const;
  QString authorBoxName() const;
  bool showOriginalLink() const { return m_args.post.originalContentLink.size() > 2; }
  // The magazine site has no previous and next links.
  bool showNeighbours() const;

  bool didLoad() const { return m_didLoad; }
  bool markedNow() const { return m_markedNow; }
  bool autoMarkEnabled() const { return m_autoMarkEnabled; }
  bool showReadBanner() const { return m_showReadBanner; }
  bool isRead() const { return m_args.post.isRead; }
  const std::optional<MediaContent> &mediaContent() const { return m_mediaContent; }
  bool showPlayButton() const { return m_mediaContent.has_value() && !m_args.openedFromMediaContent; }
  // {label, icon, value} in menu order.
  QVariantList menuItems() const;
  double titleFontSize() const;
  static QUrl addBookmarkSheetUrl();
  // The author box's feather, "assets/images/feather-alt.png"; empty when missing.
  static QUrl featherImage();

  const std::optional<Post> &prevPost() const { return m_prev; }
  const std::optional<Post> &nextPost() const { return m_next; }
  bool hasPrev() const { return m_prev.has_value(); }
  bool hasNext() const { return m_next.has_value(); }
  QString prevTitle() const { return m_prev ? m_prev->postTitle : QString(); }
  QString nextTitle() const { return m_next ? m_next->postTitle : QString(); }
  QUrl prevThumbnail() const;
  QUrl nextThumbnail() const;
  int buildCount() const { return m_buildCount; }

  // One build: the log, then started without waiting the first bookmark
  // load, the narration lookup, the history record and the neighbours.
  Q_INVOKABLE void build();
  // The one-time narration lookup.
  QCoro::Task<> _load();
  // Previous and next post of the same site and type; the last answer stays.
  QCoro::Task<> loadNeighbours();
  // The scroll listener: offset and the list's maximum scroll extent.
  QCoro::Task<> onScrolled(double offset, double maxExtent);
  // The article's last block was read aloud or reached by the keys in the
  // reading document: marked as the eye's 80 % marks it.
  QCoro::Task<> onReadToEnd();
  // "Undo" on the banner.
  QCoro::Task<> undo();
  // The menu's selection.
  QCoro::Task<> onMenuSelected(QString value);
  // "bookmark": the add-to-folder data, then the sheet.
  void _bookmark();

  // The views' forms (started without waiting).
  Q_INVOKABLE void scrolled(double offset, double maxExtent);
  Q_INVOKABLE void readToEnd();
  Q_INVOKABLE void tapUndo();
  Q_INVOKABLE void selectMenu(const QString &value);
  Q_INVOKABLE void openPrev();
  Q_INVOKABLE void openNext();
  Q_INVOKABLE void openCategory(int index);
  Q_INVOKABLE void openAuthor();
  Q_INVOKABLE void openOriginalLink();
  Q_INVOKABLE void tapThumbnail();
  Q_INVOKABLE void longPressThumbnail();
  Q_INVOKABLE void play();
  // "Back": every reader on the stack goes. Gives the pages popped.
  Q_INVOKABLE int back();

  // The floating bar after the list moved from lastY to y (offsets from the
  // top): it slides out with the text on the way down and is fully back in
  // at the top and at any move up. Gives its shift, from -barHeight to 0.
  Q_INVOKABLE static double barShiftAfter(double shift, double barHeight, double y, double lastY);
  // The text column's width: at most 550, with the side margin kept.
  Q_INVOKABLE static double textWidth(double windowWidth);
  // The date and the reading time as the one line they are drawn on.
  Q_INVOKABLE static QString dateLine(const QString &date, const QString &estimated);

signals:
  void postChanged();
  void changed();
  void neighboursChanged();
  // The view opens the add-to-folder sheet.
  void bookmarkSheetRequested();

private:
  // One automatic mark a page, whichever way the end was reached.
  QCoro::Task<> markAutomatically();
  void markNeedsBuild();
  void reportReadChanged();
  QString flagsText() const;

  PageSingle m_args;
  bool m_started = false;
  int m_routeIndex = -1;
  std::optional<MediaContent> m_mediaContent;
  bool m_didLoad = false;
  bool m_markedNow = false;
  bool m_autoMarkEnabled = true;
  bool m_showReadBanner = false;
  bool m_autoMarkStarted = false;
  CoalescedCall m_buildCall{this, [this] { build(); }};
  int m_buildCount = 0;
  int m_neighbourQuery = 0;
  std::optional<Post> m_prev;
  std::optional<Post> m_next;
};
