#pragma once

#include "store/model/media/media_activity.h"
#include "store/model/media/media_content.h"

#include <QAbstractListModel>
#include <QMap>
#include <QQmlEngine>
#include <QString>
#include <QVariantList>

#include <optional>

class MediaDownloadProvider;
class MediaProviderAudioplayers;

enum class RowBackground { highlight, dimmed, normal };

// One item of a track's menu.
struct TrackMenuItem {
  QString label;
  QString icon;
  QString value;
  friend bool operator==(const TrackMenuItem &, const TrackMenuItem &) = default;
};

// What a track's menu offers follows from these.
struct TrackMenuInput {
  bool listened = false;
  bool hasArticle = false;
  bool playing = false;
  bool downloadedOn = false;
  bool downloading = false;
  bool streamMode = false;
};

// The album page's rows: one per shown track, with what each row draws.
// Download and player changes refresh the rows in place.
class AlbumTrackModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the album page")
  Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
  enum Role {
    TitleRole = Qt::UserRole + 1,
    RichTitleRole,
    SearchingRole,
    KeyRole,
    IsYoutubeRole,
    ThumbnailUrlRole,
    ShowPlayRole,
    IsPlayingRole,
    ListenedRole,
    BackgroundRole,
    DownloadingRole,
    PercentRole,
    IndeterminateRole,
    AtLimitRole,
  };

  explicit AlbumTrackModel(QObject *parent = nullptr);

  static RowBackground rowBackground(bool isHighlightRow, bool isScrolled, bool downloadedOn, bool streamMode);
  static QList<TrackMenuItem> trackMenu(const TrackMenuInput &in);
  // The title as rich text with each case-insensitive occurrence of query
  // marked; everything else is escaped, so a remote title stays text. The
  // mark is the same yellow as the reading module's search highlight.
  static QString highlightRich(const QString &text, const QString &query, const QString &color = QStringLiteral("#ffff00"));
  static bool indeterminate(int percent) { return percent < 2; }

  void useServices(MediaDownloadProvider *downloads, MediaProviderAudioplayers *player);
  void setRows(QList<MediaContent> rows);
  // New rows shown under a new search text: one reset, the rows on screen
  // are not refreshed first for a text they no longer show.
  void setRows(QList<MediaContent> rows, const QString &searchText);
  void setSearchText(const QString &text);
  void setActivities(const QMap<QString, MediaActivity> *activities) { m_activities = activities; }
  void setHighlight(std::optional<MediaContent> content, bool isScrolled);
  // Every row again (download or player change).
  void refreshAll();

  const QList<MediaContent> &rows() const { return m_rows; }
  int count() const { return int(m_rows.size()); }
  bool isListened(const MediaContent &c) const;
  bool isPlayingTrack(const MediaContent &c) const;
  TrackMenuInput menuInput(const MediaContent &c) const;

  int rowCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

signals:
  void countChanged();

private:
  MediaDownloadProvider *m_downloads = nullptr;
  MediaProviderAudioplayers *m_player = nullptr;
  QList<MediaContent> m_rows;
  QString m_searchText;
  const QMap<QString, MediaActivity> *m_activities = nullptr;
  std::optional<QString> m_highlightKey;
  bool m_isScrolled = false;
};
