#pragma once

#include <QString>

#include <mpv/client.h>

// The libmpv client API, opened the first time a player starts its engine.
// Linked in, the player library maps the whole media stack (about 190 shared
// libraries) into every start of the program; opened here, only a start that
// plays something pays for it. The library stays open for the rest of the
// process: mpv's threads may outlive a player for a moment.
struct MpvLibrary {
  decltype(&::mpv_client_api_version) client_api_version = nullptr;
  decltype(&::mpv_error_string) error_string = nullptr;
  decltype(&::mpv_create) create = nullptr;
  decltype(&::mpv_initialize) initialize = nullptr;
  decltype(&::mpv_terminate_destroy) terminate_destroy = nullptr;
  decltype(&::mpv_set_option_string) set_option_string = nullptr;
  decltype(&::mpv_request_log_messages) request_log_messages = nullptr;
  decltype(&::mpv_observe_property) observe_property = nullptr;
  decltype(&::mpv_set_wakeup_callback) set_wakeup_callback = nullptr;
  decltype(&::mpv_wait_event) wait_event = nullptr;
  decltype(&::mpv_command) command = nullptr;
  decltype(&::mpv_set_property) set_property = nullptr;
  decltype(&::mpv_set_property_string) set_property_string = nullptr;

  // The file the players open: the soname of the API these calls are built for.
  static QString defaultFileName();

  // The library in that file with every function above resolved, opened once
  // per process and file; nullptr when it cannot be used, with the reason in
  // *error (a missing file, a missing function, another API version).
  static const MpvLibrary *open(const QString &fileName, QString *error);
};
