#pragma once

#include "reading/article/post_content.h"
#include "shell/app_router.h"
#include "store/model/post.h"

#include <QAbstractListModel>
#include <QQuickTextDocument>
#include <QQmlEngine>
#include <QTimer>
#include <QVariant>

#include <optional>

// The article body of one post as a list of blocks (uiPostContent). The
// runs carry the theme's stylesheet, so a theme change redraws them; taps
// on links and frames go to the link handler with the post's site.
class PostContentModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QVariant post READ postVariant WRITE setPostVariant NOTIFY postChanged)
  Q_PROPERTY(QString highlightText READ highlightTextOrEmpty WRITE setHighlightTextFromView NOTIFY postChanged)
  // The route whose read-change callback links hand on (-1: none). A callback
  // set from C++ comes first.
  Q_PROPERTY(int routeIndex MEMBER m_routeIndex NOTIFY routeIndexChanged)
  // False: taps on links and frames do nothing (the pickers' previews).
  Q_PROPERTY(bool linksEnabled MEMBER m_linksEnabled NOTIFY linksEnabledChanged)
  Q_PROPERTY(int count READ count NOTIFY postChanged)
  Q_PROPERTY(QString separatorText READ separatorText CONSTANT)
  // Every block has been handed to the view (see ShownRole).
  Q_PROPERTY(bool complete READ complete NOTIFY completeChanged)

public:
  enum Role {
    KindRole = Qt::UserRole + 1,
    RichTextRole, // the run with the stylesheet
    SrcRole,
    VideoIdRole,
    ImageUrlRole,
    InQuoteRole,
    JustifyRole, // the theme justifies and the run is a paragraph
    TopMarginRole, // the stylesheet's top margin of the run's first tag
    PlainTextRole, // the run's text for screen readers
    HeadingRole,   // the run is a heading
    SpokenRole,    // what a screen reader says for the block ("Image: " and its description)
    // The view builds the block: a long article opens with its first
    // blocks, and the rest follow a few milliseconds at a time.
    ShownRole,
  };
  // Above a heading the stylesheet gives no margin: this keeps it off the picture or text above.
  static constexpr double kHeadingGap = 10;
  // Blocks shown at once when a post is set: more than a window's height.
  static constexpr int kFirstRows = 10;
  // The time spent showing more blocks before the next frame may come.
  static constexpr qint64 kRevealSliceMs = 8;

  explicit PostContentModel(QObject *parent = nullptr);

  int rowCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  void setPost(const Post &post);
  void setHighlightText(std::optional<QString> text);
  void setOnReadChanged(ReadChangedCallback callback) { m_onReadChanged = std::move(callback); }
  const std::optional<Post> &post() const { return m_post; }
  const QList<PostContentBlock> &blocks() const { return m_blocks; }
  int count() const { return int(m_blocks.size()); }
  int shownRows() const { return m_shownRows; }
  bool complete() const { return m_shownRows >= count(); }
  static QString separatorText() { return PostContent::kSeparatorText; }

  // The callback a linked reader gets.
  ReadChangedCallback readChangedCallback() const;

  // A tapped link of the body.
  Q_INVOKABLE void openLink(const QString &url);
  // The links of a drawn run, in reading order: start and end positions in
  // the document, the address and the link's text.
  Q_INVOKABLE static QVariantList linkRanges(QQuickTextDocument *document);
  // A tap on an image: its source in the system browser.
  Q_INVOKABLE void openImage(int row);
  // A tap on a frame or a video still: its source to the link handler.
  Q_INVOKABLE void openFrame(int row);

signals:
  void postChanged();
  void routeIndexChanged();
  void linksEnabledChanged();
  void completeChanged();

private:
  QVariant postVariant() const { return m_post ? QVariant::fromValue(*m_post) : QVariant(); }
  void setPostVariant(const QVariant &value);
  QString highlightTextOrEmpty() const { return m_highlightText.value_or(QString()); }
  void setHighlightTextFromView(const QString &text);
  void rebuild();
  void restyleSome();
  void revealSome();

  std::optional<Post> m_post;
  std::optional<QString> m_highlightText;
  QList<PostContentBlock> m_blocks;
  QString m_styleSheet;
  ReadChangedCallback m_onReadChanged;
  int m_routeIndex = -1;
  bool m_linksEnabled = true;
  // Blocks below this row still show the previous stylesheet.
  int m_restyledRows = 0;
  QTimer m_restyleTimer;
  int m_shownRows = 0;
  QTimer m_revealTimer;
};
