// Builds the shipped content database from the text sources in assets/content.
//
//   content_db_builder <content-dir> <output.db>
//
// The output depends on the sources only: every pseudo-random choice comes
// from a generator seeded by the site key, and no clock is read.
#include "store/helper/search_fold.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Every site the build knows, in the order rows are written. build() rejects users or categories
// that name any other site, and each listed site must have its own posts/<site>.json file.
const std::vector<std::string> kSites = {"velisto", "brenmoss", "quorvaldenspire", "pelun", "ulvo", "qz", "tolk"};
// Latest time any generated row may carry: the shipped version is dated 2025-12-26.
const std::string kNewestAllowed = "2025-12-20";

// FTS5's default tokenizer splits Bengali at vowel signs and the virama;
// marks and the two joiners must stay inside words.
const std::string kTokenize =
    "tokenize=\"unicode61 categories 'L* N* Co M*' tokenchars '\xE2\x80\x8D\xE2\x80\x8C'\"";

// 64-bit FNV-1a over the raw bytes. It turns text keys such as "site:pelun" into fixed seeds, so
// the same key always seeds the same sequence.
uint64_t fnv1a(const std::string &text) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// A small deterministic generator. Each next() advances state by a fixed increment and scrambles
// the result with xor-shifts and multiplies, so a given seed always replays the same values.
struct Rng {
  uint64_t state;
  explicit Rng(uint64_t seed) : state(seed) {}
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Returns 0 when n is 0 or negative. For an empty JSON array, the caller's at(0) then throws
  // rather than indexing past the end.
  int below(int n) { return n <= 0 ? 0 : static_cast<int>(next() % static_cast<uint64_t>(n)); }
};

// Writes the low `digits` nibbles of v as lowercase hex, most significant first, and drops higher
// bits. For example, hex(255, 4) gives "00ff".
std::string hex(uint64_t v, int digits) {
  static const char *d = "0123456789abcdef";
  std::string out(digits, '0');
  for (int i = digits - 1; i >= 0; --i, v >>= 4) out[i] = d[v & 15];
  return out;
}

// Stable per-row UUID (version-4 layout) so rebuilding gives the same file.
std::string stableUuid(const std::string &key) {
  // Seeded only by the key, so the same table, site and ID always yield the same UUID across
  // rebuilds.
  Rng r(fnv1a("uuid:" + key));
  const uint64_t a = r.next(), b = r.next();
  std::string h = hex(a, 16) + hex(b, 16);
  // Index 12 is the first character of the third group, which holds the version digit. Index 16
  // starts the fourth group and takes one of 8, 9, a or b from the low two bits of b.
  h[12] = '4';
  h[16] = "89ab"[b & 3];
  return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20, 12);
}

// Opening and parse failures are both rethrown with the file path, so main's single error line
// names the bad source file.
json readJson(const fs::path &path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  try {
    return json::parse(in);
  } catch (const json::exception &e) {
    throw std::runtime_error(path.string() + ": " + e.what());
  }
}

// ---- dates -----------------------------------------------------------------

using namespace std::chrono;

// Accepts "Y-M-D" and rejects impossible days such as 2024-02-30 through ok(). Text after the day
// is not checked, so a full timestamp also parses to its date.
sys_days parseDay(const std::string &text) {
  int y = 0;
  unsigned m = 0, d = 0;
  if (std::sscanf(text.c_str(), "%d-%u-%u", &y, &m, &d) != 3) throw std::runtime_error("bad date " + text);
  const year_month_day ymd{year{y}, month{m}, day{d}};
  if (!ymd.ok()) throw std::runtime_error("bad date " + text);
  return sys_days{ymd};
}

// Zero-pads to the fixed "YYYY-MM-DD" form. imageUrl relies on this form to slice year and month
// by position.
std::string formatDay(sys_days day) {
  const year_month_day ymd{day};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()));
  return buf;
}

// Local times are always written with a +06:00 offset. For example, 23400 seconds gives
// "T06:30:00+06:00", since 23400/3600 is 6 and 23400/60 % 60 is 30.
std::string isoLocal(sys_days day, int secondsOfDay) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "T%02d:%02d:%02d+06:00", secondsOfDay / 3600, secondsOfDay / 60 % 60,
                secondsOfDay % 60);
  return formatDay(day) + buf;
}

// The application compares change times as text, so every stored time is UTC
// with milliseconds and "Z", as the application itself writes them.
std::string toUtcZ(const std::string &text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
  int consumed = 0;
  if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d%n", &y, &mo, &d, &h, &mi, &sec, &consumed) != 6)
    throw std::runtime_error("bad time " + text);
  // `consumed` marks where the seconds field ended; everything after it must be an optional
  // fraction followed by an offset.
  std::string rest = text.substr(size_t(consumed));
  // Fraction digits are skipped and dropped, because the output always writes ".000". A fraction
  // with nothing after it leaves `rest` empty and is rejected below as lacking an offset.
  if (!rest.empty() && rest[0] == '.') {
    const size_t end = rest.find_first_not_of("0123456789", 1);
    rest = end == std::string::npos ? std::string() : rest.substr(end);
  }
  int offsetSeconds = 0;
  // "Z" keeps an offset of zero. "+HH:MM" or "-HH:MM" must be exactly six characters; anything
  // else throws.
  if (rest == "Z") {
  } else if (rest.size() == 6 && (rest[0] == '+' || rest[0] == '-') && rest[3] == ':') {
    const int oh = std::stoi(rest.substr(1, 2)), om = std::stoi(rest.substr(4, 2));
    offsetSeconds = (rest[0] == '+' ? 1 : -1) * (oh * 3600 + om * 60);
  } else {
    throw std::runtime_error("time without offset " + text);
  }
  const year_month_day ymd{year{y}, month{unsigned(mo)}, day{unsigned(d)}};
  if (!ymd.ok()) throw std::runtime_error("bad time " + text);
  const sys_seconds local = sys_days{ymd} + hours{h} + minutes{mi} + seconds{sec};
  // Subtracting the offset moves local time to UTC. floor<days> then handles day crossings:
  // "2024-03-05T01:30:00+06:00" becomes "2024-03-04T19:30:00.000Z".
  const sys_seconds utc = local - seconds{offsetSeconds};
  const sys_days day = floor<days>(utc);
  const hh_mm_ss<seconds> tod{utc - day};
  char buf[32];
  std::snprintf(buf, sizeof buf, "T%02d:%02d:%02d.000Z", int(tod.hours().count()), int(tod.minutes().count()),
                int(tod.seconds().count()));
  return formatDay(day) + buf;
}

// ---- rows ------------------------------------------------------------------

using Value = std::variant<std::nullptr_t, int64_t, std::string>;
using Row = std::vector<std::pair<std::string, Value>>;

// Maps JSON to the three SQLite bind types. Booleans become 0 or 1, and floats, arrays and objects
// throw, so source files may hold only integers, strings, booleans and null.
Value fromJson(const json &v) {
  if (v.is_null()) return nullptr;
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_boolean()) return int64_t(v.get<bool>() ? 1 : 0);
  if (v.is_string()) return v.get<std::string>();
  throw std::runtime_error("unsupported value " + v.dump());
}

// One post row before conversion. date and modified hold local ISO times with an offset and are
// converted to UTC only at insert time. estimated is the reading time in minutes, and uuid is
// filled by buildSitePosts' remember step.
struct Post {
  int64_t id = 0;
  std::string site, date, title, modified, type, thumbnail, link, content, slug, uuid;
  int64_t author = 0, estimated = 1, hasPdf = 0;
  std::vector<std::string> categories;
};

struct Fragments {
  json f;
  const json &at(const char *k) const { return f.at(k); }
  // Picks one string from the named array using the caller's generator, so each pick consumes one
  // draw from the shared sequence.
  std::string pick(const char *k, Rng &r) const {
    const json &a = f.at(k);
    return a.at(r.below(int(a.size()))).get<std::string>();
  }
};

// Builds the upload path from the post's date prefix. Site "pelun", date "2024-03-05T…", name
// "river", id 12 and suffix "-thumb" give media.pelun.example/uploads/2024/03/river-12-thumb.jpg.
std::string imageUrl(const Post &p, const std::string &name, const std::string &suffix) {
  return "https://media." + p.site + ".example/uploads/" + p.date.substr(0, 4) + "/" + p.date.substr(5, 2) + "/" +
         name + "-" + std::to_string(p.id) + suffix + ".jpg";
}

// All draws come from the caller's generator in a fixed order. Adding, removing or reordering a
// draw changes this post's body and those of every later generated post on the site.
std::string composeBody(const Post &p, int index, const Fragments &fr, Rng &r, const Post *linked) {
  const json &images = fr.at("image_names");
  // The image is drawn before the type check, so posters, poems and articles all consume this
  // draw.
  const std::string image = images.at(r.below(int(images.size()))).get<std::string>();
  std::ostringstream o;
  if (p.type == "poster") {
    o << "<p><img src=\"" << imageUrl(p, image, "") << "\" alt=\"" << p.title
      << "\" width=\"1080\" height=\"1080\" /></p>\n";
    return o.str();
  }
  if (p.type == "poem") {
    const json &lines = fr.at("poem_lines");
    const int start = r.below(int(lines.size()));
    for (int stanza = 0; stanza < 2; ++stanza) {
      if (stanza) o << "<sep></sep>\n";
      o << "<p>";
      for (int i = 0; i < 4; ++i) {
        if (i) o << "<br />\n";
        o << lines.at((start + stanza * 4 + i) % lines.size()).get<std::string>();
      }
      o << "</p>\n";
    }
    return o.str();
  }
  o << "<h2>" << fr.pick("headings", r) << "</h2>\n";
  o << "<p>" << fr.pick("paragraphs", r) << "</p>\n";
  o << "<p>" << fr.pick("paragraphs", r) << "</p>\n";
  if (r.below(3) == 0)
    o << "<figure><img src=\"" << imageUrl(p, image, "") << "\" alt=\"" << p.title
      << "\" width=\"1200\" height=\"800\" /><figcaption>" << p.title << "</figcaption></figure>\n";
  if (r.below(2) == 0) o << "<blockquote><p>" << fr.pick("quotes", r) << "</p></blockquote>\n";
  o << "<h3>" << fr.pick("headings", r) << "</h3>\n";
  const char *listTag = r.below(2) ? "ul" : "ol";
  o << "<" << listTag << ">\n";
  // Three or four list items, and each item is one more draw.
  for (int i = 0, n = 3 + r.below(2); i < n; ++i) o << "<li>" << fr.pick("list_items", r) << "</li>\n";
  o << "</" << listTag << ">\n";
  o << "<p>" << fr.pick("paragraphs", r) << "</p>\n";
  // Tables appear at indices 3, 10, 17 and so on, chosen by position rather than by a draw, so
  // they consume no randomness.
  if (index % 7 == 3) {
    const json &t = fr.at("table");
    o << "<table>\n<caption>" << t.at("caption").get<std::string>() << "</caption>\n<thead><tr>";
    for (const auto &h : t.at("head")) o << "<th>" << h.get<std::string>() << "</th>";
    o << "</tr></thead>\n<tbody>\n";
    for (const auto &row : t.at("rows")) {
      o << "<tr>";
      for (const auto &c : row) o << "<td>" << c.get<std::string>() << "</td>";
      o << "</tr>\n";
    }
    o << "</tbody>\n</table>\n";
  }
  if (index % 11 == 5) {
    const json &ids = fr.at("video_ids");
    // The video ID is chosen by index modulo the list size, again without a draw. Videos appear at
    // indices 5, 16, 27 and so on.
    o << "<iframe width=\"560\" height=\"315\" src=\"https://video.example/embed/"
      << ids.at(index % ids.size()).get<std::string>() << "\" title=\"" << p.title
      << "\" frameborder=\"0\" allowfullscreen></iframe>\n";
  }
  o << "<sep></sep>\n";
  // Adds a link line pointing to the linked post's URL and title.
  if (linked)
    o << "<p>আরও পড়ুন: <a href=\"" << linked->link << "\">" << linked->title << "</a></p>\n";
  o << "<p>" << fr.pick("paragraphs", r) << "</p>\n";
  return o.str();
}

// Counts words outside tags, splitting only on spaces and newlines; a closing '>' also ends a
// word, so "a<b>c" counts two. It rounds up at 120 words a minute with a minimum of 1: 121 words
// give (121+119)/120 = 2.
int64_t readingMinutes(const std::string &html) {
  int64_t words = 0;
  bool inTag = false, inWord = false;
  for (char c : html) {
    if (c == '<') inTag = true;
    if (!inTag) {
      const bool space = c == ' ' || c == '\n';
      if (!space && !inWord) ++words;
      inWord = !space;
    }
    if (c == '>') inTag = false, inWord = false;
  }
  return std::max<int64_t>(1, (words + 119) / 120);
}

// Content may be one string, kept as is, or an array of lines, each followed by "\n".
std::string joinLines(const json &content) {
  if (content.is_string()) return content.get<std::string>();
  std::string out;
  for (const auto &line : content) out += line.get<std::string>() + "\n";
  return out;
}

// Per-site data. build() fills users and categories from the shared files before buildSitePosts
// appends and sorts posts.
struct SiteData {
  std::vector<Post> posts;
  std::vector<json> users;
  std::vector<json> categories;
};

// Hand-written posts come first and are validated. Generated posts follow, and both kinds share
// the ID and slug checks. The result is sorted by ID, which fixes insert order and so the rowids.
void buildSitePosts(const std::string &site, const json &src, const Fragments &fr, SiteData &data) {
  std::set<int64_t> ids;
  std::set<std::string> slugs;
  std::set<int64_t> authors;
  std::vector<int64_t> authorList;
  for (const auto &u : data.users) {
    authors.insert(u.at("ID").get<int64_t>());
    authorList.push_back(u.at("ID").get<int64_t>());
  }
  std::vector<std::string> catSlugs;
  for (const auto &c : data.categories) catSlugs.push_back(c.at("slug").get<std::string>());
  // Generated posts pick an author and a category at random, so a site with neither cannot be
  // built.
  if (authorList.empty() || catSlugs.empty()) throw std::runtime_error(site + ": needs users and categories");

  const std::string origin = "https://" + site + ".example/";
  // Rejects a repeated ID or slug and an author missing from the site's users, then assigns the
  // stable UUID. It runs for hand-written and generated posts alike.
  auto remember = [&](Post &p) {
    if (!ids.insert(p.id).second) throw std::runtime_error(site + ": duplicate post ID " + std::to_string(p.id));
    if (!slugs.insert(p.slug).second) throw std::runtime_error(site + ": duplicate slug " + p.slug);
    if (!authors.count(p.author)) throw std::runtime_error(site + ": unknown author of post " + std::to_string(p.id));
    p.uuid = stableUuid("posts:" + site + ":" + std::to_string(p.id));
  };

  for (const auto &h : src.at("posts")) {
    Post p;
    p.site = site;
    p.id = h.at("ID").get<int64_t>();
    p.type = h.at("post_type").get<std::string>();
    p.slug = h.at("post_name").get<std::string>();
    p.title = h.at("post_title").get<std::string>();
    p.date = h.at("post_date").get<std::string>();
    p.modified = h.at("post_modified").get<std::string>();
    p.author = h.at("post_author").get<int64_t>();
    p.thumbnail = h.value("thumbnail_url", "");
    p.hasPdf = h.value("has_pdf", 0);
    p.link = origin + p.slug + "/";
    p.content = joinLines(h.at("content"));
    // An explicit post_estimated overrides the computed reading time.
    p.estimated = h.contains("post_estimated") ? h.at("post_estimated").get<int64_t>() : readingMinutes(p.content);
    for (const auto &c : h.at("categories")) p.categories.push_back(c.get<std::string>());
    remember(p);
    data.posts.push_back(std::move(p));
  }

  const json &g = src.at("generate");
  const int count = g.at("count").get<int>();
  const int64_t firstId = g.at("first_id").get<int64_t>(), step = g.at("id_step").get<int64_t>();
  const sys_days from = parseDay(g.at("from").get<std::string>()), to = parseDay(g.at("to").get<std::string>());
  const sys_days newest = parseDay(kNewestAllowed);
  std::vector<std::string> types;
  for (const auto &t : g.at("types")) types.push_back(t.get<std::string>());
  const json &heads = fr.at("title_heads");
  const json &tails = fr.at("title_tails");
  // The number of days between from and to; each generated post's date is a share of it.
  const int span = int((to - from).count());

  // One generator per site, seeded from the site name. The same draws continue into composeBody,
  // so the bodies also depend on how many draws the first loop took.
  Rng r(fnv1a("site:" + site));
  std::vector<Post> generated;
  for (int i = 0; i < count; ++i) {
    Post p;
    p.site = site;
    p.id = firstId + step * i;
    // Evenly spread dates keep later IDs newer, as on a real site.
    const sys_days day = from + days{count > 1 ? span * i / (count - 1) : 0};
    // The local time falls between 06:00:00 and 21:59:59 of that day.
    p.date = isoLocal(day, 6 * 3600 + r.below(16 * 3600));
    // One post in three gets a change date up to 39 days later, capped at kNewestAllowed. A
    // zero-day change reuses the post time without drawing another time.
    const sys_days changed = std::min(day + days{r.below(3) == 0 ? r.below(40) : 0}, newest);
    p.modified = changed == day ? p.date : isoLocal(changed, 6 * 3600 + r.below(16 * 3600));
    p.type = types[i % types.size()];
    const json &head = heads.at(r.below(int(heads.size())));
    const json &tail = tails.at(r.below(int(tails.size())));
    p.title = head.at("bn").get<std::string>() + " " + tail.at("bn").get<std::string>();
    std::string slug = head.at("slug").get<std::string>() + "-" + tail.at("slug").get<std::string>();
    // slugs holds only hand-written slugs at this point, because generated posts are remembered in
    // the second loop, so generated ones are checked separately. If "a-b" is taken, it tries
    // "a-b-2", then "a-b-3", and so on.
    for (int n = 2; slugs.count(slug) || std::any_of(generated.begin(), generated.end(),
                                                      [&](const Post &q) { return q.slug == slug; });
         ++n)
      slug = head.at("slug").get<std::string>() + "-" + tail.at("slug").get<std::string>() + "-" + std::to_string(n);
    p.slug = slug;
    p.link = origin + p.slug + "/";
    p.author = authorList[r.below(int(authorList.size()))];
    // Only brenmoss marks posts as having a PDF: generated posts 0, 3, 6 and so on.
    p.hasPdf = (site == "brenmoss" && i % 3 == 0) ? 1 : 0;
    p.categories.push_back(catSlugs[r.below(int(catSlugs.size()))]);
    // One post in four draws a second category, which is kept only if it differs from the first.
    if (r.below(4) == 0) {
      const std::string second = catSlugs[r.below(int(catSlugs.size()))];
      if (second != p.categories.front()) p.categories.push_back(second);
    }
    generated.push_back(std::move(p));
  }
  const json &images = fr.at("image_names");
  // Bodies are built in a second pass so that the first post can link forward to the second; every
  // later post links to the one before it.
  for (int i = 0; i < count; ++i) {
    Post &p = generated[i];
    const Post *linked = i > 0 ? &generated[i - 1] : (count > 1 ? &generated[1] : nullptr);
    p.content = composeBody(p, i, fr, r, linked);
    p.estimated = readingMinutes(p.content);
    // Indices 4, 10, 16 and so on get no thumbnail. Other thumbnail images are chosen by index,
    // not by draw.
    p.thumbnail = i % 6 == 4 ? "" : imageUrl(p, images.at(i % images.size()).get<std::string>(), "-thumb");
    remember(p);
    data.posts.push_back(std::move(p));
  }
  std::sort(data.posts.begin(), data.posts.end(), [](const Post &a, const Post &b) { return a.id < b.id; });
}

// ---- sqlite ----------------------------------------------------------------

struct Db {
  // Owns the connection for the object's lifetime and closes it in the destructor.
  sqlite3 *db = nullptr;
  explicit Db(const std::string &path) {
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
      throw std::runtime_error("cannot open " + path);
    // search_fold is needed by the posts_search fill at the end of build(). Registering it at open
    // time makes a failure stop the build before any work is done.
    if (SearchFold::registerFunction(db) != SQLITE_OK) throw std::runtime_error("cannot add search_fold to " + path);
  }
  ~Db() { sqlite3_close(db); }
  void exec(const std::string &sql) {
    char *err = nullptr;
    // The SQLite error text is freed before throwing, and the message carries the failing
    // statement.
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
      const std::string msg = err ? err : "?";
      sqlite3_free(err);
      throw std::runtime_error(msg + " in: " + sql);
    }
  }
  // Builds "INSERT INTO "t" ("a", "b") VALUES (?, ?)" from the row's names in order, then binds
  // values by position starting at 1. Names are quoted so that keywords such as desc work.
  void insert(const std::string &table, const Row &row) {
    std::string cols, marks;
    for (const auto &[name, value] : row) {
      cols += (cols.empty() ? "\"" : ", \"") + name + "\"";
      marks += marks.empty() ? "?" : ", ?";
    }
    const std::string sql = "INSERT INTO \"" + table + "\" (" + cols + ") VALUES (" + marks + ")";
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string(sqlite3_errmsg(db)) + " in: " + sql);
    int i = 1;
    for (const auto &[name, value] : row) {
      if (const auto *n = std::get_if<int64_t>(&value)) sqlite3_bind_int64(st, i, *n);
      else if (const auto *s = std::get_if<std::string>(&value))
        sqlite3_bind_text(st, i, s->data(), int(s->size()), SQLITE_TRANSIENT);
      else sqlite3_bind_null(st, i);
      ++i;
    }
    const int rc = sqlite3_step(st);
    // The statement is finalized before any throw, so a failed insert does not leave it open.
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) throw std::runtime_error(std::string(sqlite3_errmsg(db)) + " in: " + sql);
  }
};

// Post, user and category tables are FTS5 tables, so every column is text-indexed with the
// Bengali-aware tokenizer. The media tables are plain typed tables, and "desc" is quoted because
// DESC is an SQL keyword.
void createSchema(Db &db) {
  db.exec("CREATE VIRTUAL TABLE posts USING fts5(ID, site, post_date, post_title, post_modified, post_type, "
          "post_author, post_estimated, thumbnail_url, original_content_link, post_content, post_name, has_pdf, "
          "uuid, " + kTokenize + ")");
  db.exec("CREATE VIRTUAL TABLE users USING fts5(ID, site, display_name, user_nicename, uuid, " + kTokenize + ")");
  db.exec("CREATE VIRTUAL TABLE categories USING fts5(ID, site, slug, name, post_ids_json, uuid, " + kTokenize + ")");
  db.exec("CREATE TABLE media_authors (id INTEGER PRIMARY KEY, name TEXT, source_url TEXT, thumbnail_url TEXT, "
          "created_at TEXT, updated_at TEXT, deleted_at TEXT)");
  db.exec("CREATE TABLE media_albums (id INTEGER PRIMARY KEY, title TEXT, english TEXT, \"desc\" TEXT, "
          "thumbnail_url TEXT, r2_base_url TEXT, album_type TEXT, language TEXT, author_id INTEGER, status TEXT, "
          "created_at TEXT, updated_at TEXT, deleted_at TEXT)");
  db.exec("CREATE TABLE media_contents (id INTEGER PRIMARY KEY, title TEXT, english TEXT, \"desc\" TEXT, "
          "content_type TEXT, album_id INTEGER, thumbnail_url TEXT, stream_url TEXT, site TEXT, post_id INTEGER, "
          "post_type TEXT, file_extension TEXT, duration INTEGER, size INTEGER, sha TEXT, status TEXT, "
          "created_at TEXT, updated_at TEXT, deleted_at TEXT)");
  db.exec("CREATE TABLE api72x_properties (name TEXT PRIMARY KEY, value TEXT)");
}

// The column list sets order and presence: missing keys become NULL and extra keys are ignored.
// Time columns holding strings are normalized to UTC "Z" form, while a null time goes through
// fromJson as NULL.
Row mediaRow(const json &src, const std::vector<std::string> &columns) {
  Row row;
  for (const auto &c : columns) {
    const bool isTime = c == "created_at" || c == "updated_at" || c == "deleted_at";
    if (isTime && src.contains(c) && src.at(c).is_string())
      row.emplace_back(c, Value{toUtcZ(src.at(c).get<std::string>())});
    else
      row.emplace_back(c, src.contains(c) ? fromJson(src.at(c)) : Value{nullptr});
  }
  return row;
}

void build(const fs::path &dir, const fs::path &out) {
  const Fragments fr{readJson(dir / "fragments.json")};
  std::map<std::string, SiteData> sites;
  // Users and categories are grouped by their site field. operator[] creates an entry for every
  // site seen.
  for (const auto &u : readJson(dir / "users.json")) sites[u.at("site").get<std::string>()].users.push_back(u);
  for (const auto &c : readJson(dir / "categories.json"))
    sites[c.at("site").get<std::string>()].categories.push_back(c);
  for (const auto &[key, data] : sites)
    if (std::find(kSites.begin(), kSites.end(), key) == kSites.end()) throw std::runtime_error("unknown site " + key);
  for (const auto &site : kSites) {
    // Every site in kSites must have a posts file. readJson throws if the file is missing, and a
    // site with no users or categories fails in buildSitePosts.
    const json src = readJson(dir / "posts" / (site + ".json"));
    if (src.at("site").get<std::string>() != site) throw std::runtime_error("posts/" + site + ".json names another site");
    buildSitePosts(site, src, fr, sites[site]);
  }

  const fs::path tmp = out.string() + ".tmp";
  // Writing to a fresh temporary file means a stale or half-built database is never reused. The
  // CREATE statements would fail against existing tables.
  fs::remove(tmp);
  {
    Db db(tmp.string());
    // Journaling is off and everything runs in one transaction. This is acceptable because a
    // failed build leaves only the temporary file, never the output.
    db.exec("PRAGMA journal_mode=OFF");
    db.exec("BEGIN");
    createSchema(db);
    for (const auto &site : kSites) {
      const SiteData &data = sites[site];
      for (const auto &u : data.users) {
        const int64_t id = u.at("ID").get<int64_t>();
        db.insert("users", {{"ID", id}, {"site", site}, {"display_name", u.at("display_name").get<std::string>()},
                            {"user_nicename", u.at("user_nicename").get<std::string>()},
                            {"uuid", stableUuid("users:" + site + ":" + std::to_string(id))}});
      }
      for (const auto &c : data.categories) {
        const std::string slug = c.at("slug").get<std::string>();
        // Posts are already sorted by ID, so each category's post_ids_json lists IDs in ascending
        // order.
        json ids = json::array();
        for (const auto &p : data.posts)
          if (std::find(p.categories.begin(), p.categories.end(), slug) != p.categories.end()) ids.push_back(p.id);
        db.insert("categories", {{"ID", c.at("ID").get<int64_t>()}, {"site", site}, {"slug", slug},
                                 {"name", c.at("name").get<std::string>()}, {"post_ids_json", ids.dump()},
                                 {"uuid", stableUuid("categories:" + site + ":" + slug)}});
      }
      for (const auto &p : data.posts) {
        // Post categories are checked against the site's category slugs at insert time, when both
        // sets are final.
        for (const auto &slug : p.categories)
          if (std::none_of(data.categories.begin(), data.categories.end(),
                           [&](const json &c) { return c.at("slug") == slug; }))
            throw std::runtime_error(site + ": post " + std::to_string(p.id) + " names unknown category " + slug);
        db.insert("posts", {{"ID", p.id}, {"site", site}, {"post_date", toUtcZ(p.date)}, {"post_title", p.title},
                            {"post_modified", toUtcZ(p.modified)}, {"post_type", p.type}, {"post_author", p.author},
                            {"post_estimated", p.estimated}, {"thumbnail_url", p.thumbnail},
                            {"original_content_link", p.link}, {"post_content", p.content}, {"post_name", p.slug},
                            {"has_pdf", p.hasPdf}, {"uuid", p.uuid}});
      }
    }

    for (const auto &a : readJson(dir / "media_authors.json"))
      db.insert("media_authors",
                mediaRow(a, {"id", "name", "source_url", "thumbnail_url", "created_at", "updated_at", "deleted_at"}));
    // Album IDs are collected so that each media content can be checked against an existing album.
    std::set<int64_t> albums;
    for (const auto &a : readJson(dir / "media_albums.json")) {
      albums.insert(a.at("id").get<int64_t>());
      db.insert("media_albums", mediaRow(a, {"id", "title", "english", "desc", "thumbnail_url", "r2_base_url",
                                             "album_type", "language", "author_id", "status", "created_at",
                                             "updated_at", "deleted_at"}));
    }
    // Taken by value so that a missing sha can be added without touching the parsed source.
    for (json c : readJson(dir / "media_contents.json")) {
      if (!albums.count(c.at("album_id").get<int64_t>()))
        throw std::runtime_error("media content " + c.at("id").dump() + " names a missing album");
      if (!c.contains("sha")) {
        // A missing sha is derived from stream_url as 64 hex digits from four draws, so the same
        // URL always gets the same value.
        Rng r(fnv1a("sha:" + c.at("stream_url").get<std::string>()));
        c["sha"] = hex(r.next(), 16) + hex(r.next(), 16) + hex(r.next(), 16) + hex(r.next(), 16);
      }
      db.insert("media_contents", mediaRow(c, {"id", "title", "english", "desc", "content_type", "album_id",
                                               "thumbnail_url", "stream_url", "site", "post_id", "post_type",
                                               "file_extension", "duration", "size", "sha", "status",
                                               "created_at", "updated_at", "deleted_at"}));
    }
    db.insert("api72x_properties", {{"name", std::string("table_type")}, {"value", std::string("fts5")}});
    // The substring index of the plain-text search, complete, in the layout
    // the app keeps up (src/store/helper/search_index.cpp); older builds
    // ignore the extra table.
    db.exec("CREATE VIRTUAL TABLE posts_search USING fts5(title_canonical, content_canonical, name_canonical, "
            "tokenize='trigram case_sensitive 1')");
    // The SELECT keeps posts' rowids, so each search row matches its post row. brenmoss posts get
    // NULL in every search column.
    db.exec("INSERT INTO main.posts_search (rowid, title_canonical, content_canonical, name_canonical) "
            "SELECT rowid, CASE WHEN site = 'brenmoss' THEN NULL ELSE search_fold(post_title) END, "
            "CASE WHEN site = 'brenmoss' THEN NULL ELSE search_fold(post_content) END, "
            "CASE WHEN site = 'brenmoss' THEN NULL ELSE search_fold(post_name) END FROM main.posts ORDER BY rowid");
    db.exec("COMMIT");
    // VACUUM cannot run inside a transaction, so it follows COMMIT and compacts the finished file.
    db.exec("VACUUM");
  }
  // The Db scope above has already closed the connection, so the output is replaced only by a
  // complete, closed file.
  fs::rename(tmp, out);
}

} // namespace

// Exit code 2 means wrong usage, 1 means any build error (reported with its message) and 0 means
// the database was written.
int main(int argc, char **argv) {
  if (argc != 3) {
    std::cerr << "usage: content_db_builder <content-dir> <output.db>\n";
    return 2;
  }
  try {
    const fs::path out = argv[2];
    // Missing output directories are created, so a fresh build tree needs no setup step.
    if (out.has_parent_path()) fs::create_directories(out.parent_path());
    build(argv[1], out);
  } catch (const std::exception &e) {
    std::cerr << "content_db_builder: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
