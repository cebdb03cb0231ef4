#pragma once

#include "store/model/media/media_album.h"
#include "store/model/media/media_content.h"

#include <QAbstractListModel>
#include <QList>
#include <QQmlEngine>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// One row of the audio home's list below the segments: a row of album cards,
// one latest content, or one of the notes and headings.
struct AudioHomeRow {
  enum class Kind { albums, noAlbums, latestHeading, latest, noContents };
  Kind kind = Kind::albums;
  // Album rows: one map per card (id, title, thumbnail, pinned, album).
  QVariantList cells;
  // The grid of this row holds exactly one album (it is not centred then).
  bool single = false;
  // How many columns the grid of this row fills (fewer than the columns
  // when the whole grid is shorter than one row): rows are centred on it.
  int span = 0;
  // Latest rows: title, albumTitle, thumbnail, timeAgo, index, content.
  QVariantMap latest;

  static QString kindName(Kind kind);
};

// The rows the home shows for its grids (or its latest contents), the texts
// worked out once so a card only binds to them.
class AudioHomeModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the audio home")
  Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
  enum Role { KindRole = Qt::UserRole + 1, CellsRole, SingleRole, SpanRole, LatestRole };

  explicit AudioHomeModel(QObject *parent = nullptr) : QAbstractListModel(parent) {}

  // Pinned albums then the album grid, each cut into rows of `columns`;
  // "No albums found" when the grid is empty. Latest: a heading and one row
  // per content, or "No contents found".
  static QList<AudioHomeRow> albumRows(const QList<MediaAlbum> &pinned, const QList<MediaAlbum> &grid,
                                       const QList<qint64> &pinnedIds, int columns);
  static QList<AudioHomeRow> latestRows(const QList<MediaContent> &latest, bool show);
  // A title as a screen reader's name: its lines joined into one ("a\nb"
  // gives "a, b").
  static QString oneLine(const QString &text);

  void setRows(QList<AudioHomeRow> rows);
  const QList<AudioHomeRow> &rows() const { return m_rows; }
  int count() const { return int(m_rows.size()); }
  // The row that holds an album's card, or -1.
  Q_INVOKABLE int rowOfAlbum(qint64 albumId) const;

  int rowCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

signals:
  void countChanged();

private:
  QList<AudioHomeRow> m_rows;
};
