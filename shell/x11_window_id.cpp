/*
 * Yields a GDK window's X11 id, or nothing for null or another windowing backend.
 */
#include "shell/x11_window_id.h"

#include <gdk/gdkx.h>

namespace velmo::shell {

std::optional<std::uint64_t> x11_window_id(GdkWindow* window) {
  if (window == nullptr || !GDK_IS_X11_WINDOW(window)) return std::nullopt;
  return static_cast<std::uint64_t>(GDK_WINDOW_XID(window));
}

}  // namespace velmo::shell
