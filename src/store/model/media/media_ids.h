#pragma once

#include <QString>

#include <optional>

// The one integer space that albums and contents share. Every range is
// disjoint, so an id alone tells which kind of thing it names:
//
//   [0, 10,000,000)              server albums and contents
//   10,000,000 + reciter id      reciter albums (reciter id 0..65,535)
//   20,000,000 + reciter id * 65,536 + surah   recitations (< 2^33)
//   99,999,999                   the Quran root album
//   [2^33, 2^33 + 2^52)          imported albums and playlist videos
//
// The last range stays below 2^53, so QML's numbers hold those ids exactly.
namespace MediaIds {

inline constexpr qint64 kServerIdEnd = 10'000'000;
inline constexpr qint64 kQariAlbumBase = 10'000'000;
inline constexpr qint64 kQuranContentBase = 20'000'000;
inline constexpr qint64 kQuranAlbumId = 99'999'999;
inline constexpr qint64 kQariIdMax = 0xFFFF;
inline constexpr int kSurahCount = 114;
inline constexpr qint64 kCustomIdBase = qint64(1) << 33;
inline constexpr qint64 kCustomIdMask = (qint64(1) << 52) - 1;

constexpr qint64 qariAlbumId(qint64 qariId) { return kQariAlbumBase + qariId; }
constexpr qint64 quranContentId(qint64 qariId, int surahNumber) {
  return kQuranContentBase + qariId * 65536 + surahNumber;
}

// The low 16 bits of (id - 20,000,000); none outside 1..114 or below the base.
std::optional<int> surahNumberOf(qint64 contentId);
// The next 16 bits of (id - 20,000,000) in decimal.
QString qariIdOf(qint64 contentId);

// 64-bit FNV-1a over the bytes as given.
quint64 fnv1a64(const QByteArray &bytes);
// The id of an imported album or a playlist video: FNV-1a 64 of the UUID
// text's UTF-8 bytes folded into the custom range. The text is hashed as
// stored (no case folding), the same in every run and on every machine.
qint64 customId(const QString &uuid);
bool isCustomId(qint64 id);

} // namespace MediaIds
