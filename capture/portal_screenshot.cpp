/*
 * Takes a screenshot by asking the desktop portal over D-Bus, waiting for the signal that carries
 * the answer, and reading the picture from the URI in it. The order is fixed: private main
 * context, bus, subscription, call, wait. The signal handler and the waiting loop share one Answer
 * in capture_display's frame, so the subscription must end before that frame does. Failures come
 * back as sentences for the user.
 */
#include "capture/portal_screenshot.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <optional>

namespace velmo::capture {

const char* const kNoScreenshotPortal =
    "Velmo cannot take screenshots on this Wayland desktop because no screenshot portal is running. "
    "Install xdg-desktop-portal and the portal of your desktop (xdg-desktop-portal-gnome, "
    "xdg-desktop-portal-kde or xdg-desktop-portal-wlr), then log out and back in.";

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
// Also the stem of the request paths built by request_path.
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
// The portal's own limit for the call that opens the request, not for the user's answer.
constexpr int kCallTimeoutMs = 30'000;

// Takes an untyped pointer so that one deleter serves the different GObject types below; GVariant
// and GError are not GObjects and need their own.
struct ObjectUnref {
  void operator()(gpointer object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
struct VariantUnref {
  void operator()(GVariant* value) const {
    if (value != nullptr) g_variant_unref(value);
  }
};
struct ErrorFree {
  void operator()(GError* error) const {
    if (error != nullptr) g_error_free(error);
  }
};
using ConnectionPtr = std::unique_ptr<GDBusConnection, ObjectUnref>;
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;
using FilePtr = std::unique_ptr<GFile, ObjectUnref>;
using StreamPtr = std::unique_ptr<GFileInputStream, ObjectUnref>;
using PixbufPtr = std::unique_ptr<GdkPixbuf, ObjectUnref>;

// Separates a portal that is not there from one that is there and failed, so that capture_display
// can pick its advice. Error codes mean something only within their domain, so that is compared
// first. `error` must not be null.
bool portal_missing(const GError* error) {
  if (error->domain != G_DBUS_ERROR) return false;
  switch (error->code) {
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_UNKNOWN_METHOD:
    case G_DBUS_ERROR_UNKNOWN_INTERFACE:
    case G_DBUS_ERROR_UNKNOWN_OBJECT:
      return true;
    default:
      return false;
  }
}

// The object path the portal gives the request: its sender's unique name without the leading
// colon and with dots as underscores, then our token.
std::string request_path(const char* unique_name, const std::string& token) {
  // For ":1.42" and the token "velmo7_1" the path ends in "/request/1_42/velmo7_1".
  std::string sender = unique_name + (unique_name[0] == ':' ? 1 : 0);
  for (char& c : sender) {
    if (c == '.') c = '_';
  }
  return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

// Filled by on_response and read by capture_display. `response` starts at a value other than 0, so
// an answer nobody filled in cannot pass for success.
struct Answer {
  bool done = false;
  guint32 response = 2;
  std::string uri;
};

void on_response(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                 GVariant* parameters, gpointer data) {
  auto* answer = static_cast<Answer*>(data);
  // A signal of another shape is ignored: `done` stays false and the wait goes on until its limit.
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
  GVariant* results = nullptr;
  g_variant_get(parameters, "(u@a{sv})", &answer->response, &results);
  // "@a{sv}" hands out a reference that must be released, while "&s" below only borrows from
  // `results`. The URI is therefore copied while `owned` is still alive.
  const VariantPtr owned(results);
  const gchar* uri = nullptr;
  if (g_variant_lookup(results, "uri", "&s", &uri) && uri != nullptr) answer->uri = uri;
  // Set even without a URI, as a refusal is an answer too; the caller checks the code and the URI.
  answer->done = true;
}

// Runs the worker thread's own main context while the request is open, so the answer is
// delivered here and never to the toolkit's main loop.
class PrivateContext {
 public:
  // GDBus delivers a signal in the context that was the thread's default when it was subscribed
  // to. This object must therefore exist before the subscription and be used and destroyed on the
  // same thread.
  PrivateContext() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_); }
  ~PrivateContext() {
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }
  PrivateContext(const PrivateContext&) = delete;
  PrivateContext& operator=(const PrivateContext&) = delete;

  // Iterates until `done` or the limit; false when the limit came first.
  bool run_until(const bool& done, std::chrono::milliseconds limit) {
    bool expired = false;
    GSource* timer = g_timeout_source_new(static_cast<guint>(limit.count()));
    g_source_set_callback(
        timer,
        [](gpointer flag) {
          *static_cast<bool*>(flag) = true;
          return G_SOURCE_REMOVE;
        },
        &expired, nullptr);
    // Each iteration blocks until something is ready. Without the timer in this context, a portal
    // that stays silent would hold the loop forever.
    g_source_attach(timer, context_);
    while (!done && !expired) g_main_context_iteration(context_, TRUE);
    // The callback holds the address of the local `expired`. Unreferencing alone would leave the
    // timer attached to the context after an early answer, to write there later.
    g_source_destroy(timer);
    g_source_unref(timer);
    // Returns `done` rather than the timer's flag, so an answer arriving in the same round as the
    // timeout still counts.
    return done;
  }

 private:
  GMainContext* context_;
};

// The process id and a counter keep requests apart: process 4321 yields velmo4321_1, then
// velmo4321_2. The counter is atomic because captures may run on different threads. Letters,
// digits and underscores are all that an object path element may hold.
std::string next_token() {
  static std::atomic<unsigned> counter{0};
  return "velmo" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
}

Result<RgbaImage> load_picture(const std::string& uri) {
  const FilePtr file(g_file_new_for_uri(uri.c_str()));
  GError* raw = nullptr;
  // The decoder runs only when the file could be opened, so at most one of the two calls sets
  // `raw`.
  const StreamPtr stream(g_file_read(file.get(), nullptr, &raw));
  const PixbufPtr loaded(stream ? gdk_pixbuf_new_from_stream(G_INPUT_STREAM(stream.get()), nullptr, &raw)
                                : nullptr);
  const ErrorPtr error(raw);
  if (!loaded) {
    return Result<RgbaImage>::fail("Velmo could not read the screenshot the desktop handed over (" +
                                   std::string(error ? error->message : uri) + "). Try again.");
  }
  // A copy the portal left in the temporary folder itself is ours to remove: a picture of the
  // interview should not linger there for anyone to read. Anything in a folder below it (or
  // elsewhere) may be the user's own, and stays.
  const FilePtr folder(g_file_get_parent(file.get()));
  // Only the direct parent counts: with /tmp as the temporary folder, /tmp/a.png is removed and
  // /tmp/shots/a.png stays. The pixels are already in memory by now, and a failed removal does not
  // spoil the capture.
  const FilePtr tmp(g_file_new_for_path(g_get_tmp_dir()));
  if (folder && g_file_equal(folder.get(), tmp.get())) (void)g_file_delete(file.get(), nullptr, nullptr);

  // Gives four channels whatever the file had: a picture without alpha becomes fully opaque, and
  // FALSE means no colour is turned transparent.
  const PixbufPtr rgba(gdk_pixbuf_add_alpha(loaded.get(), FALSE, 0, 0, 0));
  if (!rgba || gdk_pixbuf_get_bits_per_sample(rgba.get()) != 8) {
    return Result<RgbaImage>::fail("Velmo could not read the screenshot the desktop handed over. Try again.");
  }
  RgbaImage image = RgbaImage::blank(gdk_pixbuf_get_width(rgba.get()), gdk_pixbuf_get_height(rgba.get()));
  const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(rgba.get()));
  const guchar* pixels = gdk_pixbuf_read_pixels(rgba.get());
  // The pixbuf's rows may be padded up to `stride` while ours are packed, so they are copied one
  // by one.
  const std::size_t row = static_cast<std::size_t>(image.width) * 4;
  for (int y = 0; y < image.height; ++y) {
    std::memcpy(image.pixels.data() + row * static_cast<std::size_t>(y),
                pixels + stride * static_cast<std::size_t>(y), row);
  }
  return Result<RgbaImage>::ok(std::move(image));
}

}  // namespace

PortalScreenshot::PortalScreenshot(std::chrono::milliseconds answer_limit) : answer_limit_(answer_limit) {}

// Succeeds without asking the portal, so a missing one is noticed only in capture_display.
Result<std::vector<DisplayInfo>> PortalScreenshot::list_displays() {
  // Which screens there are is the desktop's business; it hands back all of them as one picture.
  return Result<std::vector<DisplayInfo>>::ok({DisplayInfo{"desktop", 0, 0, 0, 0, true}});
}

// Blocks the calling thread, for up to 30 seconds on the call and then up to answer_limit_ on the
// answer. The display passed in is ignored.
Result<PixelView> PortalScreenshot::capture_display(const DisplayInfo&) {
  using Picture = Result<PixelView>;
  PrivateContext context;
  GError* raw = nullptr;
  const ConnectionPtr bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  if (!bus) {
    const ErrorPtr error(raw);
    return Picture::fail(
        "Velmo could not reach the desktop's session bus (D-Bus), through which screenshots on Wayland are "
        "taken. Start Velmo from your desktop session and try again.");
  }
  const std::string token = next_token();
  std::string path = request_path(g_dbus_connection_get_unique_name(bus.get()), token);
  Answer answer;
  // Subscribed before the call, so that an answer as quick as the call itself is not missed.
  const auto subscribe = [&](const std::string& on) {
    return g_dbus_connection_signal_subscribe(bus.get(), nullptr, "org.freedesktop.portal.Request",
                                              "Response", on.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                              on_response, &answer, nullptr);
  };
  guint subscription = subscribe(path);

  // Nothing here needs freeing: the builder takes over the new values, and g_variant_new consumes
  // the builder.
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "interactive", g_variant_new_boolean(FALSE));
  // The reply holds only the request's path. The picture's URI comes later in the signal, which is
  // handled once run_until iterates the context.
  const VariantPtr reply(g_dbus_connection_call_sync(
      bus.get(), kPortalName, kPortalPath, "org.freedesktop.portal.Screenshot", "Screenshot",
      g_variant_new("(sa{sv})", "", &options), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
      nullptr, &raw));
  if (!reply) {
    g_dbus_connection_signal_unsubscribe(bus.get(), subscription);
    // A null reply comes with `raw` set, so `error` can be read below without a check.
    const ErrorPtr error(raw);
    if (portal_missing(error.get())) return Picture::fail(kNoScreenshotPortal);
    return Picture::fail("The desktop's screenshot portal failed (" + std::string(error->message) +
                         "). Try again; if it keeps failing, log out and back in.");
  }
  const gchar* handle = nullptr;
  // `handle` points into `reply` and is not freed. `path` takes a copy when the two differ,
  // because Close needs the real path later.
  g_variant_get(reply.get(), "(&o)", &handle);
  if (handle != nullptr && path != handle && !answer.done) {
    // Portals older than the handle_token convention choose the path themselves.
    g_dbus_connection_signal_unsubscribe(bus.get(), subscription);
    path = handle;
    subscription = subscribe(path);
  }
  const bool answered = context.run_until(answer.done, answer_limit_);
  // Done before looking at the outcome, so that every return below leaves no handler pointing at
  // the local `answer`.
  g_dbus_connection_signal_unsubscribe(bus.get(), subscription);
  if (!answered) {
    // Withdraws the request that nobody waits for any more. No reply is awaited, so the flush is
    // what gets the message out before the connection is released.
    g_dbus_connection_call(bus.get(), kPortalName, path.c_str(), "org.freedesktop.portal.Request", "Close",
                           nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    g_dbus_connection_flush_sync(bus.get(), nullptr, nullptr);
    return Picture::fail(
        "The desktop did not answer Velmo's screenshot request in time. Try again, and if the desktop asks "
        "whether Velmo may take screenshots, allow it.");
  }
  // Only 0 goes on to the picture; a code other than 0 and 1 is reported as a refusal.
  switch (answer.response) {
    case 0:
      break;
    case 1:
      return Picture::fail(
          "The screenshot was cancelled in the desktop's dialog, so Velmo could not see the screen. Ask "
          "again "
          "and allow the screenshot to answer from the screen.");
    default:
      return Picture::fail(
          "The desktop did not allow Velmo to take a screenshot. Allow screenshots for Velmo in your "
          "desktop's "
          "privacy settings, then try again.");
  }
  // on_response leaves this empty when the results have no "uri" string, even if the code says
  // success.
  if (answer.uri.empty()) {
    return Picture::fail("The desktop took the screenshot but handed Velmo no picture. Try again.");
  }
  Result<RgbaImage> loaded = load_picture(answer.uri);
  if (!loaded) return Picture::fail(loaded.error());
  // Moved into the object first, because the view is built from it and a local picture would end
  // with this call.
  picture_ = std::move(loaded).value();
  return Picture::ok(PixelView(picture_));
}

// Fails for every window id without contacting the bus.
Result<PixelView> PortalScreenshot::capture_window(std::uint64_t) {
  return Result<PixelView>::fail(
      "On Wayland Velmo cannot photograph a window by itself; its own window is drawn by the toolkit "
      "instead.");
}

}  // namespace velmo::capture
