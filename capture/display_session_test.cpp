/*
 * Feeds detect_display_session hand-written signals from a table, so the result does not depend on
 * the desktop running the tests.
 */
#include "capture/display_session.h"

#include <gtest/gtest.h>

namespace velmo::capture {
namespace {

TEST(DisplaySession, AnySignOfWaylandMeansTheScreenIsNotXwaylands) {
  struct Case {
    const char* what;
    SessionSignals signals;
    DisplaySession expected;
  };
  // Signals stand in field order: backend, WAYLAND_DISPLAY, session type. In {"x11", "",
  // "wayland"} only the third speaks for Wayland, and that is enough; "tty" counts for neither
  // side.
  const Case cases[] = {
      {"a plain X11 desktop", {"x11", "", "x11"}, DisplaySession::x11},
      {"X11 with no session type (Xvfb, ssh -X)", {"x11", "", ""}, DisplaySession::x11},
      {"GTK on Wayland", {"wayland", "wayland-0", "wayland"}, DisplaySession::wayland},
      {"GDK_BACKEND=x11 on a Wayland desktop", {"x11", "wayland-0", "wayland"}, DisplaySession::wayland},
      {"Xwayland with WAYLAND_DISPLAY unset", {"x11", "", "wayland"}, DisplaySession::wayland},
      {"a compositor started from a text console", {"wayland", "wayland-1", "tty"}, DisplaySession::wayland},
      {"WAYLAND_DISPLAY alone", {"", "wayland-1", ""}, DisplaySession::wayland},
      {"no display at all", {"", "", "tty"}, DisplaySession::x11},
  };
  // EXPECT rather than ASSERT lets later rows run after a failure.
  for (const auto& c : cases) EXPECT_EQ(detect_display_session(c.signals), c.expected) << c.what;
}

}  // namespace
}  // namespace velmo::capture
