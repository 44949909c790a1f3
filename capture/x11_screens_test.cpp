#include "capture/x11_screens.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <thread>

#include "capture/commands.h"
#include "capture/png_test_support.h"
#include "capture/xvfb_for_tests.h"
#include "contract/hidden.h"

// Last, and its macros that collide with ordinary names taken back.
#include <X11/Xlib.h>
#undef Status
#undef None
#undef Bool

namespace velmo::capture {
namespace {

using testing::decode_png_base64;
using testing::DecodedPng;
using Rgb = std::array<int, 4>;

// Larger than the 1600 x 1000 picture that capture_screen returns, so that scaling is really
// exercised.
constexpr int kScreenWidth = 2880;
constexpr int kScreenHeight = 1800;
// Red and blue mirror each other, so swapped channels would turn one into the other and fail the
// comparison.
const Rgb kRed{200, 20, 20, 255}, kBlue{20, 20, 200, 255}, kGreen{20, 180, 40, 255};
const Rgb kYellow{230, 200, 20, 255}, kMagenta{210, 30, 190, 255};

// Packs a colour as 0xRRGGBB and ignores its alpha, so kRed becomes 0xc81414. This fits a visual
// whose red mask is 0xff0000.
unsigned long pixel_of(const Rgb& c) {
  return (static_cast<unsigned long>(c[0]) << 16) | (static_cast<unsigned long>(c[1]) << 8) |
         static_cast<unsigned long>(c[2]);
}

class FakeWindows : public shell::WindowShell {
 public:
  std::vector<shell::WindowInfo> listed;
  Status create_window(const shell::WindowSpec&) override { return ok_status(); }
  bool has_window(std::string_view) override { return true; }
  std::vector<shell::WindowInfo> windows() override { return listed; }
  Status load(std::string_view, std::string_view) override { return ok_status(); }
  Status unminimise(std::string_view) override { return ok_status(); }
  Status show(std::string_view) override { return ok_status(); }
  Status hide(std::string_view) override { return ok_status(); }
  Status focus(std::string_view) override { return ok_status(); }
  Status destroy(std::string_view) override { return ok_status(); }
  bool can_protect_content() const override { return false; }
  Status set_content_protection(std::string_view, bool) override { return ok_status(); }
  bool can_keep_above() const override { return true; }
  Result<shell::WindowPicture> render_window(std::string_view) override {
    return Result<shell::WindowPicture>::fail("An X11 window is photographed, not drawn.");
  }
  void post_to_main(std::function<void()> work) override { work(); }
};

// One private 2880 x 1800 screen for the whole file: red left half, blue right half, a green block
// in the middle, and a 400 x 300 yellow window with a magenta corner standing in for Velmo's.
class X11Capture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = std::make_unique<testing::XvfbServer>(kScreenWidth, kScreenHeight);
    // A failed assertion leaves this function at once, with display_ still null; TearDownTestSuite
    // allows for that.
    ASSERT_FALSE(server_->display_name().empty()) << "Xvfb did not start; install the xvfb package.";
    ::setenv("DISPLAY", server_->display_name().c_str(), 1);
    display_ = XOpenDisplay(server_->display_name().c_str());
    ASSERT_NE(display_, nullptr);
    const Window root = DefaultRootWindow(display_);
    GC gc = XCreateGC(display_, root, 0, nullptr);
    auto fill = [&](Drawable d, const Rgb& c, int x, int y, int w, int h) {
      XSetForeground(display_, gc, pixel_of(c));
      XFillRectangle(display_, d, gc, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
    };
    // The order counts: the green block covers parts of both halves, from x = 1200 to 1680 across
    // the border at 1440.
    fill(root, kRed, 0, 0, kScreenWidth / 2, kScreenHeight);
    fill(root, kBlue, kScreenWidth / 2, 0, kScreenWidth / 2, kScreenHeight);
    fill(root, kGreen, 1200, 700, 480, 400);

    window_ = XCreateSimpleWindow(display_, root, 300, 200, 400, 300, 0, 0, pixel_of(kYellow));
    XMapWindow(display_, window_);
    // Waits until the server has mapped the window. Drawing into a window that is not yet mapped
    // would be lost.
    XSync(display_, False);
    fill(window_, kMagenta, 0, 0, 100, 100);
    // Never mapped, so it is a valid window that is not on the screen.
    unmapped_ = XCreateSimpleWindow(display_, root, 0, 0, 50, 50, 0, 0, 0);
    XFreeGC(display_, gc);
    // The captures use other connections, so the painting must have reached the server before any
    // of them reads the screen.
    XSync(display_, False);
  }
  static void TearDownTestSuite() {
    if (display_ != nullptr) XCloseDisplay(display_);
    server_.reset();
  }
  // Leaves the flag stored as true after each test, whatever the test did to it.
  void TearDown() override { shell::store_hidden_flag(true); }

  // Runs a command without arguments and decodes its base64 PNG. A command that fails comes back
  // as a DecodedPng carrying the error text, so tests check ok and print error. The command must
  // be registered, since the lookup is used unchecked.
  static DecodedPng run(const shell::CommandTable& table, const char* command) {
    auto result = table.find(command)->body(shell::Json::object());
    if (!result) {
      DecodedPng failed;
      failed.error = result.error();
      return failed;
    }
    return decode_png_base64(result.value().get<std::string>());
  }

  static inline std::unique_ptr<testing::XvfbServer> server_;
  // Built before main, so before SetUpTestSuite sets DISPLAY. X11Screens reads that variable when
  // it connects, not when it is constructed.
  static inline std::unique_ptr<CaptureHost> host_ = make_platform_capture_host(DisplaySession::x11);
  static inline Display* display_ = nullptr;
  static inline Window window_ = 0;
  static inline Window unmapped_ = 0;
};

TEST_F(X11Capture, ScreenIsScaledTo1600WideWithItsPictureIntact) {
  FakeWindows windows;
  shell::CommandTable table;
  register_commands(table, windows, *host_);
  const DecodedPng png = run(table, "capture_screen");
  ASSERT_TRUE(png.ok) << png.error;
  EXPECT_EQ(png.width, 1600);
  // 1800 x 1600 / 2880 = 1000, so the proportions are kept.
  EXPECT_EQ(png.height, 1000);
  EXPECT_EQ(png.colour_type, 6);
  EXPECT_EQ(png.pixel(60, 900), kRed);
  EXPECT_EQ(png.pixel(1540, 900), kBlue);
  // Maps back to (1440, 900) on the screen, inside the green block.
  EXPECT_EQ(png.pixel(800, 500), kGreen);
  EXPECT_EQ(png.pixel(220, 180), kYellow);  // the window at 300..700 x 200..500, scaled by 5/9
}

TEST_F(X11Capture, TwoScreenshotsAtOnceBothComplete) {
  FakeWindows windows;
  shell::CommandTable table;
  register_commands(table, windows, *host_);
  DecodedPng first, second;
  // At most one thread can get the pooled connection; the other has to open its own. Equal pixels
  // show that neither picture was overwritten by the other.
  std::thread a([&] { first = run(table, "capture_screen"); });
  std::thread b([&] { second = run(table, "capture_screen"); });
  a.join();
  b.join();
  ASSERT_TRUE(first.ok) << first.error;
  ASSERT_TRUE(second.ok) << second.error;
  EXPECT_EQ(first.rgba, second.rgba);
}

TEST_F(X11Capture, AppWindowIsItsOwnPictureOrTheScreenWhenMinimised) {
  FakeWindows windows;
  // The panel comes first but is not mapped, so a 400 x 300 result shows that the main window was
  // the one photographed.
  windows.listed = {{"panel", "Velmo Answers", false, true, unmapped_},
                    {"main", "Velmo Interview AI", false, true, window_}};
  shell::CommandTable table;
  register_commands(table, windows, *host_);
  DecodedPng png = run(table, "capture_app_window");
  ASSERT_TRUE(png.ok) << png.error;
  EXPECT_EQ(png.width, 400);
  EXPECT_EQ(png.height, 300);
  EXPECT_EQ(png.pixel(50, 50), kMagenta);
  EXPECT_EQ(png.pixel(300, 200), kYellow);

  // Only the listed state changes; the X window stays mapped. The command must therefore go by the
  // list and fall back to the whole screen, 1600 wide.
  windows.listed[1].minimised = true;
  png = run(table, "capture_app_window");
  ASSERT_TRUE(png.ok) << png.error;
  EXPECT_EQ(png.width, 1600);
  EXPECT_EQ(png.pixel(800, 500), kGreen);
}

TEST_F(X11Capture, WindowsThatCannotBePhotographedSaySo) {
  X11Screens screens;
  auto hidden = screens.capture_window(unmapped_);
  ASSERT_FALSE(hidden);
  EXPECT_EQ(hidden.error(),
            "The Velmo window is not shown on the screen right now. Show the window and try again.");

  const Window gone = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 10, 10, 0, 0, 0);
  XDestroyWindow(display_, gone);
  // Makes sure the window is gone on the server before another connection asks about it.
  XSync(display_, False);
  auto closed = screens.capture_window(gone);
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error(),
            "The Velmo window closed before it could be photographed. Open it again and try again.");
  // The connection survives the refusals.
  EXPECT_TRUE(screens.capture_window(window_));
}

TEST_F(X11Capture, ListsTheScreensMonitor) {
  X11Screens screens;
  auto displays = screens.list_displays();
  ASSERT_TRUE(displays) << displays.error();
  ASSERT_FALSE(displays.value().empty());
  EXPECT_EQ(displays.value()[0].width, kScreenWidth);
  EXPECT_EQ(displays.value()[0].height, kScreenHeight);
}

// Connections are kept between screenshots; one whose server went away must give way to a new
// connection, not to an error or a picture of the old screen.
TEST(X11KeptConnection, SurvivesTheDisplayServerRestarting) {
  // The painter stays connected: an X server clears its screen when its last client leaves.
  using Painter = std::unique_ptr<Display, int (*)(Display*)>;
  // Returns the open connection as the painter, which the caller must hold on to, or null if the
  // display cannot be opened.
  auto fill_screen = [](const std::string& name, const Rgb& colour) {
    Painter d(XOpenDisplay(name.c_str()), XCloseDisplay);
    if (!d) return d;
    GC gc = XCreateGC(d.get(), DefaultRootWindow(d.get()), 0, nullptr);
    XSetForeground(d.get(), gc, pixel_of(colour));
    XFillRectangle(d.get(), DefaultRootWindow(d.get()), gc, 0, 0, 640, 480);
    XFreeGC(d.get(), gc);
    XSync(d.get(), False);
    return d;
  };
  // The X11Screens lives only for this call, so its connection goes to the pool on return and the
  // next call with the same name picks it up. The pixel is copied out first, because the view ends
  // with the object.
  auto centre_of_screen = [](const std::string& name) -> Result<Rgb> {
    X11Screens screens(name);
    auto displays = screens.list_displays();
    if (!displays) return Result<Rgb>::fail(displays.error());
    if (displays.value().empty()) return Result<Rgb>::fail("no displays");
    auto picture = screens.capture_display(displays.value()[0]);
    if (!picture) return Result<Rgb>::fail(picture.error());
    const PixelView& view = picture.value();
    const std::uint8_t* p = view.row(view.height / 2) + static_cast<std::size_t>(view.width / 2) * 4;
    // Brings either byte order to RGBA, so that the result can be compared with the painted
    // colour.
    if (view.order == PixelOrder::bgrx) return Result<Rgb>::ok(Rgb{p[2], p[1], p[0], 255});
    return Result<Rgb>::ok(Rgb{p[0], p[1], p[2], p[3]});
  };

  // A display number of this process's own, above the low numbers that other X servers (other
  // tests, another test run on the same machine) are given first, so that none of them can take
  // it in the moment between this server's end and its restart.
  std::unique_ptr<testing::XvfbServer> server;
  for (int attempt = 0; attempt < 20 && (!server || server->display_name().empty()); ++attempt) {
    // Gives numbers from 300 to 899. Process 1234 tries 334 first and then 371, as each failed
    // attempt moves on by 37.
    const int number = 300 + static_cast<int>((::getpid() + attempt * 37) % 600);
    server = std::make_unique<testing::XvfbServer>(640, 480, ":" + std::to_string(number));
  }
  const std::string name = server->display_name();
  ASSERT_FALSE(name.empty());
  Painter painter = fill_screen(name, kRed);
  ASSERT_TRUE(painter);
  auto before = centre_of_screen(name);
  ASSERT_TRUE(before) << before.error();
  EXPECT_EQ(before.value(), kRed);

  painter.reset();
  // The old server must be gone before the next one can take the same display name.
  server.reset();
  server = std::make_unique<testing::XvfbServer>(640, 480, name);
  ASSERT_EQ(server->display_name(), name);
  painter = fill_screen(name, kBlue);
  ASSERT_TRUE(painter);
  // The pool still holds the connection to the first server. Its refresh fails, so a new one is
  // opened, and blue proves that the picture comes from the new server.
  auto after = centre_of_screen(name);
  ASSERT_TRUE(after) << after.error();
  EXPECT_EQ(after.value(), kBlue);

  // And once it is gone for good, the next screenshot says so instead of ending the program.
  painter.reset();
  server.reset();
  // Here the pooled connection fails its refresh and opening a new one fails too, which gives the
  // connect error.
  auto gone = centre_of_screen(name);
  ASSERT_FALSE(gone);
  EXPECT_NE(gone.error().find("could not connect to the X11 display"), std::string::npos) << gone.error();
}

TEST(X11NoDisplay, WaylandWithoutX11IsExplained) {
  const char* saved = std::getenv("DISPLAY");
  // Copied because the pointer from getenv may no longer be valid once the environment changes.
  const std::string saved_display = saved != nullptr ? saved : "";
  ::unsetenv("DISPLAY");
  ::setenv("WAYLAND_DISPLAY", "wayland-0", 1);
  X11Screens screens;
  auto displays = screens.list_displays();
  ::unsetenv("WAYLAND_DISPLAY");
  // Restored before the assertions: a failed one would leave the test early and later tests would
  // run without DISPLAY.
  if (!saved_display.empty()) ::setenv("DISPLAY", saved_display.c_str(), 1);
  ASSERT_FALSE(displays);
  EXPECT_NE(displays.error().find("Wayland session gives it no X11 display"), std::string::npos);
}

}  // namespace
}  // namespace velmo::capture
