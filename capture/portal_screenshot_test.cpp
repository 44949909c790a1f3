// Screenshots on a real Wayland desktop: scripts/with-sway.sh starts headless sway showing four
// coloured quadrants, with or without the desktop portal, and runs this inside it. Without the
// portal, a stand-in on the bare bus gives the answers the wlroots portal never gives: the user's
// refusal, a missing or unreadable picture, no answer at all.
#include "capture/portal_screenshot.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "capture/capture_host.h"
#include "capture/commands.h"
#include "capture/png_test_support.h"
#include "contract/test_fakes.h"

namespace velmo::capture {
namespace {

using Rgb = std::array<int, 4>;
using testing::decode_png_base64;
using testing::DecodedPng;

// An unset variable reads as an empty string, which matches neither "running" nor "absent", so a
// test started outside the harness stops at its first assertion.
std::string harness_portal() {
  const char* portal = std::getenv("VELMO_TEST_PORTAL");
  return portal ? portal : "";
}

// As the program sets itself up: the session is told by the environment the harness gave.
DecodedPng capture_screen_command(std::string* error) {
  // Declared before the table, so that it is destroyed after it: the table's commands are
  // registered with a reference to this host.
  const auto host = make_platform_capture_host(detect_display_session(session_signals_from_environment("")));
  shell::testing::FakeWindowShell windows;
  shell::CommandTable table;
  register_commands(table, windows, *host);
  auto result = table.find("capture_screen")->body(shell::Json::object());
  // On failure the sentence goes to `error` and the caller gets a default DecodedPng, which the
  // tests expect not to be ok. On success `error` is left as it was.
  if (!result) {
    *error = result.error();
    return {};
  }
  return decode_png_base64(result.value().get<std::string>());
}

// The picture is 1280 x 800, so each quadrant measures 640 x 400 and the four probes sit at the
// quadrants' middles, such as (320, 200) for the top left one. Four different colours in the right
// places also rule out a blank, flipped or swapped picture.
TEST(WaylandPortal, TheScreenshotIsTheDesktopsPictureNotAnEmptyXwaylandScreen) {
  ASSERT_EQ(harness_portal(), "running") << "Run this through scripts/with-sway.sh.";
  std::string error;
  const DecodedPng png = capture_screen_command(&error);
  ASSERT_TRUE(png.ok) << error << png.error;
  EXPECT_EQ(png.width, 1280);
  EXPECT_EQ(png.height, 800);
  // In PNG, colour type 6 is RGB with alpha, which is why the probes compare four channels.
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
  // The whole text is compared, so nothing may be wrapped around it.
  // PortalScreenshot::capture_failure returns its detail unchanged, where the default would add
  // the advice for a Mac.
  EXPECT_EQ(error, kNoScreenshotPortal);
}

// Owns org.freedesktop.portal.Desktop on a connection and a thread of its own and answers every
// Screenshot request with the answer it was given: a Response signal on the request's path, as a portal does.
class FakePortal {
 public:
  struct Answer {
    std::optional<guint32> response;  // empty: never answers
    std::string uri;                  // empty: the results carry none
  };
  // Returns only once run() has left `starting`, whether it succeeded or not. After that state_ no
  // longer changes, so serving() can read it without the lock.
  FakePortal() {
    // Started in the body, when the members declared after thread_ are already initialised,
    // because run() uses them at once.
    thread_ = std::thread([this] { run(); });
    std::unique_lock lock(mutex_);
    // The predicate covers a notification sent before this wait begins, as well as spurious
    // wake-ups.
    ready_.wait(lock, [this] { return state_ != State::starting; });
  }
  ~FakePortal() {
    // Queues the quit as a source on the portal's own context instead of calling it from here. A
    // quit that came before g_main_loop_run would be lost, whereas a queued one waits until the
    // loop runs.
    g_main_context_invoke(
        context_,
        [](gpointer loop) {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
    // The thread must be over before the members go, since on_call locks mutex_ and reads answer_.
    thread_.join();
  }
  FakePortal(const FakePortal&) = delete;
  FakePortal& operator=(const FakePortal&) = delete;
  bool serving() const { return state_ == State::serving; }
  // Holds for the calls that arrive from now on; on_call copies the answer under the same lock.
  void answer_with(Answer answer) {
    const std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
  }

 private:
  // `failed` is a state of its own so that the constructor also wakes up when no bus could be had,
  // and the test can stop at serving().
  enum class State { starting, serving, failed };

  void run() {
    context_ = g_main_context_new();
    // Must come before connect(): GIO delivers a registered object's method calls to the context
    // that was the thread's default at registration. Without it they would go to the global
    // default context, which nothing here runs.
    g_main_context_push_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    GDBusConnection* bus = connect();
    {
      const std::lock_guard lock(mutex_);
      // Announced before the loop runs. A call arriving in between waits in the context until the
      // loop picks it up.
      state_ = bus != nullptr ? State::serving : State::failed;
    }
    ready_.notify_all();
    if (bus != nullptr) g_main_loop_run(loop_);
    if (bus != nullptr) g_object_unref(bus);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context_);
  }

  // Returns a connection the caller must release, or null when a step failed. It is a private
  // connection, not the one GIO shares within a process, so the fake has a bus name separate from
  // other users of the session bus.
  GDBusConnection* connect() {
    static const char* const kXml =
        "<node><interface name='org.freedesktop.portal.Screenshot'><method name='Screenshot'>"
        "<arg type='s' direction='in'/><arg type='a{sv}' direction='in'/><arg type='o' direction='out'/>"
        "</method></interface></node>";
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    // The MESSAGE_BUS_CONNECTION flag makes GIO say Hello to the bus, which is how the connection
    // gets its unique name.
    GDBusConnection* bus =
        address == nullptr
            ? nullptr
            : g_dbus_connection_new_for_address_sync(
                  address,
                  static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                  nullptr, nullptr, nullptr);
    g_free(address);
    if (bus == nullptr) return nullptr;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kXml, nullptr);
    static const GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
    // The object is registered before the name is requested, so that whoever finds the name owned
    // also finds the object there.
    const guint object = g_dbus_connection_register_object(
        bus, "/org/freedesktop/portal/desktop", node->interfaces[0], &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    // Flag 4 is D-Bus's "do not queue": if another program owns the name, the bus answers at once
    // with something other than 1 instead of putting this connection in a queue.
    GVariant* owned = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    // Stays 0 when the call itself failed, so the check below treats that like a name that was not
    // obtained.
    guint32 reply = 0;
    if (owned != nullptr) {
      g_variant_get(owned, "(u)", &reply);
      g_variant_unref(owned);
    }
    if (object == 0 || reply != 1) {  // 1: the primary owner
      g_object_unref(bus);
      return nullptr;
    }
    return bus;
  }

  // Runs on the portal's thread. It first returns the request's path, then sends the outcome as a
  // signal on that path, which is how the caller matches the two.
  static void on_call(GDBusConnection* bus, const gchar* sender, const gchar*, const gchar*, const gchar*,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakePortal*>(data);
    GVariant* options = g_variant_get_child_value(parameters, 1);
    const gchar* token = "";
    g_variant_lookup(options, "handle_token", "&s", &token);
    // A sender ":1.42" with the token "abc" gives ".../request/1_42/abc". The caller can work out
    // the same path beforehand and subscribe before it asks.
    std::string caller = sender + 1;  // without the leading colon, dots as underscores
    for (char& c : caller) c = c == '.' ? '_' : c;
    const std::string path = "/org/freedesktop/portal/desktop/request/" + caller + "/" + token;
    // Only now, because `token` was looked up with "&s" and points into `options`; the path holds
    // its own copy.
    g_variant_unref(options);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", path.c_str()));
    Answer answer;
    {
      const std::lock_guard lock(self->mutex_);
      // Copied so that the lock is not held while talking to the bus.
      answer = self->answer_;
    }
    // The caller already has its request path but hears nothing more, so only its own time limit
    // ends the wait.
    if (!answer.response) return;
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    if (!answer.uri.empty())
      g_variant_builder_add(&results, "{sv}", "uri", g_variant_new_string(answer.uri.c_str()));
    // Addressed to `sender` alone, not broadcast. Building the tuple also uses up `results`, so
    // the builder needs no clearing.
    g_dbus_connection_emit_signal(bus, sender, path.c_str(), "org.freedesktop.portal.Request", "Response",
                                  g_variant_new("(ua{sv})", *answer.response, &results), nullptr);
  }

  std::thread thread_;
  // Guards state_ while the thread starts, and answer_ afterwards.
  std::mutex mutex_;
  std::condition_variable ready_;
  State state_ = State::starting;
  Answer answer_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
};

// A 2 x 1 picture, red then blue, where the portal would leave it.
std::string write_picture(const std::filesystem::path& path) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 2, 1);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  const guchar row[] = {0xe0, 0x10, 0x10, 0x10, 0x40, 0xe0};
  // One row without alpha is exactly these six bytes, so the pixbuf's row padding does not matter.
  std::copy(std::begin(row), std::end(row), pixels);
  // EXPECT, since ASSERT cannot be used in a function that returns a value. The first nullptr
  // declines the error, the second ends the list of options.
  EXPECT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr));
  g_object_unref(pixbuf);
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string text = uri;
  g_free(uri);
  return text;
}

TEST(WaylandWithoutPortal, EveryAnswerOfTheDesktopOtherThanAPictureIsASentence) {
  ASSERT_EQ(harness_portal(), "absent") << "Run this through scripts/with-sway.sh --no-portal.";
  FakePortal portal;
  ASSERT_TRUE(portal.serving());
  struct Case {
    FakePortal::Answer answer;
    const char* says;
  };
  // The portal's response codes are 0 for success, 1 for cancelled by the user and 2 for ended in
  // some other way. Success alone is not enough: the third case carries no address and the fourth
  // names a file that does not exist.
  const Case cases[] = {
      {{1, ""}, "The screenshot was cancelled in the desktop's dialog"},
      {{2, ""}, "The desktop did not allow Velmo to take a screenshot"},
      {{0, ""}, "handed Velmo no picture"},
      {{0, "file:///nonexistent/velmo.png"}, "Velmo could not read the screenshot the desktop handed over"},
      {{std::nullopt, ""}, "The desktop did not answer Velmo's screenshot request in time"},
  };
  // Short, because the last case waits out the full limit. One source serves all cases, so a
  // failed request must not spoil the next.
  PortalScreenshot source(std::chrono::milliseconds(300));
  for (const auto& c : cases) {
    portal.answer_with(c.answer);
    const auto shot = source.capture_display(source.list_displays().value().at(0));
    ASSERT_FALSE(shot) << c.says;
    EXPECT_NE(source.capture_failure(shot.error()).find(c.says), std::string::npos) << shot.error();
  }
}

TEST(WaylandWithoutPortal, ThePictureIsReadAndOnlyATemporaryCopyIsRemoved) {
  ASSERT_EQ(harness_portal(), "absent") << "Run this through scripts/with-sway.sh --no-portal.";
  FakePortal portal;
  ASSERT_TRUE(portal.serving());
  PortalScreenshot source(std::chrono::seconds(10));
  // The process id keeps simultaneous runs from touching each other's files.
  const std::string name = "velmo-portal-" + std::to_string(::getpid()) + ".png";
  // The same picture is handed over from two folders: from the temporary one the source must
  // delete it after reading, from the home folder it must leave it alone.
  for (const auto& [folder, removed] : {std::pair{std::filesystem::path(g_get_tmp_dir()), true},
                                        std::pair{std::filesystem::path(g_get_home_dir()), false}}) {
    const auto file = folder / name;
    portal.answer_with({0, write_picture(file)});
    const auto shot = source.capture_display(source.list_displays().value().at(0));
    ASSERT_TRUE(shot) << shot.error();
    const PixelView& picture = shot.value();
    ASSERT_EQ(picture.width, 2);
    ASSERT_EQ(picture.height, 1);
    // The file has no alpha, so 255 must have been added. At four bytes a pixel, the blue one
    // starts at data[4].
    EXPECT_EQ((Rgb{picture.data[0], picture.data[1], picture.data[2], picture.data[3]}),
              (Rgb{0xe0, 0x10, 0x10, 255}));
    EXPECT_EQ((Rgb{picture.data[4], picture.data[5], picture.data[6], picture.data[7]}),
              (Rgb{0x10, 0x40, 0xe0, 255}));
    EXPECT_EQ(std::filesystem::exists(file), !removed) << file;
    // Clears the copy left in the home folder; for a file already gone this does nothing and does
    // not throw.
    std::filesystem::remove(file);
  }
}

}  // namespace
}  // namespace velmo::capture
