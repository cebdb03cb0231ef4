/*
 * Builds the audio home's rows as plain values before they reach the model. Album lists are cut
 * into rows of card maps, and each latest content becomes one row. The texts a delegate binds to
 * (one-line names, thumbnails with a default, time ago) are worked out once here. setRows swaps
 * the whole list in one reset, data hands out a row's fields by role, and rowOfAlbum searches the
 * card maps by album id.
 */
#include "audio/pages/audio_home_model.h"

#include "store/helper/extensions.h"
#include "store/model/media/media_settings.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// The name is the title joined onto one line; "album" carries the whole value for the card's
// actions.
QVariantMap cellOf(const MediaAlbum &album, bool pinned) {
  return {{QStringLiteral("id"), album.id},
          {QStringLiteral("title"), album.title},
          {QStringLiteral("name"), AudioHomeModel::oneLine(album.title)},
          {QStringLiteral("thumbnail"), album.getThumbnailUrlOrDefault()},
          {QStringLiteral("pinned"), pinned},
          {QStringLiteral("album"), QVariant::fromValue(album)}};
}

// Every row gets the same span, min(album count, columns), including a short last row. With 7
// albums in 3 columns this gives rows of 3, 3 and 1 cards, each with span 3; 2 albums give one row
// with span 2. Single is set only when the list holds exactly one album. An empty list adds no
// rows.
void appendGrid(QList<AudioHomeRow> &rows, const QList<MediaAlbum> &albums, const QList<qint64> &pinnedIds,
                int columns) {
  const bool single = albums.size() == 1;
  for (qsizetype start = 0; start < albums.size(); start += columns) {
    AudioHomeRow row;
    row.single = single;
    row.span = int(std::min<qsizetype>(albums.size(), columns));
    for (qsizetype i = start; i < std::min(albums.size(), start + columns); ++i)
      row.cells << cellOf(albums[i], pinnedIds.contains(albums[i].id));
    rows << row;
  }
}

} // namespace

QString AudioHomeModel::oneLine(const QString &text) {
  // Any run of line or paragraph breaks, together with the spaces around it, becomes ", ".
  // Trimming first keeps leading and trailing breaks from turning into commas: "a \n\n b" gives
  // "a, b".
  static const QRegularExpression breaks(QStringLiteral("\\s*[\\n\\r\\x{2028}\\x{2029}]+\\s*"));
  QString line = text.trimmed();
  line.replace(breaks, QStringLiteral(", "));
  return line;
}

QString AudioHomeRow::kindName(Kind kind) {
  switch (kind) {
  case Kind::albums: return QStringLiteral("albums");
  case Kind::noAlbums: return QStringLiteral("noAlbums");
  case Kind::latestHeading: return QStringLiteral("latestHeading");
  case Kind::latest: return QStringLiteral("latest");
  case Kind::noContents: return QStringLiteral("noContents");
  }
  // This is reached only for a value outside the enum.
  return {};
}

QList<AudioHomeRow> AudioHomeModel::albumRows(const QList<MediaAlbum> &pinned, const QList<MediaAlbum> &grid,
                                              const QList<qint64> &pinnedIds, int columns) {
  // A column count below 1 is taken as 1, so the grid loop always advances.
  columns = std::max(1, columns);
  QList<AudioHomeRow> rows;
  appendGrid(rows, pinned, pinnedIds, columns);
  // The "no albums" note depends only on the grid, so pinned albums with an empty grid still show
  // the note below them.
  if (grid.isEmpty()) rows << AudioHomeRow{AudioHomeRow::Kind::noAlbums, {}, false, 0, {}};
  else appendGrid(rows, grid, pinnedIds, columns);
  return rows;
}

QList<AudioHomeRow> AudioHomeModel::latestRows(const QList<MediaContent> &latest, bool show) {
  QList<AudioHomeRow> rows;
  // When the list is hidden or empty, the single note replaces both the heading and the rows.
  if (!show || latest.isEmpty()) {
    rows << AudioHomeRow{AudioHomeRow::Kind::noContents, {}, false, 0, {}};
    return rows;
  }
  rows << AudioHomeRow{AudioHomeRow::Kind::latestHeading, {}, false, 0, {}};
  for (qsizetype i = 0; i < latest.size(); ++i) {
    const MediaContent &c = latest[i];
    AudioHomeRow row;
    row.kind = AudioHomeRow::Kind::latest;
    // The index is the content's position in latest. The thumbnail falls back to the default album
    // art when empty, and timeAgo is empty when there is no creation date.
    row.latest = {{QStringLiteral("index"), int(i)},
                  {QStringLiteral("title"), c.title},
                  {QStringLiteral("name"), oneLine(c.title)},
                  {QStringLiteral("albumTitle"), c.albumTitleText()},
                  {QStringLiteral("thumbnail"), c.thumbnail.isEmpty() ? MediaSettings::defaultAlbumArtUrl() : c.thumbnail},
                  {QStringLiteral("timeAgo"), c.createdAt ? DateTimeExtension::getTimeAgo(*c.createdAt) : QString()},
                  {QStringLiteral("content"), QVariant::fromValue(c)}};
    rows << row;
  }
  return rows;
}

void AudioHomeModel::setRows(QList<AudioHomeRow> rows) {
  // countChanged fires only when the number of rows differs, though the model is always reset.
  const bool countDiffers = rows.size() != m_rows.size();
  beginResetModel();
  m_rows = std::move(rows);
  endResetModel();
  if (countDiffers) emit countChanged();
}

// Returns the first row whose cards include the id. Note and latest rows have empty cells and are
// passed over.
int AudioHomeModel::rowOfAlbum(qint64 albumId) const {
  for (qsizetype r = 0; r < m_rows.size(); ++r)
    for (const QVariant &cell : m_rows[r].cells)
      if (cell.toMap().value(QStringLiteral("id")).toLongLong() == albumId) return int(r);
  return -1;
}

int AudioHomeModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant AudioHomeModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= m_rows.size()) return {};
  const AudioHomeRow &row = m_rows[index.row()];
  switch (role) {
  case KindRole: return AudioHomeRow::kindName(row.kind);
  case CellsRole: return row.cells;
  case SingleRole: return row.single;
  case SpanRole: return row.span;
  case LatestRole: return row.latest;
  default: return {};
  }
}

QHash<int, QByteArray> AudioHomeModel::roleNames() const {
  return {{KindRole, "kind"}, {CellsRole, "cells"}, {SingleRole, "single"}, {SpanRole, "span"}, {LatestRole, "latest"}};
}
