// velisto_dev_server: the local stand-in servers as a program.
//
//   velisto_dev_server [--demo] [--port-base N] [--token TEXT] [--feed FILE]
//                      [--write-prefs PATH] [--print-requests]
//
// --demo listens on fixed ports (port base 18470 and the six after it) and seeds
// a few changes; otherwise every port is picked free and printed. --write-prefs
// merges the keys that point the app here into a preferences file and, without
// --demo, exits at once (so a script can write them before the app starts).

#include "dev_server.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <pthread.h>

namespace {

constexpr int kDemoPortBase = 18470;

int usage(const char *message) {
  std::fprintf(stderr, "velisto_dev_server: %s\n", message);
  std::fprintf(stderr, "usage: velisto_dev_server [--demo] [--port-base N] [--token TEXT] [--feed FILE] "
                       "[--write-prefs PATH] [--print-requests]\n");
  return 2;
}

bool writePrefs(const std::string &path, const devserver::ojson &keys, std::string *error) {
  namespace fs = std::filesystem;
  devserver::ojson prefs = devserver::ojson::object();
  if (fs::exists(path)) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    prefs = devserver::ojson::parse(text.str(), nullptr, false);
    // Never overwrite a file we could not read: it holds the user's settings.
    if (prefs.is_discarded() || !prefs.is_object()) {
      *error = path + " is not a JSON object; left unchanged";
      return false;
    }
  }
  for (const auto &[key, value] : keys.items()) prefs[key] = value;
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  const std::string temp = path + ".dev_server.tmp";
  {
    std::ofstream out(temp, std::ios::trunc);
    out << prefs.dump(2) << "\n";
    if (!out) {
      *error = "cannot write " + temp;
      return false;
    }
  }
  fs::rename(temp, path, ec);
  if (ec) {
    *error = "cannot replace " + path + ": " + ec.message();
    return false;
  }
  return true;
}

} // namespace

int main(int argc, char **argv) {
  bool demo = false;
  int portBase = -1;
  std::string feedFile, prefsPath;
  devserver::DevServerOptions options;
  options.mirrorToken = "velisto-demo-token";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto next = [&]() -> const char * { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "--demo") {
      demo = true;
    } else if (arg == "--print-requests") {
      options.printRequests = true;
    } else if (arg == "--port-base") {
      const char *v = next();
      if (!v || (portBase = std::atoi(v)) <= 0 || portBase > 65535 - devserver::kRoleCount)
        return usage("--port-base needs a port number");
    } else if (arg == "--token") {
      const char *v = next();
      if (!v) return usage("--token needs a text");
      options.mirrorToken = v;
    } else if (arg == "--feed") {
      const char *v = next();
      if (!v) return usage("--feed needs a file");
      feedFile = v;
    } else if (arg == "--write-prefs") {
      const char *v = next();
      if (!v) return usage("--write-prefs needs a path");
      prefsPath = v;
    } else {
      return usage(("unknown argument " + arg).c_str());
    }
  }
  if (demo && portBase < 0) portBase = kDemoPortBase;
  if (portBase > 0)
    for (int r = 0; r < devserver::kRoleCount; ++r) options.ports[size_t(r)] = portBase + r;

  // Only the main thread takes the stop signals.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  devserver::DevServer server(options);
  std::string error;
  if (!prefsPath.empty() && !demo) {
    // The ports are fixed here, so the keys are known without listening.
    if (portBase <= 0) return usage("--write-prefs without --demo needs --port-base");
    if (!writePrefs(prefsPath, server.preferences(), &error)) return usage(error.c_str());
    std::printf("wrote %s\n", prefsPath.c_str());
    return 0;
  }
  if (!server.start(&error)) {
    std::fprintf(stderr, "velisto_dev_server: %s\n", error.c_str());
    return 1;
  }
  if (demo) server.seedDemo();
  if (!feedFile.empty()) {
    std::ifstream in(feedFile);
    std::stringstream text;
    text << in.rdbuf();
    if (!in || !server.loadChanges(text.str(), &error)) {
      std::fprintf(stderr, "velisto_dev_server: %s: %s\n", feedFile.c_str(), in ? error.c_str() : "cannot read");
      return 1;
    }
  }
  if (!prefsPath.empty() && !writePrefs(prefsPath, server.preferences(), &error)) {
    std::fprintf(stderr, "velisto_dev_server: %s\n", error.c_str());
    return 1;
  }
  devserver::ojson prefs = server.preferences();
  prefs["download_mirror_token"] = "(set)"; // the token is not printed
  std::printf("velisto_dev_server listening on %s\npreferences: %s\n", options.host.c_str(), prefs.dump().c_str());
  // The link to paste into "Create custom album" (with the default video service origin).
  std::printf("demo playlist: https://www.youtube.com/playlist?list=%s\nready\n", devserver::DevServer::demoPlaylistId());
  std::fflush(stdout);

  int received = 0;
  sigwait(&signals, &received);
  server.stop();
  return 0;
}
