/*
 * Opens an address with the desktop's default program and turns a GLib error, copied before it is
 * freed, into a Status.
 */
#include "shell/gio_opener.h"

#include <gio/gio.h>

namespace velmo::shell {

Status GioOpener::open(const std::string& address) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error)) {
    std::string message = error ? error->message : "no program is set up to open it";
    if (error) g_error_free(error);
    return Status::fail(message);
  }
  return ok_status();
}

}  // namespace velmo::shell
