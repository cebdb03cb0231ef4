#pragma once

// Shared set-up of the fuzz targets: a private temporary home, so a target
// that touches preferences or files never writes into the user's own.

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

inline QTemporaryDir &home() {
  static QTemporaryDir dir;
  return dir;
}

inline void initHome(int *argc, char ***argv) {
  const QByteArray root = home().path().toUtf8();
  for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
    qputenv(name, root + '/' + name);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QCoreApplication app(*argc, *argv);
}

inline QByteArray bytes(const uint8_t *data, size_t size) {
  return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// A broken invariant is a finding: report it and stop like a crash would.
inline void check(bool ok, const char *what) {
  if (ok) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

// The same, with the text that broke it.
inline void check(bool ok, const char *what, const QString &detail) {
  if (ok) return;
  std::fprintf(stderr, "invariant broken: %s\nin: %s\n", what, detail.toUtf8().constData());
  std::abort();
}

} // namespace fuzz

#define VELISTO_FUZZ_INIT                                                                          \
  extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {                                   \
    fuzz::initHome(argc, argv);                                                                    \
    return 0;                                                                                      \
  }
