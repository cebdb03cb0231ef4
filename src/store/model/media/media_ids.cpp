/*
 * Packs Quran ids into offsets above kQuranContentBase and hashes playlist UUIDs into a fixed id
 * range.
 */
#include "store/model/media/media_ids.h"

#include <QByteArray>

std::optional<int> MediaIds::surahNumberOf(qint64 contentId) {
  if (contentId < kQuranContentBase) return std::nullopt;
  // The low 16 bits of the offset are the surah and the next 16 bits the reciter. For example,
  // base + (7 << 16) + 2 gives surah 2 and reciter "7".
  const int surah = int((contentId - kQuranContentBase) & 0xFFFF);
  if (surah < 1 || surah > kSurahCount) return std::nullopt;
  return surah;
}

QString MediaIds::qariIdOf(qint64 contentId) {
  return QString::number(((contentId - kQuranContentBase) >> 16) & 0xFFFF);
}

quint64 MediaIds::fnv1a64(const QByteArray &bytes) {
  quint64 hash = 0xcbf29ce484222325ULL;
  for (const char c : bytes) {
    hash ^= quint8(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

qint64 MediaIds::customId(const QString &uuid) {
  return kCustomIdBase + qint64(fnv1a64(uuid.toUtf8()) & quint64(kCustomIdMask));
}

bool MediaIds::isCustomId(qint64 id) { return id >= kCustomIdBase && id <= kCustomIdBase + kCustomIdMask; }
