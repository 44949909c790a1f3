#include "capture/display_session.h"

#include <cstdlib>
#include <utility>

namespace velmo::capture {

DisplaySession detect_display_session(const SessionSignals& signals) {
  // Any sign of a Wayland compositor wins: even a program that GDK_BACKEND=x11 puts on Xwayland
  // sits on a desktop that Xwayland cannot see.
  if (signals.gdk_backend == "wayland" || !signals.wayland_display.empty() ||
      signals.session_type == "wayland") {
    return DisplaySession::wayland;
  }
  return DisplaySession::x11;
}

SessionSignals session_signals_from_environment(std::string gdk_backend) {
  const auto variable = [](const char* name) {
    const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): read once at start-up
    return std::string(value ? value : "");
  };
  return SessionSignals{std::move(gdk_backend), variable("WAYLAND_DISPLAY"), variable("XDG_SESSION_TYPE")};
}

}  // namespace velmo::capture
