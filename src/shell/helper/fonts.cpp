/*
 * Registers the app's font files with Qt's application font database under family names the app
 * chooses, by rewriting each file's name table in memory before Qt sees the bytes. Each face list
 * pairs a file path with a target family. The Bengali and Latin cuts of one family go under the
 * family name and under secondFamily(), and registerFirstFrame() links each pair with a font
 * substitution. registerFirstFrame() covers what the start-up page draws, and registerRest()
 * covers the remaining families plus the icon font. Each keeps its failure list in a
 * function-local static, so later calls only return it, and registerRest() runs
 * registerFirstFrame() first when it has not run yet.
 */
#include "shell/helper/fonts.h"

#include "store/helper/logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QtEndian>

#include <optional>
#include <vector>

#ifndef VELISTO_BUILD_FONTS_DIR
// Lets the file compile when the build passes no fonts directory; convertedFontsDir() returns this
// value when neither probed directory holds the fonts.
#define VELISTO_BUILD_FONTS_DIR ""
#endif

namespace {

// Ends with a slash, so file names are appended directly.
const QString kNotoDir = QStringLiteral("/usr/share/fonts/truetype/noto/");
// Mukti stands in for SolaimanLipi: a plain Unicode Bengali text face with a
// regular and a bold cut. It has no Latin letters, so Noto Sans supplies them.
const QString kBengExtraDir = QStringLiteral("/usr/share/fonts/truetype/fonts-beng-extra/");
// Registered from this path without renaming, so it keeps the family stored in the file.
const QString kIconFile =
    QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");

// One file to register, with the family name written into its name table before registration.
struct Face {
  QString path;
  QString family; // the name it is registered under
};

// Reads a big-endian 16-bit value at byte offset at; the caller must keep at + 2 within data.
quint16 u16(const QByteArray &data, qsizetype at) {
  return qFromBigEndian<quint16>(reinterpret_cast<const uchar *>(data.constData() + at));
}
quint32 u32(const QByteArray &data, qsizetype at) {
  return qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(data.constData() + at));
}
// Appends big-endian: 0x1234 becomes the bytes 0x12 then 0x34.
void putU16(QByteArray &out, quint16 value) {
  out.append(char(value >> 8));
  out.append(char(value & 0xFF));
}
// Overwrites four bytes in place; data must already hold them.
void setU32(QByteArray &data, qsizetype at, quint32 value) {
  qToBigEndian<quint32>(value, reinterpret_cast<uchar *>(data.data() + at));
}

// Sums the table as big-endian 32-bit words with the tail zero-padded, wrapping modulo 2^32.
// Example: bytes 00 01 00 02 00 03 pad to two words, 0x00010002 and 0x00030000, giving 0x00040002.
quint32 tableChecksum(const QByteArray &table) {
  QByteArray padded = table;
  while (padded.size() % 4) padded.append('\0');
  quint32 sum = 0;
  for (qsizetype i = 0; i < padded.size(); i += 4) sum += u32(padded, i);
  return sum;
}

// Platforms 0 and 3 store names as UTF-16BE; every other platform is read and written here as
// single-byte Latin-1.
bool isUnicodePlatform(quint16 platform) { return platform == 0 || platform == 3; }

// Pairs bytes into 16-bit code units; an odd trailing byte is dropped. Surrogate pairs stay as two
// QChars, so they round-trip through encodeName().
QString decodeName(const QByteArray &bytes, quint16 platform) {
  if (!isUnicodePlatform(platform)) return QString::fromLatin1(bytes);
  QString text;
  for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) text.append(QChar(u16(bytes, i)));
  return text;
}

QByteArray encodeName(const QString &text, quint16 platform) {
  if (!isUnicodePlatform(platform)) return text.toLatin1();
  QByteArray out;
  for (QChar c : text) putU16(out, c.unicode());
  return out;
}

// One name record with its string copied out, so strings can be rewritten and repacked at fresh
// offsets.
struct NameRecord {
  quint16 platform, encoding, language, nameId;
  QByteArray bytes;
};

// For each weight builds "<dir>/<package>-<subset>-<weight>-normal.ttf". The latin file goes under
// family, and with withBengali the bengali file goes under secondFamily(family). Example: package
// "atma", weight 300 gives atma-latin-300-normal.ttf as "Atma" and atma-bengali-300-normal.ttf as
// "Atma Bengali".
std::vector<Face> webFaces(const QString &dir, const QString &package, const QString &family,
                           const QList<int> &weights, bool withBengali) {
  std::vector<Face> faces;
  for (int weight : weights) {
    // The stem keeps %1 open so arg() fills in each subset.
    const QString stem = dir + QLatin1Char('/') + package + QStringLiteral("-%1-") + QString::number(weight) +
                         QStringLiteral("-normal.ttf");
    faces.push_back({stem.arg(QStringLiteral("latin")), family});
    if (withBengali) faces.push_back({stem.arg(QStringLiteral("bengali")), Fonts::secondFamily(family)});
  }
  return faces;
}

// What the start-up page draws: its own Poppins, and NotoSans, the
// application's font and Poppins' Bengali.
std::vector<Face> firstFrameFaces() {
  std::vector<Face> faces;
  // Bengali first where the Latin face has no Bengali layout tables: Qt
  // refuses (with a warning) a primary face that cannot shape the script.
  for (const char *style : {"Regular", "Bold"})
    faces.push_back({kNotoDir + QStringLiteral("NotoSansBengali-") + QLatin1String(style) + QStringLiteral(".ttf"),
                     QStringLiteral("NotoSans")});
  // The Latin cuts go under "NotoSans Latin", which registerFirstFrame() makes the substitute of
  // "NotoSans" for characters the Bengali cut lacks.
  for (const char *style : {"Regular", "Bold", "Italic", "BoldItalic"})
    faces.push_back({kNotoDir + QStringLiteral("NotoSans-") + QLatin1String(style) + QStringLiteral(".ttf"),
                     Fonts::secondFamily(QStringLiteral("NotoSans"))});
  // Poppins gets Latin files only; its Bengali comes from the "NotoSans" substitution that
  // registerFirstFrame() adds.
  const std::vector<Face> poppins = webFaces(Fonts::convertedFontsDir(), QStringLiteral("poppins"),
                                             QStringLiteral("Poppins"), {300, 400, 500, 600, 700}, false);
  faces.insert(faces.end(), poppins.begin(), poppins.end());
  return faces;
}

// SolaimanLipi is Bengali-first like NotoSans: both Mukti cuts take the family name, and the Noto
// Sans Latin files are registered a second time under "SolaimanLipi Latin". The web families are
// Latin-first, so their bengali files become "<Family> Bengali".
std::vector<Face> laterFaces() {
  const QString web = Fonts::convertedFontsDir();
  std::vector<Face> faces;
  faces.push_back({kBengExtraDir + QStringLiteral("Mukti.ttf"), QStringLiteral("SolaimanLipi")});
  faces.push_back({kBengExtraDir + QStringLiteral("Muktibold.ttf"), QStringLiteral("SolaimanLipi")});
  for (const char *style : {"Regular", "Bold", "Italic", "BoldItalic"})
    faces.push_back({kNotoDir + QStringLiteral("NotoSans-") + QLatin1String(style) + QStringLiteral(".ttf"),
                     Fonts::secondFamily(QStringLiteral("SolaimanLipi"))});
  // Galada is built with its single 400 weight only.
  const QList<int> fiveWeights{300, 400, 500, 600, 700};
  for (auto &&list : {webFaces(web, QStringLiteral("atma"), QStringLiteral("Atma"), fiveWeights, true),
                      webFaces(web, QStringLiteral("galada"), QStringLiteral("Galada"), {400}, true),
                      webFaces(web, QStringLiteral("hind-siliguri"), QStringLiteral("HindSiliguri"), fiveWeights, true)})
    faces.insert(faces.end(), list.begin(), list.end());
  return faces;
}

// A file that cannot be opened, renamed (empty result) or accepted by Qt is recorded, and the
// remaining files still register. One log line lists every failure.
QStringList registerFaces(const std::vector<Face> &faces) {
  QStringList failures;
  for (const Face &face : faces) {
    QFile file(face.path);
    if (!file.open(QIODevice::ReadOnly)) {
      failures << face.path;
      continue;
    }
    const QByteArray renamed = Fonts::renameFamily(file.readAll(), face.family);
    // addApplicationFontFromData gives a negative id when Qt rejects the data.
    if (renamed.isEmpty() || QFontDatabase::addApplicationFontFromData(renamed) < 0) failures << face.path;
  }
  if (!failures.isEmpty()) logsErr(QStringLiteral("Fonts: could not register ") + failures.join(QStringLiteral(", ")));
  return failures;
}

// An empty optional means the first-frame registration has not run. Once set, it holds that run's
// failure list, which later calls return unchanged.
std::optional<QStringList> &firstFrameRegistered() {
  static std::optional<QStringList> failures;
  return failures;
}

std::optional<QStringList> &restRegistered() {
  static std::optional<QStringList> failures;
  return failures;
}

} // namespace

namespace Fonts {

// These are also the families that registerFirstFrame() gives substitutes to, including ones
// registered only later by registerRest().
QStringList articleFamilies() {
  return {QStringLiteral("NotoSans"), QStringLiteral("SolaimanLipi"), QStringLiteral("Atma"),
          QStringLiteral("Galada"), QStringLiteral("HindSiliguri")};
}

QStringList allFamilies() { return articleFamilies() << QStringLiteral("Poppins"); }

// The comparison is exact and case-sensitive. Only these two names get " Latin"; any other string,
// such as "Noto Sans" with a space, gets " Bengali".
QString secondFamily(const QString &family) {
  const bool bengaliFirst = family == u"NotoSans" || family == u"SolaimanLipi";
  return family + (bengaliFirst ? QStringLiteral(" Latin") : QStringLiteral(" Bengali"));
}

QString iconFamily() { return QStringLiteral("Material Icons"); }

// Probes "fonts" beside the executable, then "../fonts", and takes the first that holds the Galada
// latin file as a marker. Otherwise it returns the build-time directory unchecked. cleanPath folds
// the ".." away.
QString convertedFontsDir() {
  // An installed copy sits beside the program; a build tree has it at its root.
  const QString appDir = QCoreApplication::applicationDirPath();
  for (const QString &candidate : {appDir + QStringLiteral("/fonts"), appDir + QStringLiteral("/../fonts")}) {
    if (QFileInfo::exists(candidate + QStringLiteral("/galada-latin-400-normal.ttf")))
      return QDir::cleanPath(candidate);
  }
  return QStringLiteral(VELISTO_BUILD_FONTS_DIR);
}

// Checks the sfnt header and table directory, then copies out the name table's records and
// strings. It rewrites the family-related strings, packs a new name table, appends it to a copy of
// the font and points the directory entry at it. Any failed check returns an empty array, which
// registerFaces() counts as a failure.
QByteArray renameFamily(const QByteArray &data, const QString &newFamily) {
  // 12 bytes make up the header that holds the version and numTables.
  if (data.size() < 12) return {};
  const quint32 version = u32(data, 0);
  if (version != 0x00010000 && version != 0x4F54544F /* OTTO */ && version != 0x74727565 /* true */) return {};
  const quint16 numTables = u16(data, 4);
  // Each directory entry is 16 bytes (tag, checksum, offset, length), and all of them must fit in
  // data.
  if (data.size() < 12 + qsizetype(numTables) * 16) return {};

  qsizetype recordAt = -1;
  // If the tag repeats, the last "name" entry wins.
  for (quint16 i = 0; i < numTables; ++i) {
    const qsizetype at = 12 + qsizetype(i) * 16;
    if (data.mid(at, 4) == "name") recordAt = at;
  }
  if (recordAt < 0) return {};
  // Offset and length are unsigned 32-bit values; the check below keeps the whole table inside
  // data. The minimum of 6 covers format, count and storage offset.
  const qsizetype nameAt = u32(data, recordAt + 8);
  const qsizetype nameLen = u32(data, recordAt + 12);
  if (nameAt < 0 || nameLen < 6 || nameAt + nameLen > data.size()) return {};
  const QByteArray name = data.mid(nameAt, nameLen);

  const quint16 format = u16(name, 0);
  const quint16 count = u16(name, 2);
  const qsizetype storage = u16(name, 4);
  // Only formats 0 and 1 are handled, and each 12-byte record must fit. Example: count 20 needs at
  // least 6 + 240 = 246 bytes.
  if (format > 1 || 6 + qsizetype(count) * 12 > name.size()) return {};
  // String offsets are relative to the storage area; any string running past the table aborts the
  // whole rename.
  auto stringAt = [&](qsizetype offset, qsizetype length) -> std::optional<QByteArray> {
    if (storage + offset + length > name.size()) return std::nullopt;
    return name.mid(storage + offset, length);
  };

  std::vector<NameRecord> records;
  QString oldFamily;
  for (quint16 i = 0; i < count; ++i) {
    const qsizetype at = 6 + qsizetype(i) * 12;
    // Record layout is platform, encoding, language, nameId, length, offset, so the call below
    // passes offset (+10) before length (+8).
    NameRecord record{u16(name, at), u16(name, at + 2), u16(name, at + 4), u16(name, at + 6), {}};
    const auto bytes = stringAt(u16(name, at + 10), u16(name, at + 8));
    if (!bytes) return {};
    record.bytes = *bytes;
    // The first ID 1 record sets the old family, and any later Unicode-platform ID 1 record
    // replaces it, so a Unicode name is preferred.
    if (record.nameId == 1 && (oldFamily.isEmpty() || isUnicodePlatform(record.platform)))
      oldFamily = decodeName(record.bytes, record.platform);
    records.push_back(record);
  }
  std::vector<QByteArray> langTags;
  // Format 1 follows the records with a tag count and 4-byte (length, offset) entries; the tags
  // are kept and repacked unchanged.
  if (format == 1) {
    const qsizetype at = 6 + qsizetype(count) * 12;
    if (at + 2 > name.size()) return {};
    const quint16 tagCount = u16(name, at);
    if (at + 2 + qsizetype(tagCount) * 4 > name.size()) return {};
    for (quint16 i = 0; i < tagCount; ++i) {
      const auto bytes = stringAt(u16(name, at + 2 + i * 4 + 2), u16(name, at + 2 + i * 4));
      if (!bytes) return {};
      langTags.push_back(*bytes);
    }
  }

  // PostScript names hold no spaces, so both families are matched and written without them.
  const QString oldPs = QString(oldFamily).remove(QLatin1Char(' '));
  const QString newPs = QString(newFamily).remove(QLatin1Char(' '));
  for (NameRecord &record : records) {
    const QString old = decodeName(record.bytes, record.platform);
    QString renamed;
    switch (record.nameId) {
    // Name IDs 1, 16 and 21 are the family names in OpenType and are replaced outright.
    case 1:
    case 16:
    case 21:
      renamed = newFamily;
      break;
    case 4: // full name: keep the style words after the family
      // Example: old "Mukti Bold" with old family "Mukti" and new "SolaimanLipi" becomes
      // "SolaimanLipi Bold". A full name that does not start with the old family becomes just the
      // new family.
      renamed = newFamily + (old.startsWith(oldFamily) ? old.mid(oldFamily.size()) : QString());
      break;
    // Example: "NotoSans-Bold" with new family "NotoSans Latin" becomes "NotoSansLatin-Bold".
    // Without the old prefix, the suffix from the first dash is kept.
    case 6: {
      const qsizetype dash = old.indexOf(QLatin1Char('-'));
      renamed = newPs + (old.startsWith(oldPs) ? old.mid(oldPs.size()) : dash >= 0 ? old.mid(dash) : QString());
      break;
    }
    default:
      // Every other record keeps its original bytes, because continue skips re-encoding.
      continue;
    }
    record.bytes = encodeName(renamed, record.platform);
  }

  // Strings are laid out in record order, then the language tags. Each offset is the storage size
  // so far, and equal strings are not shared.
  QByteArray strings;
  QByteArray table;
  putU16(table, format);
  putU16(table, count);
  // Storage begins after the header, the records and, for format 1, the tag block. Example: format
  // 0 with 10 records gives 6 + 120 = 126.
  const qsizetype headerSize = 6 + qsizetype(count) * 12 + (format == 1 ? 2 + qsizetype(langTags.size()) * 4 : 0);
  putU16(table, quint16(headerSize));
  for (const NameRecord &record : records) {
    putU16(table, record.platform);
    putU16(table, record.encoding);
    putU16(table, record.language);
    putU16(table, record.nameId);
    putU16(table, quint16(record.bytes.size()));
    putU16(table, quint16(strings.size()));
    strings.append(record.bytes);
  }
  if (format == 1) {
    putU16(table, quint16(langTags.size()));
    for (const QByteArray &tag : langTags) {
      putU16(table, quint16(tag.size()));
      putU16(table, quint16(strings.size()));
      strings.append(tag);
    }
  }
  // Offsets and lengths are 16-bit, so storage beyond 0xFFFF bytes cannot be addressed and the
  // rename returns empty.
  if (strings.size() > 0xFFFF) return {};
  table.append(strings);

  // The new table goes at the end; the old one stays as unreferenced bytes.
  QByteArray out = data;
  while (out.size() % 4) out.append('\0');
  // Padding before the append aligns the new table to 4 bytes; padding after keeps the file length
  // a multiple of 4.
  const qsizetype newAt = out.size();
  out.append(table);
  while (out.size() % 4) out.append('\0');
  // Only the name entry's checksum, offset and length change; the rest of the font is left as
  // read.
  setU32(out, recordAt + 4, tableChecksum(table));
  setU32(out, recordAt + 8, quint32(newAt));
  setU32(out, recordAt + 12, quint32(table.size()));
  return out;
}

// Substitutions are set for every article family here, although most of those families register
// only in registerRest().
QStringList registerFirstFrame() {
  if (firstFrameRegistered()) return *firstFrameRegistered();
  const QStringList failures = registerFaces(firstFrameFaces());
  // What the first face lacks comes from the second; Poppins has no Bengali
  // face and borrows Noto's. Names only: a family not registered yet takes
  // its substitute once it is.
  for (const QString &family : articleFamilies()) QFont::insertSubstitution(family, secondFamily(family));
  // "NotoSans" is the family whose registered faces are the Bengali cuts.
  QFont::insertSubstitution(QStringLiteral("Poppins"), QStringLiteral("NotoSans"));
  // Stored only after registration and substitution, so a repeat call returns this list without
  // doing either again.
  firstFrameRegistered() = failures;
  return failures;
}

// The failures of registerFirstFrame() are not part of this list; registerAll() joins both lists.
QStringList registerRest() {
  if (restRegistered()) return *restRegistered();
  registerFirstFrame();
  QStringList failures = registerFaces(laterFaces());
  // Added from its path without renaming, unlike every face that passes through registerFaces().
  if (QFontDatabase::addApplicationFont(kIconFile) < 0) {
    failures << kIconFile;
    logsErr(QStringLiteral("Fonts: could not register ") + kIconFile);
  }
  restRegistered() = failures;
  return failures;
}

// First-frame failures come first, then the rest's. Both parts are cached, so repeated calls give
// the same list.
QStringList registerAll() {
  const QStringList first = registerFirstFrame();
  return first + registerRest();
}

} // namespace Fonts
