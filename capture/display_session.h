#pragma once
// Which kind of desktop session the program runs in, which decides where a screenshot of the
// screen comes from. On Wayland, DISPLAY still names Xwayland, whose root window holds none of
// the desktop's windows: read there, a screenshot would be an empty screen passed off as success.
#include <string>

namespace velmo::capture {

enum class DisplaySession { x11, wayland };

struct SessionSignals {
  std::string gdk_backend;      // the toolkit's display in use: "wayland", "x11", or empty
  std::string wayland_display;  // WAYLAND_DISPLAY
  std::string session_type;     // XDG_SESSION_TYPE
};

DisplaySession detect_display_session(const SessionSignals& signals);

// The variables of this process's environment beside the toolkit's backend.
SessionSignals session_signals_from_environment(std::string gdk_backend);

}  // namespace velmo::capture
