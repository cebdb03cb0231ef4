#pragma once

// The form in which search compares a stored text with a typed one.
//
// ড়, ঢ় and য় exist twice: as the single letters U+09DC, U+09DD, U+09DF
// (what the stored posts use) and as ড, ঢ, য followed by the nukta U+09BC
// (what many keyboards type, and what NFC makes of them). Both look the
// same, so both sides are brought to the single letters before they are
// compared; ASCII letters are lowered as LIKE compares them. Nothing else
// changes, and stored texts stay as they are: only the copies compared, and
// the search index built from them, are in this form.
//
// Qt-free, so the content database builder registers the same SQL function.

#include <sqlite3.h>

#include <string>
#include <string_view>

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

namespace detail {
// E0 A6 A1/A2/AF, then E0 A6 BC: the split spelling in UTF-8.
inline bool splitAt(std::string_view s, size_t i) {
  if (i + 6 > s.size()) return false;
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  return b(0) == 0xE0 && b(1) == 0xA6 && (b(2) == 0xA1 || b(2) == 0xA2 || b(2) == 0xAF) && b(3) == 0xE0 &&
         b(4) == 0xA6 && b(5) == 0xBC;
}
inline bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
} // namespace detail

// Whether fold() would change the text.
inline bool changes(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (detail::isUpper(char(c))) return true;
    if (c == 0xE0 && detail::splitAt(s, i)) return true;
  }
  return false;
}

// Writes the folded text to out (room for s.size() bytes: folding never
// lengthens) and gives its length.
inline size_t foldInto(std::string_view s, char *out) {
  size_t n = 0;
  for (size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (detail::isUpper(c)) {
      out[n++] = char(c + ('a' - 'A'));
      ++i;
    } else if (static_cast<unsigned char>(c) == 0xE0 && detail::splitAt(s, i)) {
      // U+09A1 → U+09DC, U+09A2 → U+09DD, U+09AF → U+09DF: all E0 A7 xx.
      const auto base = static_cast<unsigned char>(s[i + 2]);
      out[n++] = '\xE0';
      out[n++] = '\xA7';
      out[n++] = char(base == 0xA1 ? 0x9C : base == 0xA2 ? 0x9D : 0x9F);
      i += 6;
    } else {
      out[n++] = c;
      ++i;
    }
  }
  return n;
}

inline std::string fold(std::string_view s) {
  std::string out(s.size(), '\0');
  out.resize(foldInto(s, out.data()));
  return out;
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
  // Written once, into memory SQLite then owns: scans fold every body.
  char *out = static_cast<char *>(sqlite3_malloc64(view.size() + 1));
  if (!out) {
    sqlite3_result_error_nomem(context);
    return;
  }
  const size_t n = foldInto(view, out);
  sqlite3_result_text64(context, out, n, sqlite3_free, SQLITE_UTF8);
}
} // namespace detail

// search_fold(text): the text in the compared form; other values as given.
inline int registerFunction(sqlite3 *db) {
  return sqlite3_create_function_v2(db, sqlFunction, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                    &detail::sqlFold, nullptr, nullptr, nullptr);
}

} // namespace SearchFold
