/*
 * Runs one local HTTP server per Role: a content API, media storage, a Quran archive and the
 * download mirrors. Each server answers from fixed sample audio, pictures generated from a name,
 * and an in-memory change feed that tests fill through the add*Change methods, loadChanges or
 * seedDemo. Every request first passes a pre-routing hook. The hook logs the request and may
 * answer it with an injected Fault before any route runs. m_mutex guards everything the listener
 * threads and the controlling thread share: the log, the faults, the feed, the prepare counters,
 * the zip cache and prepareRounds. start() must succeed before the URLs in baseUrls() answer, and
 * stop() joins every listener.
 */
#include "dev_server.h"

#include "site_database.h"

#include <httplib.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QTimeZone>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <set>

namespace devserver {

namespace {

// Built once on first use and never changed, so isSite can search it from any listener thread
// without the lock.
const std::vector<std::string> &siteKeys() {
  static const std::vector<std::string> keys = {"velisto", "brenmoss", "quorvaldenspire", "pelun",
                                                "ulvo",    "qz",       "tolk"};
  return keys;
}
bool isSite(const std::string &key) {
  return std::find(siteKeys().begin(), siteKeys().end(), key) != siteKeys().end();
}
// The one site key whose posts and database are cut by year: feed drops its posts outside the
// asked years, and get_database demands a year list for it.
constexpr const char *kMagazine = "brenmoss";

// The smallest valid PNG (1x1, transparent): album art stand-in.
const unsigned char kPng[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
                              0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
                              0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0A, 0x49, 0x44, 0x41, 0x54, 0x78,
                              0x9C, 0x63, 0x00, 0x01, 0x00, 0x00, 0x05, 0x00, 0x01, 0x0D, 0x0A, 0x2D, 0xB4, 0x00,
                              0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// PNG pieces: chunks carry a CRC-32, the pixels a zlib stream of stored
// (uncompressed) deflate blocks, so no compression library is needed.
uint32_t crc32Of(const std::string &bytes) {
  // The usual reflected CRC-32 table for polynomial 0xEDB88320, built once by the immediately
  // called lambda.
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  // The register starts all ones and is inverted at the end, as PNG chunk CRCs require; one table
  // lookup consumes each byte.
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// Writes the most significant byte first, so 13 becomes the bytes 00 00 00 0D, the order PNG and
// zlib use.
void putBig32(std::string &out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(char((v >> shift) & 0xFF));
}

// Writes the PNG chunk layout: the length of the data alone, then the four type bytes and the
// data, then a CRC over the type and the data but not the length.
void putChunk(std::string &out, const char *type, const std::string &data) {
  putBig32(out, uint32_t(data.size()));
  const std::string typed = std::string(type, 4) + data;
  out += typed;
  putBig32(out, crc32Of(typed));
}

// Wraps the bytes in a two-byte zlib header, deflate blocks of at most 65535 bytes each, and an
// Adler-32 trailer.
std::string zlibStored(const std::string &raw) {
  std::string out("\x78\x01", 2);
  size_t at = 0;
  // A do-while, so empty input still yields one final block of length 0, which a zlib stream
  // needs.
  do {
    // For the 320 x 200 picture, raw holds 192200 bytes, so the blocks are 65535, 65535 and a
    // final 61130.
    const size_t n = std::min<size_t>(65535, raw.size() - at);
    const bool last = at + n == raw.size();
    // The first header byte sets only BFINAL (bit 0), with block type 00, which means stored and
    // uncompressed.
    out.push_back(char(last ? 1 : 0));
    out.push_back(char(n & 0xFF));
    out.push_back(char(n >> 8));
    // NLEN is the one's complement of LEN, written low byte first like LEN; a decoder rejects the
    // block if the two disagree.
    out.push_back(char(~n & 0xFF));
    out.push_back(char((~n >> 8) & 0xFF));
    out.append(raw, at, n);
    at += n;
  } while (at < raw.size());
  // Adler-32: a starts at 1 and b at 0, both mod 65521, and b goes in the high half. Empty input
  // gives 1.
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  putBig32(out, (b << 16) | a);
  return out;
}

// An RGB picture of 320 x 200: a diagonal two-colour gradient with soft
// stripes, its hues taken from the name, so each post and album has its own.
std::string generatedPng(const std::string &name) {
  constexpr int kWidth = 320, kHeight = 200;
  // 32-bit FNV-1a over the name, so the same name always gives the same colours and stripe offset.
  uint32_t hash = 2166136261u;
  for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
  // hueColour keeps each channel at `light` except near its own hue angle, where it dims it by up
  // to 55%. For hue 0 and light 0.95: red k=5 clamps to 0, giving 242; green and blue reach the
  // full 0.55 dip, giving 109 each.
  const auto hueColour = [](double hue, double light, unsigned char rgb[3]) {
    // A hue wheel at fixed saturation.
    for (int i = 0; i < 3; ++i) {
      const double k = std::fmod(hue / 60.0 + (i == 0 ? 5 : i == 1 ? 3 : 1), 6.0);
      const double v = light - light * 0.55 * std::max(0.0, std::min({k, 4 - k, 1.0}));
      rgb[i] = static_cast<unsigned char>(std::clamp(v, 0.0, 1.0) * 255);
    }
  };
  unsigned char from[3], to[3];
  hueColour(double(hash % 360), 0.95, from);
  // The second hue comes from other bits of the hash (hash / 360) and is shifted 120 degrees, so
  // the two ends of the gradient seldom share a hue.
  hueColour(double((hash / 360 + 120) % 360), 0.75, to);
  std::string raw;
  // Each row is one filter byte plus 3 bytes per pixel: 200 * 961 = 192200.
  raw.reserve(size_t(kHeight) * (1 + kWidth * 3));
  for (int y = 0; y < kHeight; ++y) {
    // PNG rows each begin with a filter-type byte, and 0 means the row bytes follow unchanged.
    raw.push_back('\0'); // no filter
    for (int x = 0; x < kWidth; ++x) {
      // t runs from 0 at the top-left corner to about 0.996 at the bottom-right, mixing `from`
      // into `to` along the diagonal.
      const double t = (double(x) / kWidth + double(y) / kHeight) / 2;
      // Bands 24 pixels wide along x + y alternate between full and 92% brightness, shifted by
      // hash % 40 so stripes differ per name.
      const double stripe = ((x + y + int(hash % 40)) / 24) % 2 ? 0.92 : 1.0;
      for (int i = 0; i < 3; ++i) raw.push_back(char(int((from[i] + (to[i] - from[i]) * t) * stripe)));
    }
  }
  // The fixed eight-byte PNG signature must come before the first chunk.
  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  putBig32(header, kWidth);
  putBig32(header, kHeight);
  header += std::string("\x08\x02\x00\x00\x00", 5); // 8-bit RGB
  putChunk(png, "IHDR", header);
  putChunk(png, "IDAT", zlibStored(raw));
  putChunk(png, "IEND", std::string());
  return png;
}

thread_local long tl_serial = 0; // the log entry of the request this thread serves

// Empty or non-ISO text gives nullopt, and callers treat that as "no time" rather than as an
// error.
std::optional<QDateTime> parseTime(const std::string &text) {
  if (text.empty()) return std::nullopt;
  const QDateTime t = QDateTime::fromString(QString::fromStdString(text), Qt::ISODateWithMs);
  if (!t.isValid()) return std::nullopt;
  return t;
}

// UTC with milliseconds, the format parseTime reads back.
std::string nowIso() {
  return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
}

// Empty items are dropped: "a,,b," gives ["a","b"], and "" gives an empty list. `<=` lets the last
// item after the final comma be read.
std::vector<std::string> splitList(const std::string &text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = std::min(text.find(',', start), text.size());
    const std::string item = text.substr(start, end - start);
    if (!item.empty()) out.push_back(item);
    start = end + 1;
  }
  return out;
}

// Error bodies have the shape {"errors": {name: message}}, one field per answer.
std::string errorsBody(const std::string &name, const std::string &message) {
  ojson body;
  body["errors"][name] = message;
  return body.dump();
}

// Returns void, so routes can write `return answerError(...)` to answer and leave in one
// statement.
void answerError(httplib::Response &res, int status, const std::string &name, const std::string &message) {
  res.status = status;
  res.set_content(errorsBody(name, message), "application/json; charset=utf-8");
}

// A dot before the last slash is not an extension: "/a.b/track" gives "", while "x/Song.MP3" gives
// "mp3".
std::string extensionOf(const std::string &path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext;
}

// Stable across runs and machines, so the same record keeps its uuid.
std::string uuidFor(const std::string &seed) {
  // Two 64-bit FNV-1a passes over the seed with different starting values supply 128 bits with no
  // random source.
  auto fnv = [&](uint64_t h) {
    for (unsigned char c : seed) h = (h ^ c) * 1099511628211ULL;
    return h;
  };
  const uint64_t a = fnv(1469598103934665603ULL), b = fnv(0x9E3779B97F4A7C15ULL);
  char out[37];
  // Prints 8-4-4-4-12 hex groups with the version nibble fixed to 4 and the variant nibble to 8;
  // 36 characters plus the terminator fill out[37].
  std::snprintf(out, sizeof out, "%08x-%04x-4%03x-8%03x-%012llx", unsigned(a >> 32), unsigned((a >> 16) & 0xFFFF),
                unsigned(a & 0xFFF), unsigned((b >> 48) & 0xFFF), static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFULL));
  return out;
}

// Builds a one-page PDF whose text names the post. id comes from a \d+ route match and site from
// the known key list, so neither can hold characters that would need escaping in the PDF string.
std::string pdfFor(const std::string &id, const std::string &site) {
  const std::string text = "BT /F1 18 Tf 72 720 Td (Post " + id + " of " + site + ") Tj ET";
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
      "/Resources << /Font << /F1 5 0 R >> >> >>",
      "<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  // Each object's byte offset is recorded just before it is written, and the xref table needs
  // these offsets.
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  // Entry 0 is the required free-list head. Each following line is exactly 20 bytes, a 10-digit
  // offset then generation 0 and "n", which fits the 24-byte buffer.
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char line[24];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// The field that identifies a record of each kind; addChange uses it to find an earlier copy, and
// loadChanges to reject rows without one.
std::string keyColumn(const std::string &kind) {
  if (kind == "posts" || kind == "post_authors") return "ID";
  if (kind == "post_categories") return "slug";
  return "id";
}

// Kinds that the feed groups by site; every other kind is one flat array.
bool isSiteKind(const std::string &kind) {
  return kind == "posts" || kind == "post_authors" || kind == "post_categories";
}

#ifndef VELISTO_DEV_SERVER_AUDIO_DIR
// Build-time default paths, empty when the build does not set them; the constructor uses them only
// for options left empty.
#define VELISTO_DEV_SERVER_AUDIO_DIR ""
#endif
#ifndef VELISTO_DEV_SERVER_CONTENT_DB
#define VELISTO_DEV_SERVER_CONTENT_DB ""
#endif

} // namespace

// Any index is clamped into the mirror range, so a negative index maps to the first mirror and a
// too-large one to the last.
Role mirrorRole(int index) { return Role(int(Role::Mirror1) + std::clamp(index, 0, kMirrorCount - 1)); }

const char *roleName(Role role) {
  switch (role) {
  case Role::Content: return "content";
  case Role::Media: return "media";
  case Role::Quran: return "quran";
  case Role::Mirror1: return "mirror1";
  case Role::Mirror2: return "mirror2";
  case Role::Mirror3: return "mirror3";
  case Role::Mirror4: return "mirror4";
  }
  return "?";
}

const char *mediaTableName(MediaTable table) {
  switch (table) {
  case MediaTable::Contents: return "media_contents";
  case MediaTable::Albums: return "media_albums";
  case MediaTable::Authors: return "media_authors";
  }
  return "?";
}

// Respond faults answer every matching path with the given status, type and body.
Fault Fault::respond(std::string pathPrefix, int status, std::string contentType, std::string body) {
  Fault f;
  f.kind = Kind::Respond;
  f.pathPrefix = std::move(pathPrefix);
  f.status = status;
  f.contentType = std::move(contentType);
  f.body = std::move(body);
  return f;
}

// Hang faults hold the request until stop() or hangLimitSeconds, then answer 504.
Fault Fault::hang(std::string pathPrefix) {
  Fault f;
  f.kind = Kind::Hang;
  f.pathPrefix = std::move(pathPrefix);
  return f;
}

DevServer::DevServer(DevServerOptions options) : m_options(std::move(options)) {
  if (m_options.contentDbPath.empty()) m_options.contentDbPath = VELISTO_DEV_SERVER_CONTENT_DB;
  if (m_options.audioDir.empty()) m_options.audioDir = VELISTO_DEV_SERVER_AUDIO_DIR;
}

DevServer::~DevServer() { stop(); }

// Returns true at once if already running. Any failure calls stop(), which stops and joins the
// listeners this call already started, and sets *error when given.
bool DevServer::start(std::string *error) {
  auto fail = [&](const std::string &message) {
    if (error) *error = message;
    stop();
    return false;
  };
  if (isRunning()) return true;
  if (!QFile::exists(QString::fromStdString(m_options.contentDbPath)))
    return fail("content database not found: " + m_options.contentDbPath);
  // All three samples must exist and be non-empty; m_audio is filled only here, and routes later
  // read it without locking.
  for (const char *ext : {"mp3", "opus", "wav"}) {
    QFile file(QString::fromStdString(m_options.audioDir + "/sample." + ext));
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
      return fail("sample audio not found: " + file.fileName().toStdString());
    const QByteArray bytes = file.readAll();
    m_audio[ext] = std::string(bytes.constData(), size_t(bytes.size()));
  }
  {
    // A previous stop() left m_stopping true, which would end hang waits at once, so it is cleared
    // before any listener starts.
    std::lock_guard lock(m_mutex);
    m_stopping = false;
  }
  for (int i = 0; i < kRoleCount; ++i) {
    const Role role = Role(i);
    auto server = std::make_unique<httplib::Server>();
    // Runs before routing on every request. It logs the request, gives it a serial that tl_serial
    // keeps for the route, and answers with a matching fault or lets the route run.
    server->set_pre_routing_handler([this, role](const httplib::Request &req, httplib::Response &res) {
      RequestRecord record;
      record.role = role;
      record.method = req.method;
      record.path = req.path;
      record.params.insert(req.params.begin(), req.params.end());
      record.hasAuthorization = req.has_header("Authorization");
      record.authorization = req.get_header_value("Authorization");
      record.range = req.get_header_value("Range");
      record.acceptEncoding = req.get_header_value("Accept-Encoding");
      std::optional<Fault> fault;
      {
        std::lock_guard lock(m_mutex);
        record.serial = ++m_serial;
        tl_serial = record.serial;
        m_requests.push_back(record);
        // Faults are tried in the order added, and the first whose prefix starts the path wins; an
        // empty prefix matches every path.
        for (const Fault &f : m_faults[size_t(role)]) {
          if (req.path.rfind(f.pathPrefix, 0) == 0) {
            fault = f;
            break;
          }
        }
      }
      if (m_options.printRequests)
        std::printf("[dev_server] %s %s %s\n", roleName(role), req.method.c_str(), req.path.c_str());
      // Unhandled lets cpp-httplib go on to the route set up below.
      if (!fault) return httplib::Server::HandlerResponse::Unhandled;
      if (fault->kind == Fault::Kind::Hang) {
        // The wait ends early only when stop() sets m_stopping and notifies. Either way the client
        // gets 504, so a stopping server does not leave hung clients.
        std::unique_lock lock(m_mutex);
        m_stopCv.wait_for(lock, std::chrono::seconds(m_options.hangLimitSeconds), [this] { return m_stopping; });
        res.status = 504;
        res.set_content("gateway time-out", "text/plain");
      } else {
        res.status = fault->status;
        res.set_content(fault->body, fault->contentType.c_str());
      }
      return httplib::Server::HandlerResponse::Handled;
    });
    switch (role) {
    case Role::Content: setupContent(*server); break;
    case Role::Media: setupMedia(*server); break;
    case Role::Quran: setupQuran(*server); break;
    default: setupMirror(*server, i - int(Role::Mirror1)); break;
    }
    // Port 0 binds any free port, and the one chosen is recorded so baseUrls reports it.
    const int wanted = m_options.ports[size_t(i)];
    int port = wanted;
    if (wanted == 0) {
      port = server->bind_to_any_port(m_options.host);
      if (port <= 0) return fail(std::string("cannot bind ") + roleName(role));
    } else if (!server->bind_to_port(m_options.host, wanted)) {
      return fail(std::string("cannot bind ") + roleName(role) + " to port " + std::to_string(wanted));
    }
    m_ports[size_t(i)] = port;
    // The thread keeps a raw pointer while m_servers owns the server; stop() joins the thread
    // before reset, so the pointer outlives its use.
    httplib::Server *raw = server.get();
    m_servers[size_t(i)] = std::move(server);
    m_threads[size_t(i)] = std::thread([raw] { raw->listen_after_bind(); });
  }
  // cpp-httplib 0.11 has no readiness wait: poll.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Each listener is polled every 2 ms, with one 10-second deadline shared by all of them.
  for (auto &server : m_servers) {
    while (!server->is_running()) {
      if (std::chrono::steady_clock::now() > deadline) return fail("listeners did not start");
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  std::lock_guard lock(m_mutex);
  m_running = true;
  return true;
}

// Safe to call when nothing runs, so the destructor and start()'s failure path both use it.
void DevServer::stop() {
  {
    std::lock_guard lock(m_mutex);
    // Set under the lock before notify_all, so a hanging handler's wait predicate sees it and does
    // not miss the wakeup.
    m_stopping = true;
    m_running = false;
  }
  m_stopCv.notify_all();
  for (auto &server : m_servers)
    if (server) server->stop();
  for (auto &thread : m_threads)
    if (thread.joinable()) thread.join();
  // Servers are destroyed only after their listen threads have returned.
  for (auto &server : m_servers) server.reset();
}

bool DevServer::isRunning() const {
  std::lock_guard lock(m_mutex);
  return m_running;
}

// Before start, the fixed port asked for (0 when it will be picked).
int DevServer::port(Role role) const {
  // Once bound, the real port; before start, the requested one.
  const int bound = m_ports[size_t(role)];
  return bound ? bound : m_options.ports[size_t(role)];
}

// The content, media and Quran bases end in '/', so paths are appended directly; mirror origins
// have no trailing slash.
BaseUrls DevServer::baseUrls() const {
  auto origin = [&](Role role) { return "http://" + m_options.host + ":" + std::to_string(port(role)); };
  BaseUrls urls;
  urls.contentApi = origin(Role::Content) + "/";
  urls.mediaStorage = origin(Role::Media) + "/";
  urls.quranArchive = origin(Role::Quran) + "/";
  for (int i = 0; i < kMirrorCount; ++i) urls.mirrors[size_t(i)] = origin(mirrorRole(i));
  return urls;
}

// Preference keys and values that point an application at these servers. The thumbnail host is the
// media origin, whose /vi/ route answers the stills.
ojson DevServer::preferences() const {
  const BaseUrls urls = baseUrls();
  ojson mirrors = ojson::array();
  for (const auto &m : urls.mirrors) mirrors.push_back(m);
  ojson prefs = ojson::object();
  prefs["content_api_base_url"] = urls.contentApi;
  prefs["media_storage_base_url"] = urls.mediaStorage;
  prefs["quran_archive_base_url"] = urls.quranArchive;
  prefs["download_mirror_urls"] = mirrors.dump(); // the preference holds the array as JSON text
  prefs["download_mirror_token"] = m_options.mirrorToken;
  prefs["playlist_service_url"] = playlistServiceUrl();
  prefs["video_service_thumbnail_host"] = "http://" + m_options.host + ":" + std::to_string(port(Role::Media));
  return prefs;
}

const char *DevServer::demoPlaylistId() { return "PLvelistoDemo01"; }

// Kept within 0..50; demoPlaylist reads it under the same lock.
void DevServer::setDemoPlaylistVideos(int count) {
  std::lock_guard lock(m_mutex);
  m_demoPlaylistVideos = std::clamp(count, 0, 50);
}

std::string DevServer::playlistServiceUrl() const {
  return "http://" + m_options.host + ":" + std::to_string(port(Role::Media)) + "/yt";
}

// Entries are vdDemo00001 upward, with duration 10 + n. Titles number each entry by mapping its
// decimal digits through kDigits, so 12 becomes kDigits[1] followed by kDigits[2].
ojson DevServer::demoPlaylist() const {
  int count;
  {
    std::lock_guard lock(m_mutex);
    count = m_demoPlaylistVideos;
  }
  const std::string stills = "http://" + m_options.host + ":" + std::to_string(port(Role::Media)) + "/vi/";
  // The shape of "yt-dlp --flat-playlist -J": the playlist and flat entries.
  ojson entries = ojson::array();
  static const char *kDigits[] = {"০", "১", "২", "৩", "৪", "৫", "৬", "৭", "৮", "৯"};
  for (int n = 1; n <= count; ++n) {
    char id[16];
    std::snprintf(id, sizeof id, "vdDemo%05d", n);
    std::string number;
    for (char c : std::to_string(n)) number += kDigits[c - '0'];
    entries.push_back({{"_type", "url"},
                       {"id", id},
                       {"title", "ডেমো পর্ব " + number},
                       {"uploader", "Velisto Demo"},
                       {"duration", 10 + n},
                       {"thumbnails", ojson::array({{{"url", stills + id + "/hqdefault.jpg"}}})}});
  }
  return {{"_type", "playlist"},
          {"id", demoPlaylistId()},
          {"title", "ভেলিস্তো ডেমো প্লেলিস্ট"},
          {"uploader", "Velisto Demo"},
          {"description", "A playlist of the local stand-in server"},
          {"entries", entries}};
}

// The extension picks which loaded sample to serve and its content type, so every path with the
// same extension gets the same bytes. The returned pointer refers into m_audio.
std::optional<DevServer::MediaFile> DevServer::mediaFile(const std::string &path) const {
  // m4a has no encoder here, so it carries the mp3 sample (players detect
  // the format from the bytes).
  static const std::map<std::string, std::pair<std::string, const char *>> types = {
      {"mp3", {"mp3", "audio/mpeg"}},
      {"m4a", {"mp3", "audio/mpeg"}},
      {"opus", {"opus", "audio/ogg"}},
      {"wav", {"wav", "audio/wav"}}};
  const auto type = types.find(extensionOf(path));
  if (type == types.end()) return std::nullopt;
  const auto bytes = m_audio.find(type->second.first);
  if (bytes == m_audio.end()) return std::nullopt;
  return MediaFile{&bytes->second, type->second.second};
}

// Only rows whose stream_url lies under this server's media/ path change. sha and size are set to
// the SHA-256 (hex) and length of the exact bytes the media route would answer, and the call
// returns false for anything else.
bool DevServer::describeServedFile(ojson &row) const {
  const std::string media = baseUrls().mediaStorage + "media/";
  const std::string stream = row.value("stream_url", std::string());
  if (stream.rfind(media, 0) != 0) return false;
  const auto served = mediaFile(stream.substr(media.size() - 1));
  if (!served) return false;
  const QByteArray digest = QCryptographicHash::hash(
      QByteArrayView(served->bytes->data(), qsizetype(served->bytes->size())), QCryptographicHash::Sha256);
  row["sha"] = digest.toHex().toStdString();
  row["size"] = static_cast<long long>(served->bytes->size());
  return true;
}

// A copy of the sample, or an empty string for an extension that was not loaded.
std::string DevServer::audioBytes(const std::string &extension) const {
  const auto it = m_audio.find(extension);
  return it == m_audio.end() ? std::string() : it->second;
}

// ---------------------------------------------------------------- change feed

void DevServer::addChange(Change change) {
  // Any earlier change with the same kind, site and key value is removed, so the new one goes to
  // the end. Rows without a key column are never matched and simply pile up.
  const std::string key = keyColumn(change.kind);
  std::lock_guard lock(m_mutex);
  // The API answers the latest state of a record once.
  std::erase_if(m_changes, [&](const Change &c) {
    return c.kind == change.kind && c.site == change.site && c.row.contains(key) && change.row.contains(key) &&
           c.row[key] == change.row[key];
  });
  m_changes.push_back(std::move(change));
}

// A missing post_modified leaves changedAt empty. feed cannot parse that time, so it sends such a
// post whatever updated_at asks.
void DevServer::addPostChange(const std::string &site, ojson post) {
  const std::string changed = post.value("post_modified", std::string());
  addChange({"posts", site, std::move(post), changed});
}

// post_modified is moved to the deletion time too, so clients that ask since their last sync still
// see the deletion.
void DevServer::addPostDeletion(const std::string &site, ojson post, const std::string &deletedAt) {
  post["deleted_at"] = deletedAt;
  post["post_modified"] = deletedAt;
  addChange({"posts", site, std::move(post), deletedAt});
}

// An empty changedAt stamps the change with the current time.
void DevServer::addAuthorChange(const std::string &site, ojson author, const std::string &changedAt) {
  addChange({"post_authors", site, std::move(author), changedAt.empty() ? nowIso() : changedAt});
}

void DevServer::addCategoryChange(const std::string &site, ojson category, const std::string &changedAt) {
  addChange({"post_categories", site, std::move(category), changedAt.empty() ? nowIso() : changedAt});
}

// Media rows have no site; changedAt comes from updated_at.
void DevServer::addMediaChange(MediaTable table, ojson row) {
  const std::string changed = row.value("updated_at", std::string());
  addChange({mediaTableName(table), {}, std::move(row), changed});
}

void DevServer::addMediaDeletion(MediaTable table, ojson row, const std::string &deletedAt) {
  row["deleted_at"] = deletedAt;
  row["updated_at"] = deletedAt;
  addChange({mediaTableName(table), {}, std::move(row), deletedAt});
}

// Expects {"posts": {site: [rows]}, ..., "media_contents": [rows], ...}. Every row is checked
// before any is added, so one bad row rejects the whole document and leaves the feed unchanged.
bool DevServer::loadChanges(const std::string &feedJson, std::string *error) {
  auto fail = [&](const std::string &message) {
    if (error) *error = message;
    return false;
  };
  const ojson doc = ojson::parse(feedJson, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return fail("not a JSON object");
  std::vector<Change> changes;
  const std::string now = nowIso();
  // Authors and categories have no time field of their own and take the load time; posts must
  // carry a parseable post_modified.
  for (const char *kind : {"post_authors", "post_categories", "posts"}) {
    if (!doc.contains(kind)) continue;
    if (!doc[kind].is_object()) return fail(std::string(kind) + " is not an object");
    for (const auto &[site, rows] : doc[kind].items()) {
      if (!rows.is_array()) return fail(std::string(kind) + "." + site + " is not an array");
      for (const auto &row : rows) {
        if (!row.is_object() || !row.contains(keyColumn(kind)))
          return fail(std::string(kind) + "." + site + ": a record without " + keyColumn(kind));
        std::string changed = now;
        if (std::string(kind) == "posts") {
          if (!row.contains("post_modified") || !row["post_modified"].is_string() ||
              !parseTime(row["post_modified"].get<std::string>()))
            return fail("posts." + site + ": a record without a valid post_modified");
          changed = row["post_modified"].get<std::string>();
        }
        changes.push_back({kind, site, row, changed});
      }
    }
  }
  // Media rows need an id and a parseable updated_at, which becomes the change time.
  for (const char *kind : {"media_authors", "media_albums", "media_contents"}) {
    if (!doc.contains(kind)) continue;
    if (!doc[kind].is_array()) return fail(std::string(kind) + " is not an array");
    for (const auto &row : doc[kind]) {
      if (!row.is_object() || !row.contains("id") || !row.contains("updated_at") || !row["updated_at"].is_string() ||
          !parseTime(row["updated_at"].get<std::string>()))
        return fail(std::string(kind) + ": a record without id or a valid updated_at");
      changes.push_back({kind, {}, row, row["updated_at"].get<std::string>()});
    }
  }
  // Added in document order, so a later row with the same key replaces an earlier one from the
  // same document.
  for (auto &change : changes) addChange(std::move(change));
  return true;
}

void DevServer::clearChanges() {
  std::lock_guard lock(m_mutex);
  m_changes.clear();
}

// An invalid updated_at sets *error and returns an empty value. Otherwise the answer holds every
// change made after updated_at, or every change when it is empty.
ojson DevServer::feed(const std::vector<std::string> &sites, const std::string &updatedAt,
                      const std::vector<std::string> &years, std::string *error) const {
  std::optional<QDateTime> since;
  if (!updatedAt.empty()) {
    since = parseTime(updatedAt);
    if (!since) {
      *error = "invalid time";
      return {};
    }
  }
  // Every known requested site and every media kind gets an empty array up front, so the keys are
  // present even with nothing to send; unknown site keys get none.
  ojson out = ojson::object();
  for (const char *kind : {"posts", "post_authors", "post_categories"}) {
    out[kind] = ojson::object();
    for (const auto &site : sites)
      if (isSite(site)) out[kind][site] = ojson::array();
  }
  for (const char *kind : {"media_contents", "media_albums", "media_authors"}) out[kind] = ojson::array();

  const std::set<std::string> wanted(sites.begin(), sites.end());
  const std::set<std::string> magazineYears(years.begin(), years.end());
  std::lock_guard lock(m_mutex);
  for (const Change &change : m_changes) {
    // Only changes strictly after `since` pass; a change whose own time cannot be parsed is always
    // sent.
    if (since) {
      const auto at = parseTime(change.changedAt);
      if (at && *at <= *since) continue;
    }
    // Media kinds ignore the site filter and go to their flat array.
    if (!isSiteKind(change.kind)) {
      out[change.kind].push_back(change.row);
      continue;
    }
    if (!wanted.count(change.site) && !m_options.sendUnrequestedSites) continue;
    // Magazine posts come only for the years the device holds.
    if (change.kind == "posts" && change.site == kMagazine) {
      const std::string date = change.row.value("post_date", std::string());
      // The year is the first four characters of post_date, so "2023-05-01T10:00:00" needs "2023"
      // in the years; with no years given, no magazine post passes.
      if (!magazineYears.count(date.substr(0, 4))) continue;
    }
    out[change.kind][change.site].push_back(change.row);
  }
  return out;
}

// post_date equals postModified, and the uuid depends only on the id, so re-making a post keeps
// its uuid.
ojson DevServer::makePost(long long id, const std::string &title, const std::string &postModified,
                          const std::string &postType, long long authorId) {
  ojson post = ojson::object();
  post["ID"] = id;
  post["uuid"] = uuidFor("post-" + std::to_string(id));
  post["post_date"] = postModified;
  post["post_title"] = title;
  post["post_modified"] = postModified;
  post["post_type"] = postType;
  post["post_author"] = authorId;
  post["post_estimated"] = 3;
  post["thumbnail_url"] = "";
  post["original_content_link"] = "https://posts.velisto.example/" + std::to_string(id);
  post["post_content"] = "<p>" + title + "</p>";
  post["post_name"] = "post-" + std::to_string(id);
  post["deleted_at"] = nullptr;
  post["has_pdf"] = false;
  return post;
}

ojson DevServer::makeAuthor(long long id, const std::string &nicename, const std::string &displayName) {
  ojson author = ojson::object();
  author["ID"] = id;
  author["user_nicename"] = nicename;
  author["display_name"] = displayName;
  // The uuid seed includes the nicename, so renaming an author gives a new uuid.
  author["uuid"] = uuidFor("author-" + std::to_string(id) + "-" + nicename);
  return author;
}

ojson DevServer::makeCategory(long long id, const std::string &slug, const std::string &name,
                              const std::vector<long long> &postIds) {
  ojson category = ojson::object();
  category["ID"] = id;
  category["slug"] = slug;
  category["name"] = name;
  // post_ids_json holds the id list as JSON text, such as "[1,2]", not as an array.
  category["post_ids_json"] = ojson(postIds).dump();
  category["uuid"] = uuidFor("category-" + slug);
  return category;
}

// file_extension comes from the stream URL and defaults to "mp3". size 0 and an empty sha stay
// until describeServedFile fills them.
ojson DevServer::makeMediaContent(long long id, long long albumId, const std::string &title,
                                  const std::string &streamUrl, const std::string &updatedAt) {
  const std::string ext = extensionOf(streamUrl);
  ojson row = ojson::object();
  row["id"] = id;
  row["title"] = title;
  row["desc"] = "";
  row["content_type"] = "audio";
  row["album_id"] = albumId;
  row["thumbnail_url"] = "";
  row["stream_url"] = streamUrl;
  row["english"] = "content-" + std::to_string(id);
  row["site"] = nullptr;
  row["post_id"] = nullptr;
  row["post_type"] = nullptr;
  row["file_extension"] = ext.empty() ? "mp3" : ext;
  row["duration"] = 3;
  row["size"] = 0;
  row["sha"] = "";
  row["status"] = "published";
  row["created_at"] = updatedAt;
  row["updated_at"] = updatedAt;
  row["deleted_at"] = nullptr;
  return row;
}

ojson DevServer::makeMediaAlbum(long long id, const std::string &title, const std::string &english,
                                const std::string &updatedAt) {
  ojson row = ojson::object();
  row["id"] = id;
  row["title"] = title;
  row["desc"] = "";
  row["english"] = english;
  row["thumbnail_url"] = "";
  row["r2_base_url"] = "";
  row["album_type"] = "audio";
  row["language"] = "bn";
  row["author_id"] = 1;
  row["status"] = "published";
  row["created_at"] = updatedAt;
  row["updated_at"] = updatedAt;
  row["deleted_at"] = nullptr;
  return row;
}

ojson DevServer::makeMediaAuthor(long long id, const std::string &name, const std::string &updatedAt) {
  ojson row = ojson::object();
  row["id"] = id;
  row["name"] = name;
  row["source_url"] = "";
  row["thumbnail_url"] = "";
  row["created_at"] = updatedAt;
  row["updated_at"] = updatedAt;
  row["deleted_at"] = nullptr;
  return row;
}

// Fills the feed from the content database: three new posts, every post with a picture again, and
// every audio item and album pointed at this server. A failed query only skips its step; `error`
// is overwritten and never read.
void DevServer::seedDemo() {
  const std::string now = nowIso();
  std::string error;
  // Reads the newest post of a site so the demo posts copy a real post_type and author; no row
  // gives an empty object.
  auto firstPost = [&](const std::string &site) {
    auto rows = readRows(m_options.contentDbPath,
                         "SELECT post_type, post_author FROM posts WHERE site = ? ORDER BY post_date DESC LIMIT 1",
                         {site}, &error);
    ojson found = ojson::object();
    if (rows && !rows->empty()) found = rows->front();
    return found;
  };
  const struct {
    const char *site;
    long long id;
    const char *title;
  } posts[] = {
      {"velisto", 900001, "ডেমো সার্ভার থেকে নতুন লেখা"},
      {"velisto", 900002, "ডেমো সার্ভার থেকে আরেকটি লেখা"},
      {"pelun", 900003, "ডেমো সার্ভারের পেলুন লেখা"},
  };
  for (const auto &p : posts) {
    const ojson shape = firstPost(p.site);
    const std::string type = shape.contains("post_type") && shape["post_type"].is_string()
                                 ? shape["post_type"].get<std::string>()
                                 : std::string("post");
    long long author = 1;
    // The database may hold the author as a number or as text; anything else keeps author 1.
    if (shape.contains("post_author") && shape["post_author"].is_number_integer())
      author = shape["post_author"].get<long long>();
    else if (shape.contains("post_author") && shape["post_author"].is_string())
      author = std::atoll(shape["post_author"].get<std::string>().c_str());
    ojson post = makePost(p.id, p.title, now, type, author);
    post["thumbnail_url"] = pictureUrl("post-" + std::string(p.site) + "-" + std::to_string(p.id));
    addPostChange(p.site, std::move(post));
  }
  // The shipped posts' pictures live on hosts the demo cannot reach: the
  // posts come again, unchanged but for a picture of this server.
  const auto integer = [](const ojson &value) -> long long {
    if (value.is_number_integer()) return value.get<long long>();
    if (value.is_string()) return std::atoll(value.get<std::string>().c_str());
    return 0;
  };
  const auto text = [](const ojson &row, const char *key) {
    return row.contains(key) && row[key].is_string() ? row[key].get<std::string>() : std::string();
  };
  // Each post is rebuilt with now as post_modified, so it passes any earlier updated_at filter and
  // replaces any older copy in the feed.
  if (auto rows = readRows(m_options.contentDbPath,
                           "SELECT * FROM posts WHERE thumbnail_url <> '' ORDER BY site, post_date", {}, &error)) {
    for (const ojson &row : *rows) {
      const std::string site = text(row, "site");
      const long long id = integer(row["ID"]);
      if (!isSite(site) || id <= 0) continue;
      ojson post = makePost(id, text(row, "post_title"), now, text(row, "post_type"), integer(row["post_author"]));
      for (const char *key : {"post_date", "original_content_link", "post_content", "post_name", "uuid"})
        if (!text(row, key).empty()) post[key] = text(row, key);
      if (post.contains("post_content")) post["post_content"] = withServedPictures(post["post_content"].get<std::string>());
      post["post_estimated"] = integer(row["post_estimated"]);
      post["has_pdf"] = integer(row["has_pdf"]) != 0;
      post["thumbnail_url"] = pictureUrl("post-" + site + "-" + std::to_string(id));
      addPostChange(site, std::move(post));
    }
  }
  // The shipped audio points at the maker's storage; point it here, with the
  // checksum and size of the bytes this server answers there, which the
  // application checks a download against.
  const std::string media = baseUrls().mediaStorage;
  // Rows whose stream_url has no "/media/" part, or whose file type the media route does not serve
  // (describeServedFile false), are left out of the feed.
  if (auto rows = readRows(m_options.contentDbPath, "SELECT * FROM media_contents ORDER BY id", {}, &error)) {
    for (ojson row : *rows) {
      const std::string stream = row.value("stream_url", std::string());
      const size_t at = stream.find("/media/");
      if (at == std::string::npos) continue;
      row["stream_url"] = media + stream.substr(at + 1);
      if (row.contains("thumbnail_url") && row["thumbnail_url"].is_string() &&
          !row["thumbnail_url"].get<std::string>().empty())
        row["thumbnail_url"] = pictureUrl("album-" + std::to_string(integer(row["album_id"])));
      row["updated_at"] = now;
      if (!describeServedFile(row)) continue;
      addMediaChange(MediaTable::Contents, std::move(row));
    }
  }
  // Album covers from this server too.
  if (auto rows = readRows(m_options.contentDbPath, "SELECT * FROM media_albums ORDER BY id", {}, &error)) {
    for (ojson row : *rows) {
      // A shipped album the feed could not carry (no author) stays as shipped.
      if (!row["author_id"].is_number_integer()) continue;
      row["thumbnail_url"] = pictureUrl("album-" + std::to_string(integer(row["id"])));
      row["updated_at"] = now;
      if (!row.contains("deleted_at")) row["deleted_at"] = nullptr;
      addMediaChange(MediaTable::Albums, std::move(row));
    }
  }
  // A demo album 900 with one mp3 and one opus item, both under paths the media route answers by
  // extension.
  ojson demoAlbum = makeMediaAlbum(900, "ডেমো অ্যালবাম", "demo-album", now);
  demoAlbum["thumbnail_url"] = pictureUrl("album-900");
  addMediaChange(MediaTable::Albums, std::move(demoAlbum));
  for (auto demo : {makeMediaContent(900001, 900, "ডেমো অডিও ১", media + "media/demo-album/demo-1.mp3", now),
                    makeMediaContent(900002, 900, "ডেমো অডিও ২", media + "media/demo-album/demo-2.opus", now)}) {
    describeServedFile(demo);
    addMediaChange(MediaTable::Contents, std::move(demo));
  }
}

// ---------------------------------------------------------------- routes

void DevServer::setupContent(httplib::Server &server) {
  // sites is required; an invalid updated_at becomes a 400 on the updated_at field.
  server.Get("/v2/app/all", [this](const httplib::Request &req, httplib::Response &res) {
    if (!req.has_param("sites")) return answerError(res, 400, "sites", "sites is required");
    std::string error;
    const ojson body = feed(splitList(req.get_param_value("sites")), req.get_param_value("updated_at"),
                            splitList(req.get_param_value("brenmoss_magazine_years")), &error);
    if (!error.empty()) return answerError(res, 400, "updated_at", error);
    res.set_content(body.dump(), "application/json; charset=utf-8");
  });

  // Unknown sites get 404. For the magazine site, each year must be exactly four ASCII digits, and
  // an empty list is refused.
  server.Get("/v1/app/get_database", [this](const httplib::Request &req, httplib::Response &res) {
    const std::string site = req.get_param_value("site");
    if (!isSite(site)) return answerError(res, 404, "site", "unknown site");
    std::vector<std::string> years;
    if (site == kMagazine) {
      years = splitList(req.get_param_value("brenmoss_magazine_years"));
      if (years.empty()) return answerError(res, 400, "brenmoss_magazine_years", "no years given");
      for (const auto &y : years)
        if (y.size() != 4 || !std::all_of(y.begin(), y.end(), [](unsigned char c) { return std::isdigit(c); }))
          return answerError(res, 400, "brenmoss_magazine_years", "invalid year");
    }
    std::string entry, error;
    const auto zip = siteDatabaseZip(site, years, &entry, &error);
    if (!zip) return answerError(res, 500, "general", error);
    res.set_header("Content-Disposition", "attachment; filename=\"" + entry + ".zip\"");
    res.set_content(*zip, "application/zip");
  });

  // The site must be known; the post id is taken from the path as digits only.
  server.Get(R"(/v1/pdf/(\d+))", [](const httplib::Request &req, httplib::Response &res) {
    const std::string site = req.get_param_value("site");
    if (!isSite(site)) return answerError(res, 404, "site", "unknown site");
    res.set_content(pdfFor(req.matches[1], site), "application/pdf");
  });

  // Any matching name gets the same fixed one-pixel picture.
  server.Get(R"(/static/images/[A-Za-z0-9._-]+\.png)", [](const httplib::Request &, httplib::Response &res) {
    res.set_content(reinterpret_cast<const char *>(kPng), sizeof kPng, "image/png");
  });
}

// Built zips are cached by entry name. The lock is not held while building, so two first requests
// for the same entry may both build, and the later store replaces the earlier.
std::optional<std::string> DevServer::siteDatabaseZip(const std::string &site, const std::vector<std::string> &years,
                                                      std::string *entryName, std::string *error) {
  *entryName = siteDatabaseEntryName(site, years);
  {
    std::lock_guard lock(m_mutex);
    const auto it = m_zipCache.find(*entryName);
    if (it != m_zipCache.end()) return it->second;
  }
  auto zip = buildSiteDatabaseZip(m_options.contentDbPath, site, years, error);
  if (zip) {
    std::lock_guard lock(m_mutex);
    m_zipCache[*entryName] = *zip;
  }
  return zip;
}

// Generated again on each call; the same name always gives the same bytes.
std::string DevServer::pictureBytes(const std::string &name) { return generatedPng(name); }

// The body's pictures on the sample hosts, which the demo cannot reach,
// pointed at pictures of this server (one per file name).
std::string DevServer::withServedPictures(const std::string &html) const {
  static const std::regex source(R"re(src="https?://[A-Za-z0-9.-]+\.example/[^"]*?([A-Za-z0-9_-]+)\.[A-Za-z0-9]+")re");
  std::string out;
  auto at = html.cbegin();
  // Copies the text between matches unchanged and replaces only each whole src attribute.
  for (std::sregex_iterator it(html.cbegin(), html.cend(), source), end; it != end; ++it) {
    out.append(at, html.cbegin() + it->position());
    out += "src=\"" + pictureUrl("upload-" + (*it)[1].str()) + "\"";
    at = html.cbegin() + it->position() + it->length();
  }
  out.append(at, html.cend());
  return out;
}

// The name must use only [A-Za-z0-9._-] for the /pictures/ route to match and answer it.
std::string DevServer::pictureUrl(const std::string &name) const {
  return baseUrls().mediaStorage + "pictures/" + name + ".png";
}

void DevServer::setupMedia(httplib::Server &server) {
  // The picture is rebuilt from its name, so any URL made by pictureUrl answers the same picture
  // every time.
  server.Get(R"(/pictures/([A-Za-z0-9._-]+)\.png)", [](const httplib::Request &req, httplib::Response &res) {
    res.set_content(pictureBytes(req.matches[1]), "image/png");
  });
  // The video service's stills, one generated picture per video.
  server.Get(R"(/vi/([A-Za-z0-9_-]+)/[a-z]+\.jpg)", [](const httplib::Request &req, httplib::Response &res) {
    res.set_content(pictureBytes(req.matches[1]), "image/png");
  });
  // The playlist program's answer for the demo playlist's link (or its id);
  // any other playlist does not exist.
  server.Get("/yt/v1/playlist", [this](const httplib::Request &req, httplib::Response &res) {
    const std::string link = req.get_param_value("url");
    if (link.empty()) return answerError(res, 400, "url", "invalid url");
    const std::string id = demoPlaylistId();
    const std::string key = "list=" + id;
    const size_t at = link.find(key);
    const bool isDemo = link == id || (at != std::string::npos && (at + key.size() == link.size() ||
                                                                    link[at + key.size()] == '&'));
    if (!isDemo) return answerError(res, 404, "general", "ERROR: [youtube:tab] The playlist does not exist.");
    res.set_content(demoPlaylist().dump(), "application/json");
  });
  // Any file below /media/ by its extension.
  server.Get(R"(/media/.+)", [this](const httplib::Request &req, httplib::Response &res) {
    const auto served = mediaFile(req.path);
    if (!served) return answerError(res, 404, "general", "not found");
    res.set_content(*served->bytes, served->contentType);
  });
}

void DevServer::setupQuran(httplib::Server &server) {
  // Any path with a three-digit number from 001 to 114 gets the same mp3 sample, and other numbers
  // give 404.
  server.Get(R"(/quran/(.+)/(\d{3})\.mp3)", [this](const httplib::Request &req, httplib::Response &res) {
    const int surah = std::stoi(req.matches[2]);
    if (surah < 1 || surah > 114) return answerError(res, 404, "general", "not found");
    res.set_content(m_audio.at("mp3"), "audio/mpeg");
  });
}

void DevServer::setupMirror(httplib::Server &server, int index) {
  server.Get("/health", [](const httplib::Request &, httplib::Response &res) { res.set_content("ok", "text/plain"); });

  // Compares the whole Authorization header with the token; a mismatch answers 401 and returns
  // false.
  auto authorized = [this](const httplib::Request &req, httplib::Response &res) {
    if (req.get_header_value("Authorization") == m_options.mirrorToken) return true;
    answerError(res, 401, "authorization", "invalid access token");
    return false;
  };

  // Each valid call increments this mirror's counter for the URL; the answer becomes "ready" once
  // the count exceeds prepareRounds.
  server.Post("/v1/download-prepare", [this, index, authorized](const httplib::Request &req, httplib::Response &res) {
    {
      std::lock_guard lock(m_mutex);
      // The body is read after pre-routing, so it joins its log entry here.
      for (auto it = m_requests.rbegin(); it != m_requests.rend(); ++it)
        if (it->serial == tl_serial) {
          it->body = req.body;
          break;
        }
    }
    // The body is logged before authorization, so refused requests still show what they sent.
    if (!authorized(req, res)) return;
    const ojson body = ojson::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) return answerError(res, 400, "body", "invalid json");
    if (!body.contains("url") || !body["url"].is_string() || body["url"].get<std::string>().empty())
      return answerError(res, 400, "url", "invalid url");
    if (!body.contains("is_video") || !body["is_video"].is_boolean() || body["is_video"].get<bool>())
      return answerError(res, 400, "is_video", "only audio is served");
    if (!body.contains("video_format") || !body["video_format"].is_number_integer())
      return answerError(res, 400, "video_format", "invalid video format");
    bool ready;
    {
      std::lock_guard lock(m_mutex);
      // With prepareRounds 2, calls 1 and 2 answer "downloading" and call 3 answers "ready".
      // Invalid bodies never reach the counter.
      ready = ++m_prepareCalls[size_t(index)][body["url"].get<std::string>()] > m_options.prepareRounds;
    }
    res.set_content(ready ? "ready" : "downloading", "text/plain");
  });

  // Succeeds only after enough prepare calls on this same mirror; the counters are per mirror, so
  // preparing on one does not ready another.
  server.Get("/v1/download", [this, index, authorized](const httplib::Request &req, httplib::Response &res) {
    if (!authorized(req, res)) return;
    const std::string url = req.get_param_value("url");
    if (url.empty()) return answerError(res, 400, "url", "invalid url");
    if (req.get_param_value("is_video") != "false" || req.get_param_value("video_format") != "360")
      return answerError(res, 400, "general", "only audio in format 360 is served");
    bool ready;
    {
      std::lock_guard lock(m_mutex);
      const auto &calls = m_prepareCalls[size_t(index)];
      const auto it = calls.find(url);
      ready = it != calls.end() && it->second > m_options.prepareRounds;
    }
    if (!ready) return answerError(res, 409, "url", "not prepared yet");
    res.set_content(m_audio.at("mp3"), "audio/mpeg");
  });
}

// ---------------------------------------------------------------- mirrors, faults, log

void DevServer::setPrepareRounds(int rounds) {
  std::lock_guard lock(m_mutex);
  m_options.prepareRounds = std::max(0, rounds);
}

// Out-of-range mirrors and URLs never prepared both give 0.
int DevServer::prepareCalls(int mirror, const std::string &videoUrl) const {
  std::lock_guard lock(m_mutex);
  if (mirror < 0 || mirror >= kMirrorCount) return 0;
  const auto &calls = m_prepareCalls[size_t(mirror)];
  const auto it = calls.find(videoUrl);
  return it == calls.end() ? 0 : it->second;
}

// Only paths starting with /health fail; the mirror's other routes still answer normally.
void DevServer::setMirrorUnhealthy(int mirror) {
  addFault(mirrorRole(mirror), Fault::respond("/health", 503, "text/plain", "down"));
}

// mirrorRole clamps the index, so an out-of-range mirror number affects the first or last mirror.
void DevServer::setMirrorHanging(int mirror) { addFault(mirrorRole(mirror), Fault::hang()); }

// The empty prefix matches every path, so every route on that mirror answers this page with status
// 200.
void DevServer::setMirrorGarbage(int mirror) {
  addFault(mirrorRole(mirror),
           Fault::respond("", 200, "text/html", "<!DOCTYPE html><html><body><h1>Welcome</h1></body></html>"));
}

// Faults only accumulate, and earlier ones take precedence for matching paths; clearFaults removes
// them for all roles.
void DevServer::addFault(Role role, Fault fault) {
  std::lock_guard lock(m_mutex);
  m_faults[size_t(role)].push_back(std::move(fault));
}

void DevServer::clearFaults() {
  std::lock_guard lock(m_mutex);
  for (auto &faults : m_faults) faults.clear();
}

// A copy taken under the lock, in arrival order.
std::vector<RequestRecord> DevServer::requests() const {
  std::lock_guard lock(m_mutex);
  return m_requests;
}

// The same log, keeping only one role's requests in arrival order.
std::vector<RequestRecord> DevServer::requests(Role role) const {
  std::lock_guard lock(m_mutex);
  std::vector<RequestRecord> out;
  std::copy_if(m_requests.begin(), m_requests.end(), std::back_inserter(out),
               [role](const RequestRecord &r) { return r.role == role; });
  return out;
}

void DevServer::clearRequests() {
  std::lock_guard lock(m_mutex);
  m_requests.clear();
}

} // namespace devserver
