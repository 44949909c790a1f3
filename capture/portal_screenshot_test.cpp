// Screenshots on a real Wayland desktop: scripts/with-sway.sh starts headless sway showing four
// coloured quadrants, with or without the desktop portal, and runs this inside it.
#include "capture/portal_screenshot.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

#include "capture/capture_host.h"
#include "capture/commands.h"
#include "capture/png_test_support.h"
#include "contract/test_fakes.h"

namespace velmo::capture {
namespace {

using Rgb = std::array<int, 4>;
using testing::decode_png_base64;
using testing::DecodedPng;

std::string harness_portal() {
  const char* portal = std::getenv("VELMO_TEST_PORTAL");
  return portal ? portal : "";
}

// As the program sets itself up: the session is told by the environment the harness gave.
DecodedPng capture_screen_command(std::string* error) {
  const auto host = make_platform_capture_host(detect_display_session(session_signals_from_environment("")));
  shell::testing::FakeWindowShell windows;
  shell::CommandTable table;
  register_commands(table, windows, *host);
  auto result = table.find("capture_screen")->body(shell::Json::object());
  if (!result) {
    *error = result.error();
    return {};
  }
  return decode_png_base64(result.value().get<std::string>());
}

TEST(WaylandPortal, TheScreenshotIsTheDesktopsPictureNotAnEmptyXwaylandScreen) {
  ASSERT_EQ(harness_portal(), "running") << "Run this through scripts/with-sway.sh.";
  std::string error;
  const DecodedPng png = capture_screen_command(&error);
  ASSERT_TRUE(png.ok) << error << png.error;
  EXPECT_EQ(png.width, 1280);
  EXPECT_EQ(png.height, 800);
  EXPECT_EQ(png.colour_type, 6);
  // The quadrants, probed away from their edges.
  EXPECT_EQ(png.pixel(320, 200), (Rgb{0xe0, 0x10, 0x10, 255}));
  EXPECT_EQ(png.pixel(960, 200), (Rgb{0x10, 0xc0, 0x20, 255}));
  EXPECT_EQ(png.pixel(320, 600), (Rgb{0x10, 0x40, 0xe0, 255}));
  EXPECT_EQ(png.pixel(960, 600), (Rgb{255, 255, 255, 255}));

  // A second request is a request of its own, answered as well.
  const DecodedPng again = capture_screen_command(&error);
  ASSERT_TRUE(again.ok) << error;
  EXPECT_EQ(again.pixel(960, 600), (Rgb{255, 255, 255, 255}));
}

TEST(WaylandWithoutPortal, TheScreenshotSaysWhatToInstall) {
  ASSERT_EQ(harness_portal(), "absent") << "Run this through scripts/with-sway.sh --no-portal.";
  std::string error;
  const DecodedPng png = capture_screen_command(&error);
  EXPECT_FALSE(png.ok);
  EXPECT_EQ(error, kNoScreenshotPortal);
}

}  // namespace
}  // namespace velmo::capture
