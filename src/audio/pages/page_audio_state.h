#pragma once

#include "audio/pages/audio_home_model.h"
#include "store/model/media/media_album.h"
#include "store/model/media/media_content.h"

#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QStringList>
#include <QVariantList>

#include <QCoroTask>

#include <optional>

class MediaDownloadProvider;

// What the resume card shows; none when there is nothing to resume.
struct ResumeCard {
  QString label;
  QString title;
  QString thumbnail;
  bool playing = false;
};

// The audio home: the resume card, the segment, the two album grids and the
// latest contents. It reads the shared state holders and writes only the
// selected segment.
class PageAudioState : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(double screenWidth READ screenWidth WRITE setScreenWidth NOTIFY layoutChanged)
  Q_PROPERTY(double cardWidth READ cardWidth NOTIFY layoutChanged)
  Q_PROPERTY(int columns READ columns NOTIFY layoutChanged)
  Q_PROPERTY(double progressBarWidth READ progressBarWidth NOTIFY layoutChanged)
  Q_PROPERTY(bool loaded READ loaded NOTIFY stateChanged)
  Q_PROPERTY(QStringList segments READ segments CONSTANT)
  Q_PROPERTY(QStringList segmentLabels READ segmentLabels CONSTANT)
  Q_PROPERTY(QString selectedSegment READ selectedSegment NOTIFY stateChanged)
  Q_PROPERTY(QVariantList pinnedAlbums READ pinnedAlbums NOTIFY albumsChanged)
  Q_PROPERTY(QVariantList gridAlbums READ gridAlbums NOTIFY albumsChanged)
  Q_PROPERTY(bool noAlbums READ noAlbums NOTIFY albumsChanged)
  Q_PROPERTY(bool showLatest READ showLatest NOTIFY albumsChanged)
  Q_PROPERTY(QVariantList latestContents READ latestContents NOTIFY albumsChanged)
  Q_PROPERTY(bool hasResumeCard READ hasResumeCard NOTIFY stateChanged)
  Q_PROPERTY(QString resumeLabel READ resumeLabel NOTIFY stateChanged)
  Q_PROPERTY(QString resumeTitle READ resumeTitle NOTIFY stateChanged)
  Q_PROPERTY(QString resumeThumbnail READ resumeThumbnail NOTIFY stateChanged)
  Q_PROPERTY(bool resumePlaying READ resumePlaying NOTIFY stateChanged)
  Q_PROPERTY(bool refreshing READ refreshing NOTIFY stateChanged)
  Q_PROPERTY(int downloadsRevision READ downloadsRevision NOTIFY downloadsChanged)
  Q_PROPERTY(AudioHomeModel *rows READ rows CONSTANT)

public:
  explicit PageAudioState(QObject *parent = nullptr);

  void classBegin() override {}
  void componentComplete() override;

  // --- the page's rules ---
  static int columnsFor(double screenWidth) { return screenWidth > 800 ? 3 : 2; }
  static double cardWidthFor(double screenWidth);
  static double progressBarWidthFor(double screenWidth) { return screenWidth < 440 ? screenWidth * 0.36 : 170; }
  // One grid: the pinned one, or the other albums followed by the custom
  // albums and the Quran entry (none of these when no album passed).
  static QList<MediaAlbum> listAlbums(const QList<MediaAlbum> &albums, const QList<MediaAlbum> &customAlbums,
                                      const QList<qint64> &pinnedIds, const QString &segment, bool pinnedGrid);
  // A running download-all whose album is known not to be complete.
  static bool showsAlbumProgress(const MediaDownloadProvider &downloads, qint64 albumId);
  static std::optional<ResumeCard> resumeCard(bool isPlaying, const std::optional<MediaContent> &current,
                                              const std::optional<MediaContent> &lastPlayed);

  double screenWidth() const { return m_screenWidth; }
  void setScreenWidth(double width);
  double cardWidth() const { return m_cardWidth; }
  int columns() const { return columnsFor(m_screenWidth); }
  double progressBarWidth() const { return progressBarWidthFor(m_screenWidth); }
  bool loaded() const;
  QStringList segments() const;
  QStringList segmentLabels() const;
  QString selectedSegment() const;
  QVariantList pinnedAlbums() const { return m_pinned; }
  QVariantList gridAlbums() const { return m_grid; }
  bool noAlbums() const { return m_noAlbums; }
  bool showLatest() const { return m_showLatest; }
  QVariantList latestContents() const { return m_latest; }
  bool hasResumeCard() const { return m_resume.has_value(); }
  QString resumeLabel() const { return m_resume ? m_resume->label : QString(); }
  QString resumeTitle() const { return m_resume ? m_resume->title : QString(); }
  QString resumeThumbnail() const { return m_resume ? m_resume->thumbnail : QString(); }
  bool resumePlaying() const { return m_resume && m_resume->playing; }
  bool refreshing() const { return m_refreshing; }
  int downloadsRevision() const { return m_downloadsRevision; }
  AudioHomeModel *rows() const { return m_rows; }

  Q_INVOKABLE bool isPinned(qint64 albumId) const;
  Q_INVOKABLE bool albumProgressVisible(qint64 albumId) const;
  Q_INVOKABLE int albumPercent(qint64 albumId) const;
  Q_INVOKABLE QString albumCountText(qint64 albumId) const;
  Q_INVOKABLE QString timeAgo(const QVariant &content) const;
  // The Tab order of Qt Quick follows the order of siblings, which a list
  // view does not keep when it builds rows above the view.
  Q_INVOKABLE void stackBefore(QQuickItem *item, QQuickItem *sibling) const;
  Q_INVOKABLE void stackAfter(QQuickItem *item, QQuickItem *sibling) const;

  // --- actions ---
  Q_INVOKABLE void selectSegment(const QString &segment);
  Q_INVOKABLE void openAlbum(const QVariant &album);
  Q_INVOKABLE void openLatestContent(const QVariant &content);
  Q_INVOKABLE void resumeTapped();
  Q_INVOKABLE void refresh();

  QCoro::Task<> resume();
  QCoro::Task<> openLatest(MediaContent content);
  // Reads the holders again; the page calls it whenever one notifies.
  void rebuild();

signals:
  void layoutChanged();
  void stateChanged();
  void albumsChanged();
  void downloadsChanged();

private:
  QCoro::Task<> runRefresh();
  void rebuildRows();

  double m_screenWidth = 0;
  double m_cardWidth = 100;
  QVariantList m_pinned;
  QVariantList m_grid;
  QVariantList m_latest;
  QList<qint64> m_pinnedIds, m_gridIds, m_latestIds;
  QString m_builtSegment;
  bool m_noAlbums = false;
  bool m_showLatest = false;
  std::optional<ResumeCard> m_resume;
  bool m_refreshing = false;
  int m_downloadsRevision = 0;
  AudioHomeModel *m_rows = nullptr;
  QList<MediaAlbum> m_pinnedList, m_gridList;
  QList<MediaContent> m_latestList;
  int m_builtColumns = 0;
};
