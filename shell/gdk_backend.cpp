/*
 * Tells which windowing system GDK's default display uses by checking the display object's type at
 * run time.
 */
#include "shell/gdk_backend.h"

#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>

namespace velmo::shell {

std::string gdk_backend_name() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return "";
  if (GDK_IS_WAYLAND_DISPLAY(display)) return "wayland";
  if (GDK_IS_X11_DISPLAY(display)) return "x11";
  return "";
}

}  // namespace velmo::shell
