#pragma once

// Local stand-in, on loopback, for every server the application talks to: the
// content API, the media storage (with the video service's stills and a
// playlist answer), the recitation archive and the four download mirrors. Tests run it in-process on port 0; the demo runs it as a program.

#include <nlohmann/json.hpp>

#include <array>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace devserver {

using ojson = nlohmann::ordered_json;

inline constexpr int kMirrorCount = 4;

// One listener per server role; each has its own port.
enum class Role { Content, Media, Quran, Mirror1, Mirror2, Mirror3, Mirror4 };
inline constexpr int kRoleCount = 7;
Role mirrorRole(int index); // 0..3
const char *roleName(Role role);

enum class MediaTable { Contents, Albums, Authors };
const char *mediaTableName(MediaTable table);

// A forced answer for requests whose path starts with pathPrefix ("" = every path).
struct Fault {
  enum class Kind { Respond, Hang };
  Kind kind = Kind::Respond;
  std::string pathPrefix;
  int status = 500;
  std::string contentType = "text/plain";
  std::string body;

  static Fault respond(std::string pathPrefix, int status, std::string contentType, std::string body);
  // Holds the request until the server stops (or the hang limit passes), then answers 504.
  static Fault hang(std::string pathPrefix = {});
};

struct RequestRecord {
  long serial = 0; // arrival order
  Role role = Role::Content;
  std::string method;
  std::string path;
  std::multimap<std::string, std::string> params; // decoded query parameters
  std::string body;
  bool hasAuthorization = false;
  std::string authorization; // kept in memory for assertions only, never printed
  std::string range;
  std::string acceptEncoding;
};

struct BaseUrls {
  std::string contentApi;   // ends with "/"
  std::string mediaStorage; // ends with "/"
  std::string quranArchive; // ends with "/"
  std::array<std::string, kMirrorCount> mirrors; // no trailing "/"
};

struct DevServerOptions {
  std::string host = "127.0.0.1";
  // 0 picks a free port. Order: content, media, quran, mirror 1..4.
  std::array<int, kRoleCount> ports{};
  std::string contentDbPath;  // the generated content database; "" = the build's own
  std::string audioDir;       // sample.mp3, sample.opus, sample.wav; "" = the build's own
  std::string mirrorToken = "dev-server-token";
  int prepareRounds = 2;      // "downloading" answers per video before "ready"
  int hangLimitSeconds = 120;
  bool sendUnrequestedSites = false; // the feed also carries sites the query did not ask for
  bool printRequests = false;
};

class DevServer {
public:
  explicit DevServer(DevServerOptions options = {});
  ~DevServer();
  DevServer(const DevServer &) = delete;
  DevServer &operator=(const DevServer &) = delete;

  // Binds every listener and waits until all of them accept connections.
  bool start(std::string *error = nullptr);
  void stop();
  bool isRunning() const;

  int port(Role role) const;
  BaseUrls baseUrls() const;
  // The preference keys that point the application at this server.
  ojson preferences() const;
  const std::string &mirrorToken() const { return m_options.mirrorToken; }

  // Served bytes of a sample file by extension ("mp3", "opus", "wav"); "" when unknown.
  std::string audioBytes(const std::string &extension) const;

  // --- change feed of "v2/app/all" ---
  // A post's change time is its "post_modified", a media row's its "updated_at".
  void addPostChange(const std::string &site, ojson post);
  // Sets "deleted_at" and moves "post_modified" to the deletion time.
  void addPostDeletion(const std::string &site, ojson post, const std::string &deletedAt);
  // Authors and categories carry no time: changedAt "" means the moment of seeding.
  void addAuthorChange(const std::string &site, ojson author, const std::string &changedAt = {});
  void addCategoryChange(const std::string &site, ojson category, const std::string &changedAt = {});
  void addMediaChange(MediaTable table, ojson row);
  // Sets "deleted_at" and moves "updated_at" to the deletion time.
  void addMediaDeletion(MediaTable table, ojson row, const std::string &deletedAt);
  // Seeds from a text in the feed's own shape; false (and nothing seeded) when it does not fit.
  bool loadChanges(const std::string &feedJson, std::string *error = nullptr);
  void clearChanges();

  // Complete records with every key the application requires.
  static ojson makePost(long long id, const std::string &title, const std::string &postModified,
                        const std::string &postType = "post", long long authorId = 1);
  static ojson makeAuthor(long long id, const std::string &nicename, const std::string &displayName);
  static ojson makeCategory(long long id, const std::string &slug, const std::string &name,
                            const std::vector<long long> &postIds);
  static ojson makeMediaContent(long long id, long long albumId, const std::string &title,
                                const std::string &streamUrl, const std::string &updatedAt);
  static ojson makeMediaAlbum(long long id, const std::string &title, const std::string &english,
                              const std::string &updatedAt);
  static ojson makeMediaAuthor(long long id, const std::string &name, const std::string &updatedAt);

  // A few changes for the demo: new posts now, the shipped posts and albums with
  // pictures of this server, and the shipped audio pointed at this server. Call
  // after start(), when the ports are known.
  void seedDemo();

  // --- pictures: generated, one per name, below the media storage ---
  // The PNG served at "pictures/<name>.png"; names of letters, digits, '.', '_', '-'.
  static std::string pictureBytes(const std::string &name);
  std::string pictureUrl(const std::string &name) const;
  std::string withServedPictures(const std::string &html) const;

  // --- playlists: yt-dlp's JSON of the demo playlist at "<media>/yt/v1/playlist?url=<link>" ---
  static const char *demoPlaylistId();
  // Videos the demo playlist holds (3 at first); a later fetch sees the change.
  void setDemoPlaylistVideos(int count);
  std::string playlistServiceUrl() const; // the base URL, without trailing "/"
  ojson demoPlaylist() const;

  // --- mirrors ---
  void setPrepareRounds(int rounds);
  int prepareCalls(int mirror, const std::string &videoUrl) const;
  void setMirrorUnhealthy(int mirror);          // "/health" answers 503
  void setMirrorHanging(int mirror);            // every request hangs
  void setMirrorGarbage(int mirror);            // every request: 200 with an HTML page

  // --- faults and the request log ---
  void addFault(Role role, Fault fault);
  void clearFaults();
  std::vector<RequestRecord> requests() const;
  std::vector<RequestRecord> requests(Role role) const;
  void clearRequests();

private:
  struct Change {
    std::string kind; // "posts", "post_authors", "post_categories", "media_contents", ...
    std::string site;
    ojson row;
    std::string changedAt; // ISO-8601
  };

  // The bytes answered for a path below /media/, by its extension.
  struct MediaFile {
    const std::string *bytes;
    const char *contentType;
  };
  std::optional<MediaFile> mediaFile(const std::string &path) const;
  // Publishes the checksum and size of what this server answers at the row's
  // stream_url; false when the address is not one of this server's files.
  bool describeServedFile(ojson &row) const;

  void setupContent(httplib::Server &server);
  void setupMedia(httplib::Server &server);
  void setupQuran(httplib::Server &server);
  void setupMirror(httplib::Server &server, int index);
  void addChange(Change change);
  ojson feed(const std::vector<std::string> &sites, const std::string &updatedAt,
             const std::vector<std::string> &years, std::string *error) const;
  std::optional<std::string> siteDatabaseZip(const std::string &site, const std::vector<std::string> &years,
                                             std::string *entryName, std::string *error);

  DevServerOptions m_options;
  std::array<std::unique_ptr<httplib::Server>, kRoleCount> m_servers;
  std::array<std::thread, kRoleCount> m_threads;
  std::array<int, kRoleCount> m_ports{};
  std::map<std::string, std::string> m_audio; // extension -> bytes

  mutable std::mutex m_mutex;
  std::condition_variable m_stopCv;
  bool m_stopping = false;
  bool m_running = false;
  std::vector<Change> m_changes;
  std::array<std::vector<Fault>, kRoleCount> m_faults;
  std::vector<RequestRecord> m_requests;
  long m_serial = 0;
  std::array<std::map<std::string, int>, kMirrorCount> m_prepareCalls;
  std::map<std::string, std::string> m_zipCache;
  int m_demoPlaylistVideos = 3;
};

} // namespace devserver
