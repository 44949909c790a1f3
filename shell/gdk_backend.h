#pragma once
// Which of GDK's backends the program's windows are on. Kept apart because X11's headers define
// names (Status, Window) that clash with ours.
#include <string>

namespace velmo::shell {

// "wayland", "x11", or empty before GDK has opened a display (or for another backend).
std::string gdk_backend_name();

}  // namespace velmo::shell
