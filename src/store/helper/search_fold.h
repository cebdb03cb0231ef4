#pragma once

// The form in which search compares a stored text with a typed one.
//
// Bengali text that looks the same is written in more than one way:
// - ড়, ঢ় and য় as the single letters U+09DC, U+09DD, U+09DF (what the
//   stored posts use) or as ড, ঢ, য followed by the nukta U+09BC;
// - ো and ৌ as U+09CB, U+09CC or as two marks (U+09C7 U+09BE, U+09C7
//   U+09D7), and marks in either order: canonically the same letters;
// - a hasanta with or without a zero-width non-joiner or joiner after it
//   (ঙ্‌ক beside ঙ্ক, র‍্য beside র্য).
// So both sides are compared without U+200C/U+200D, in Unicode's canonical
// composed form (NFC, as QString::normalized makes it), except that the
// three nukta letters stay single letters (NFC splits them: they are
// composition exclusions); ASCII letters are lowered as LIKE compares them.
// Stored texts stay as they are: only the copies compared, and the search
// index built from them, are in this form.
//
// Qt Core only, so the content database builder registers the same SQL function.

#include <sqlite3.h>

#include <QChar>
#include <QList>
#include <QString>

#include <algorithm>
#include <string_view>
#include <vector>

namespace SearchFold {

inline constexpr const char *sqlFunction = "search_fold";
inline constexpr char32_t nukta = 0x09BC;

// The single letter for a base followed by the nukta, 0 for any other base.
constexpr char32_t joinedWithNukta(char32_t base) {
  switch (base) {
  case 0x09A1: return 0x09DC;
  case 0x09A2: return 0x09DD;
  case 0x09AF: return 0x09DF;
  default: return 0;
  }
}
constexpr bool isNuktaLetter(char32_t c) { return c == 0x09DC || c == 0x09DD || c == 0x09DF; }
constexpr bool isJoiner(char32_t c) { return c == 0x200C || c == 0x200D; }

namespace detail {

// What NFC may do around a code point, read once from Qt's tables.
struct Tables {
  // startsClean: changed, but what NFC makes of it starts with a letter that
  // joins nothing before it (ড় → ড + ়), so texts may be cut before it.
  enum : quint8 { changed = 1, second = 2, composite = 4, startsClean = 8 };
  std::vector<quint8> flags; // per code point
  // Per BMP code point, for the scan's common case: 0 a starter NFC leaves
  // alone, 1..254 the combining class of a mark it only orders, 255 look closer.
  std::vector<quint8> quick;
  Tables() : flags(0x110000, 0), quick(0x10000, 255) {
    for (char32_t c = 0; c < 0x110000; ++c) {
      if (c >= 0xAC00 && c < 0xAC00 + 11172) continue; // Hangul syllables: jamo below
      if (QChar::decompositionTag(c) != QChar::Canonical) continue;
      flags[c] |= composite;
      const QString self = QString::fromUcs4(&c, 1);
      if (self.normalized(QString::NormalizationForm_C) != self) {
        flags[c] |= changed; // NFC never keeps it (a singleton or an exclusion)
        continue;
      }
      // Every later part of a composition may join what comes before it.
      const QList<uint> parts = QChar::decomposition(c).toUcs4();
      for (qsizetype k = 1; k < parts.size(); ++k) flags[parts[k]] |= second;
    }
    // Conjoining jamo compose into syllables.
    for (char32_t c = 0x1100; c < 0x1200; ++c) flags[c] |= second;
    for (char32_t c = 0xA960; c < 0xA980; ++c) flags[c] |= second;
    for (char32_t c = 0xD7B0; c < 0xD800; ++c) flags[c] |= second;
    for (char32_t c = 0; c < 0x110000; ++c) {
      if (!(flags[c] & changed)) continue;
      const QList<uint> parts = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_D).toUcs4();
      if (!parts.isEmpty() && parts[0] < 0x110000 && QChar::combiningClass(parts[0]) == 0 && !(flags[parts[0]] & second))
        flags[c] |= startsClean;
    }
    for (char32_t c = 0x80; c < 0x10000; ++c) {
      if (flags[c] || isJoiner(c) || isNuktaLetter(c) || c == nukta) continue;
      quick[c] = QChar::combiningClass(c);
    }
  }
};
inline const Tables &tables() {
  static const Tables t;
  return t;
}

// Follows a text code point by code point and tells whether folding could
// change it. Never says "unchanged" wrongly; may send a text that would not
// change to the full fold (rare marks, other scripts' compositions).
struct Scan {
  const Tables &t = tables();
  bool lowerAscii = true;
  char32_t previous = 0;
  int lastClass = 0; // combining class of the previous code point, 255: unknown
  bool step(char32_t c) {
    if (c < 0x80) {
      if (lowerAscii && c >= 'A' && c <= 'Z') return false;
      previous = c;
      lastClass = 0;
      return true;
    }
    if (c < 0x10000) {
      const quint8 q = t.quick[c];
      if (q == 0) {
        previous = c;
        lastClass = 0;
        return true;
      }
      if (q != 255) {
        if (lastClass > q) return false; // out of canonical order
        lastClass = q;
        previous = c;
        return true;
      }
    }
    if (c >= 0x110000 || isJoiner(c)) return false;
    if (isNuktaLetter(c)) {
      // NFC splits it and the fold joins it again, unless a mark that sorts
      // before the nukta follows.
      previous = nukta;
      lastClass = 7;
      return true;
    }
    const int cls = QChar::combiningClass(c);
    if (c == nukta && joinedWithNukta(previous) && lastClass == 0) return false;
    const quint8 flags = t.flags[c];
    if (flags & Tables::changed) return false;
    if (flags & Tables::second) {
      // ে followed by া or ৗ is the Bengali case; others go the long way.
      if (c != 0x09BE && c != 0x09D7) return false;
      if (previous == 0x09C7) return false;
    }
    if (cls != 0) {
      if (lastClass > cls) return false; // out of canonical order
      lastClass = cls;
    } else {
      lastClass = (flags & Tables::composite) ? 255 : 0;
    }
    previous = c;
    return true;
  }
};

// The fold on a text that may change.
inline QString foldAll(const QString &text, bool lowerAscii = true) {
  QString kept;
  kept.reserve(text.size());
  for (const QChar c : text)
    if (!isJoiner(c.unicode())) kept += c;
  const QString canonical = kept.normalized(QString::NormalizationForm_C);
  QString out;
  out.reserve(canonical.size());
  for (qsizetype i = 0; i < canonical.size(); ++i) {
    const char16_t c = canonical.at(i).unicode();
    if (i + 1 < canonical.size() && canonical.at(i + 1).unicode() == nukta && joinedWithNukta(c)) {
      out += QChar(char16_t(joinedWithNukta(c)));
      ++i;
    } else if (lowerAscii && c >= 'A' && c <= 'Z') {
      out += QChar(char16_t(c + ('a' - 'A')));
    } else {
      out += QChar(c);
    }
  }
  return out;
}

// Decodes one UTF-8 code point at i; 0x110000 for a malformed one.
inline char32_t decode(std::string_view s, size_t &i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  const int n = lead >= 0xF8 ? -1 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
  if (n < 0 || i + size_t(n) >= s.size()) {
    ++i;
    return 0x110000;
  }
  char32_t c = lead & (0x3F >> n);
  for (int k = 1; k <= n; ++k) {
    const auto next = static_cast<unsigned char>(s[i + size_t(k)]);
    if ((next & 0xC0) != 0x80) {
      ++i;
      return 0x110000;
    }
    c = (c << 6) | (next & 0x3F);
  }
  i += size_t(n) + 1;
  return c;
}

} // namespace detail

// Whether fold() would change the text (it may answer true for a text that
// would come back the same).
inline bool changes(std::string_view s) {
  detail::Scan scan;
  for (size_t i = 0; i < s.size();) {
    const auto lead = static_cast<unsigned char>(s[i]);
    if (lead < 0x80) {
      if (lead >= 'A' && lead <= 'Z') return true;
      scan.previous = lead;
      scan.lastClass = 0;
      ++i;
      continue;
    }
    if (!scan.step(detail::decode(s, i))) return true;
  }
  return false;
}
inline bool changes(const QString &text, bool lowerAscii = true) {
  detail::Scan scan;
  scan.lowerAscii = lowerAscii;
  for (qsizetype i = 0; i < text.size(); ++i) {
    char32_t c = text.at(i).unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      c = QChar::surrogateToUcs4(char16_t(c), text.at(i + 1).unicode());
      ++i;
    }
    if (!scan.step(c)) return true;
  }
  return false;
}

// The text in the compared form; with lowerAscii false, ASCII letters keep
// their case (a comparison that minds case).
inline QString fold(const QString &text, bool lowerAscii = true) {
  return changes(text, lowerAscii) ? detail::foldAll(text, lowerAscii) : text;
}

// Whether NFC never joins the code point with what comes before it: texts
// folded in pieces cut before such code points fold as a whole does.
inline bool isBoundary(char32_t c) {
  if (c < 0x80) return true;
  if (c >= 0x110000 || isJoiner(c) || QChar::combiningClass(c) != 0) return false;
  const quint8 flags = detail::tables().flags[c];
  if (flags & detail::Tables::second) return false;
  return !(flags & detail::Tables::changed) || (flags & detail::Tables::startsClean);
}

namespace detail {
inline void sqlFold(sqlite3_context *context, int, sqlite3_value **argv) {
  sqlite3_value *value = argv[0];
  if (sqlite3_value_type(value) != SQLITE_TEXT) {
    sqlite3_result_value(context, value);
    return;
  }
  const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
  const std::string_view view(text ? text : "", size_t(sqlite3_value_bytes(value)));
  if (!changes(view)) {
    sqlite3_result_value(context, value);
    return;
  }
  const QByteArray folded = foldAll(QString::fromUtf8(view.data(), qsizetype(view.size()))).toUtf8();
  sqlite3_result_text64(context, folded.constData(), sqlite3_uint64(folded.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
}
} // namespace detail

// search_fold(text): the text in the compared form; other values as given.
inline int registerFunction(sqlite3 *db) {
  return sqlite3_create_function_v2(db, sqlFunction, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                    &detail::sqlFold, nullptr, nullptr, nullptr);
}

} // namespace SearchFold
