/*
 * Loads libmpv at run time with dlopen and fills an MpvLibrary function table by name with dlsym.
 * load requires every function to resolve and the library's client API major version to match the
 * header's; otherwise it closes the handle and returns an empty table with a reason. open keeps
 * one result per file name, failures included, so a file that cannot be used is tried once per
 * process.
 */
#include "audio/player/mpv_library.h"

#include <map>

#include <dlfcn.h>

namespace {

// The result of one load: a filled table with an empty error, or a blank table with error set.
struct Opened {
  MpvLibrary library;
  QString error; // empty when the library is usable
};

// Only the first missing name is kept in error, so the message names one function.
template <typename Function> bool resolve(void *handle, const char *name, Function &slot, QString &error) {
  slot = reinterpret_cast<Function>(dlsym(handle, name));
  if (!slot && error.isEmpty()) error = QStringLiteral("it has no ") + QLatin1String(name);
  return slot != nullptr;
}

Opened load(const QString &fileName) {
  Opened opened;
  // RTLD_NOW binds every symbol at open, so a library with unresolved dependencies fails here
  // rather than at a later call.
  void *handle = dlopen(fileName.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char *reason = dlerror();
    opened.error = QStringLiteral("could not open ") + fileName + QStringLiteral(": ") +
                   (reason ? QString::fromLocal8Bit(reason) : QStringLiteral("unknown error"));
    return opened;
  }
  MpvLibrary &l = opened.library;
  QString missing;
  resolve(handle, "mpv_client_api_version", l.client_api_version, missing);
  resolve(handle, "mpv_error_string", l.error_string, missing);
  resolve(handle, "mpv_create", l.create, missing);
  resolve(handle, "mpv_initialize", l.initialize, missing);
  resolve(handle, "mpv_terminate_destroy", l.terminate_destroy, missing);
  resolve(handle, "mpv_set_option_string", l.set_option_string, missing);
  resolve(handle, "mpv_request_log_messages", l.request_log_messages, missing);
  resolve(handle, "mpv_observe_property", l.observe_property, missing);
  resolve(handle, "mpv_set_wakeup_callback", l.set_wakeup_callback, missing);
  resolve(handle, "mpv_wait_event", l.wait_event, missing);
  resolve(handle, "mpv_command", l.command, missing);
  resolve(handle, "mpv_set_property", l.set_property, missing);
  resolve(handle, "mpv_set_property_string", l.set_property_string, missing);
  if (missing.isEmpty()) {
    // Same major version: the structures and enums of the header hold.
    const unsigned long version = l.client_api_version();
    // The version keeps the major number in the high 16 bits and the minor in the low ones:
    // 0x20003 reads as 2.3 and compares by its 2.
    if ((version >> 16) != (MPV_CLIENT_API_VERSION >> 16))
      missing = QStringLiteral("it has client API %1.%2, this program needs %3.x")
                    .arg(version >> 16)
                    .arg(version & 0xFFFF)
                    .arg(MPV_CLIENT_API_VERSION >> 16);
  }
  if (!missing.isEmpty()) {
    opened.error = fileName + QStringLiteral(" is not a usable libmpv: ") + missing;
    // Clears the table so no partly resolved pointer is returned.
    opened.library = MpvLibrary();
    // Nothing of it was called beyond the version: safe to let go.
    dlclose(handle);
  }
  return opened;
}

} // namespace

// Built from the header's major version, the same one load checks against.
QString MpvLibrary::defaultFileName() {
  return QStringLiteral("libmpv.so.") + QString::number(MPV_CLIENT_API_VERSION >> 16);
}

const MpvLibrary *MpvLibrary::open(const QString &fileName, QString *error) {
  // Players live on the UI thread; so does this table. Its entries never move.
  static std::map<QString, Opened> opened;
  auto it = opened.find(fileName);
  // A failed load is stored too, so later calls get the same error without another dlopen.
  if (it == opened.end()) it = opened.emplace(fileName, load(fileName)).first;
  if (!it->second.error.isEmpty()) {
    if (error) *error = it->second.error;
    return nullptr;
  }
  // The pointer stays valid for the whole process: std::map nodes do not move and no entry is ever
  // erased.
  return &it->second.library;
}
