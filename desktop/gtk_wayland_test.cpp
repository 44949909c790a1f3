// The desktop app's parts on a real Wayland compositor: scripts/with-sway.sh runs this inside
// headless sway with the desktop portal, where every window floats at 800 x 600 in the top-left
// corner of the test picture. The page of the main window is orange with a dark square in its
// top-left corner, so that a picture of it tells the window from the desktop behind it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "capture/capture_host.h"
#include "capture/png_test_support.h"
#include "desktop/app_settings.h"
#include "desktop/subsystems.h"
#include "shell/capture_hidden.h"
#include "shell/gdk_backend.h"
#include "shell/gio_opener.h"
#include "shell/gtk_shell.h"
#include "shell/gtk_test_support.h"
#include "shell/test_front_end.h"

namespace velmo::desktop {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using capture::testing::decode_png_base64;
using capture::testing::DecodedPng;
using Rgba = std::array<int, 4>;
using shell::testing::run_js;
using shell::testing::spin_until;

constexpr Rgba kPage{0xf0, 0x80, 0x00, 255};
constexpr Rgba kMark{0x20, 0x20, 0x60, 255};
const char* const kPageHtml =
    "<!doctype html><html><body style='margin:0;background:#f08000'>"
    "<div style='position:fixed;left:0;top:0;width:80px;height:80px;background:#202060'></div></body></html>";

fs::path g_home;
GtkApplication* g_app = nullptr;  // one per process, as GTK wants

class WaylandDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_STREQ(std::getenv("VELMO_TEST_PORTAL"), "running") << "Run this through scripts/with-sway.sh.";
    shell::GtkShellOptions options;
    options.front_end = &shell::testing::make_test_front_end({{"index.html", kPageHtml}});
    options.policy_origins = policy_origins();
    options.link_settings = link_settings();
    options.opener = &opener_;
    options.data_dir = (g_home / "data").string();
    options.cache_dir = (g_home / "cache").string();
    shell_ = std::make_unique<shell::GtkShell>(g_app, options);
    shell::init_capture_hidden(*shell_);
    // As the app itself sets up its capture host.
    host_ = capture::make_platform_capture_host(capture::detect_display_session(
        capture::session_signals_from_environment(shell::gdk_backend_name())));
    parts_ = std::make_unique<Subsystems>(Subsystems{.windows = *shell_, .events = *shell_});
    parts_->capture_host = host_.get();
    dispatcher_ = std::make_unique<shell::Dispatcher>(register_commands(*parts_), pool_, blocking_pool_);
    shell_->set_dispatcher(dispatcher_.get());
    ASSERT_TRUE(open_main_window(*parts_));
    main_ = shell_->web_view("main");
    ASSERT_TRUE(spin_until([&] {
      return run_js(main_, "return document.readyState + ' ' + typeof window.velmoShell;").text ==
             "\"complete object\"";
    }));
  }

  void TearDown() override {
    shell_.reset();
    shell::testing::spin_for(50ms);
  }

  // A picture command called by the page, as the front end calls it.
  DecodedPng picture(const char* command) {
    const auto answer =
        run_js(main_, std::string("return await window.velmoShell.invoke('") + command + "');");
    DecodedPng png;
    if (!answer.ok) {
      png.error = answer.text;
      return png;
    }
    return decode_png_base64(shell::Json::parse(answer.text).get<std::string>());
  }

  // WebKit paints the loaded page at its own pace: the picture is asked for again until the
  // page's colour is in it.
  DecodedPng painted(const char* command, int x, int y) {
    DecodedPng png;
    EXPECT_TRUE(spin_until(
        [&] {
          png = picture(command);
          return png.ok && x < png.width && y < png.height && png.pixel(x, y) == kPage;
        },
        10s))
        << command << ": " << png.error;
    return png;
  }

  shell::GioOpener opener_;
  shell::WorkerPool pool_{4};
  shell::WorkerPool blocking_pool_{2, shell::WorkerPool::Growth::on_demand};
  std::unique_ptr<shell::GtkShell> shell_;
  std::unique_ptr<capture::CaptureHost> host_;
  std::unique_ptr<Subsystems> parts_;
  std::unique_ptr<shell::Dispatcher> dispatcher_;
  WebKitWebView* main_ = nullptr;
};

TEST_F(WaylandDesktop, TheWindowIsWaylandsAndItsPictureIsItsOwnWhileTheScreenshotShowsTheDesktop) {
  EXPECT_EQ(shell::gdk_backend_name(), "wayland");
  const auto listed = shell_->windows();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_FALSE(listed[0].native_id) << "a Wayland window has no X11 id to photograph it by";
  EXPECT_FALSE(shell_->can_keep_above());

  const DecodedPng own = painted("capture_app_window", 700, 500);
  EXPECT_EQ(own.width, 800);
  EXPECT_EQ(own.height, 600);
  EXPECT_EQ(own.pixel(40, 40), kMark);
  EXPECT_EQ(own.pixel(799, 599), kPage);

  // Through the portal, from a worker thread while the main loop runs: the window over the
  // quadrants it leaves uncovered.
  const DecodedPng screen = painted("capture_screen", 700, 500);
  EXPECT_EQ(screen.width, 1280);
  EXPECT_EQ(screen.height, 800);
  EXPECT_EQ(screen.pixel(40, 40), kMark);
  EXPECT_EQ(screen.pixel(960, 200), (Rgba{0x10, 0xc0, 0x20, 255}));
  EXPECT_EQ(screen.pixel(320, 700), (Rgba{0x10, 0x40, 0xe0, 255}));
  EXPECT_EQ(screen.pixel(1000, 700), (Rgba{255, 255, 255, 255}));
}

}  // namespace
}  // namespace velmo::desktop

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  velmo::desktop::g_home = fs::temp_directory_path() / ("velmo-wayland-test-" + std::to_string(::getpid()));
  fs::create_directories(velmo::desktop::g_home / "cache");
  ::testing::InitGoogleTest(&argc, argv);
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "These tests need a Wayland compositor: run them through scripts/with-sway.sh.\n");
    return 1;
  }
  velmo::desktop::g_app = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
  if (!g_application_register(G_APPLICATION(velmo::desktop::g_app), nullptr, nullptr)) return 1;
  g_application_hold(G_APPLICATION(velmo::desktop::g_app));
  const int status = RUN_ALL_TESTS();
  fs::remove_all(velmo::desktop::g_home);
  return status;
}
