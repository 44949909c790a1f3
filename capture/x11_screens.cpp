/*
 * Reads pictures of displays and windows from the X root window, over a connection that outlives
 * the object using it. Listing and capturing start with connect(), which prefers the connection
 * already held, then the pooled one if it still answers, then a new one. Both captures clip their
 * rectangle to the root and end in read_root_area, which tries shared memory before an ordinary
 * image request. The view they return points into memory owned by the connection, so it is good
 * only until the next capture on the same object or the end of that object.
 */
#include "capture/x11_screens.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace velmo::capture {
namespace {

// XCB allocates replies and errors with malloc and leaves them to the caller, so they must go
// through free and not delete.
template <class T>
struct FreeDeleter {
  void operator()(T* p) const { std::free(p); }
};
template <class T>
using XcbReply = std::unique_ptr<T, FreeDeleter<T>>;

// A null error gives code 0, which is what callers pass on when a request failed without the
// server naming a reason.
std::string x_error_text(const xcb_generic_error_t* error) {
  return "(X error " + std::to_string(error == nullptr ? 0 : error->error_code) + ")";
}

constexpr char kConnectionBroke[] =
    "The connection to the X server broke while reading the screen. Check that the desktop session is still "
    "running and try again.";

// How the server lays out one pixel of the root window, and how to get 8-bit RGBA out of it.
struct PixelLayout {
  // open_connection fills these in. Zero bits per pixel or a zero red mask means that no matching
  // format or visual was found, and such a display is rejected there.
  int bits_per_pixel = 0;
  int scanline_pad = 0;
  bool msb_first = false;
  std::uint32_t red_mask = 0, green_mask = 0, blue_mask = 0;

  // Almost every server today: B, G, R, unused, which the scaler and the PNG writer read as is.
  bool bgrx() const {
    // With the least significant byte first, a blue mask of 0xff puts blue in byte 0 and red in
    // byte 2. A server that sends the most significant byte first has the bytes the other way
    // round and goes through to_rgba.
    return bits_per_pixel == 32 && !msb_first && red_mask == 0xff0000 && green_mask == 0xff00 &&
           blue_mask == 0xff;
  }
};

// Stretches a channel of any width to 0..255, rounding to nearest. With mask 0xf800 and pixel
// 0x8000 the shift is 11, the value 16 and the maximum 31, so the result is (4080 + 15) / 31 =
// 132; the full value 31 gives 255. An empty mask returns early because it would lead to a shift
// by 32 and a division by zero.
int channel(std::uint32_t pixel, std::uint32_t mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const int bits = std::popcount(mask);
  const std::uint32_t value = (pixel & mask) >> shift;
  const std::uint32_t max = (1u << bits) - 1;
  return static_cast<int>((value * 255 + max / 2) / max);
}

// Builds the value byte by byte, so neither this machine's byte order nor the alignment of p
// matters. The bytes 0x34 0x12 give 0x1234, or 0x3412 with msb_first.
std::uint32_t read_pixel(const std::uint8_t* p, int bytes, bool msb_first) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) {
    const int shift = msb_first ? (bytes - 1 - i) * 8 : i * 8;
    v |= std::uint32_t{p[i]} << shift;
  }
  return v;
}

// Bytes from one row to the next, with each row padded to a multiple of scanline_pad bits. Three
// pixels of 24 bits are 72 bits, which a pad of 32 rounds up to 96, so 12 bytes and not 9. A pad
// of zero counts as 32.
std::size_t row_stride(int width, const PixelLayout& layout) {
  const int pad = layout.scanline_pad > 0 ? layout.scanline_pad : 32;
  return static_cast<std::size_t>((width * layout.bits_per_pixel + pad - 1) / pad * pad / 8);
}

// ZPixmap rows of any other layout, turned into packed RGBA with full opacity.
RgbaImage to_rgba(const std::uint8_t* data, int width, int height, const PixelLayout& layout) {
  RgbaImage image = RgbaImage::blank(width, height);
  const std::size_t stride = row_stride(width, layout);
  const int bytes = layout.bits_per_pixel / 8;
  for (int y = 0; y < height; ++y) {
    // Each row starts from the stride and not from where the last one ended, which skips the
    // padding; the output rows have none.
    const std::uint8_t* row = data + stride * static_cast<std::size_t>(y);
    std::uint8_t* out =
        image.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4;
    for (int x = 0; x < width; ++x, row += bytes, out += 4) {
      const std::uint32_t pixel = read_pixel(row, bytes, layout.msb_first);
      out[0] = static_cast<std::uint8_t>(channel(pixel, layout.red_mask));
      out[1] = static_cast<std::uint8_t>(channel(pixel, layout.green_mask));
      out[2] = static_cast<std::uint8_t>(channel(pixel, layout.blue_mask));
      out[3] = 255;
    }
  }
  return image;
}

// Called when neither the constructor nor DISPLAY names a display. A WAYLAND_DISPLAY that is set
// but empty counts as not set.
std::string no_display_sentence() {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (wayland != nullptr && *wayland != '\0') {
    return "Velmo takes screenshots through X11, and this Wayland session gives it no X11 display. Log in "
           "with an X11 (Xorg) session, or enable Xwayland, to take screenshots.";
  }
  return "Velmo found no X11 display to take a screenshot of, because DISPLAY is not set. Start Velmo from "
         "your desktop session.";
}

// A shared-memory segment the X server writes pictures into: a full screen then never travels
// through the socket. It lives as long as its connection, so both sides have its pages mapped
// and the kernel does not fill 20 fresh megabytes for every screenshot.
class SharedImage {
 public:
  // Creates the segment, maps it here, then has the server map it. A failure at any step leaves
  // attached_ false instead of raising an error, so callers must check attached() before using the
  // segment.
  SharedImage(xcb_connection_t* xcb, std::size_t size) : xcb_(xcb), size_(size) {
    const int id = ::shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0) return;
    void* memory = ::shmat(id, nullptr, 0);
    // shmat reports failure as the address -1, not as null. Nobody has the segment mapped at this
    // point, so it is removed at once or it would outlive the process.
    if (memory == reinterpret_cast<void*>(-1)) {
      ::shmctl(id, IPC_RMID, nullptr);
      return;
    }
    memory_ = static_cast<std::uint8_t*>(memory);
    segment_ = xcb_generate_id(xcb);
    // The checked request waits for the server's verdict. By the time the id is marked for removal
    // below, the server has either mapped the segment or refused it.
    XcbReply<xcb_generic_error_t> refused(
        xcb_request_check(xcb, xcb_shm_attach_checked(xcb, segment_, static_cast<std::uint32_t>(id), 0)));
    // Marked for removal now, so the segment goes away with the last detach even if we crash.
    ::shmctl(id, IPC_RMID, nullptr);
    attached_ = !refused;
  }
  ~SharedImage() {
    if (attached_) {
      // XCB only queues the request, so without the flush the server could keep its mapping long
      // after ours is gone.
      xcb_shm_detach(xcb_, segment_);
      xcb_flush(xcb_);
    }
    if (memory_ != nullptr) ::shmdt(memory_);
  }
  SharedImage(const SharedImage&) = delete;
  SharedImage& operator=(const SharedImage&) = delete;

  bool attached() const { return attached_; }
  std::size_t size() const { return size_; }
  xcb_shm_seg_t segment() const { return segment_; }
  const std::uint8_t* data() const { return memory_; }

 private:
  xcb_connection_t* xcb_;
  std::size_t size_;
  std::uint8_t* memory_ = nullptr;
  xcb_shm_seg_t segment_ = 0;
  bool attached_ = false;
};

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

// Cuts the rectangle down to the part inside 0..max. A window at x = -50 that is 400 wide keeps
// left 0 and right 350, so its width becomes 350. One wholly outside would come out negative and
// is raised to zero, which callers treat as nothing to capture.
Rect clip(Rect r, int max_width, int max_height) {
  const int left = std::max(r.x, 0);
  const int top = std::max(r.y, 0);
  const int right = std::min(r.x + r.width, max_width);
  const int bottom = std::min(r.y + r.height, max_height);
  return {left, top, std::max(right - left, 0), std::max(bottom - top, 0)};
}

}  // namespace

// Everything that is worth keeping from one screenshot to the next. The layout is fixed when the
// connection opens, while the root size is read again whenever the connection leaves the pool. It
// owns the xcb handle, so a copy would disconnect twice.
struct X11Screens::Connection {
  // The display name it was opened with, which the pool compares before handing it out.
  std::string name;
  xcb_connection_t* xcb = nullptr;
  xcb_window_t root = 0;
  int root_width = 0;
  int root_height = 0;
  PixelLayout layout;
  // Turned to false for good when a segment cannot be attached, even if the server has the
  // extension.
  std::optional<bool> shares_memory;   // asked once per connection
  std::optional<bool> lists_monitors;  // RandR 1.5, likewise
  std::unique_ptr<SharedImage> shared;
  // The last picture when it could not be handed out in place.
  XcbReply<xcb_get_image_reply_t> reply;
  RgbaImage converted;

  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() {
    shared.reset();  // detaches through the connection, so before it closes
    if (xcb != nullptr) xcb_disconnect(xcb);
  }

  bool broken() const { return xcb_connection_has_error(xcb) != 0; }

  // One round trip: whether the server still answers, and the root window's size now (monitors
  // come and go while a connection waits in the pool).
  bool refresh() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(xcb)) std::free(event);
    XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(xcb, xcb_get_geometry(xcb, root), nullptr));
    // Any missing reply counts as a dead connection, and connect() then closes it and opens
    // another.
    if (!geometry) return false;
    root_width = geometry->width;
    root_height = geometry->height;
    return true;
  }

  // Drops what belongs to one screenshot; the shared segment stays for the next.
  void forget_picture() {
    reply.reset();
    converted = RgbaImage{};
  }
};

namespace {

using Connection = X11Screens::Connection;

// Connections waiting for the next screenshot. One is kept: screenshots come one after another,
// and each kept connection holds a screen-sized segment. Two at once open a second connection,
// which is closed again when it is handed back.
class ConnectionPool {
 public:
  // Moves the connection out, so two threads never hold the same one. A connection to another
  // display stays where it is. The caller must still call refresh(), since the server may have
  // gone in the meantime.
  std::unique_ptr<Connection> take(const std::string& name) {
    std::lock_guard lock(mutex_);
    if (!idle_ || idle_->name != name) return nullptr;
    return std::move(idle_);
  }
  // The newest connection wins: with one idle already, that one is swapped out and closed.
  void give(std::unique_ptr<Connection> connection) {
    std::unique_ptr<Connection> replaced;
    {
      std::lock_guard lock(mutex_);
      replaced = std::exchange(idle_, std::move(connection));
    }
    // `replaced` closes here, outside the lock: closing talks to the server.
  }

 private:
  std::mutex mutex_;
  std::unique_ptr<Connection> idle_;
};

ConnectionPool& pool() {
  static ConnectionPool instance;
  return instance;
}

Result<std::unique_ptr<Connection>> open_connection(const std::string& name) {
  using R = Result<std::unique_ptr<Connection>>;
  auto c = std::make_unique<Connection>();
  c->name = name;
  int screen_number = 0;
  // XCB reports a failed connect through the error state of the handle, and even a failed handle
  // has to be disconnected. The Connection owns it from here on, so each early return below cleans
  // up.
  c->xcb = xcb_connect(name.c_str(), &screen_number);
  if (c->xcb == nullptr || c->broken()) {
    return R::fail("Velmo could not connect to the X11 display \"" + name +
                   "\". Check that your desktop session is running and that Velmo may use its display.");
  }
  const xcb_setup_t* setup = xcb_get_setup(c->xcb);
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
  // Steps to the screen named in the display string: for :0.1 the number is 1, so the iterator
  // moves once. Running out of screens leaves rem at zero.
  for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) {
    return R::fail("The X11 display \"" + name + "\" has no screen " + std::to_string(screen_number) +
                   ". Check the DISPLAY setting and try again.");
  }
  const xcb_screen_t* screen = screens.data;
  c->root = screen->root;
  c->root_width = screen->width_in_pixels;
  c->root_height = screen->height_in_pixels;
  c->layout.msb_first = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
  // The channel masks belong to the root's visual, which can be listed under any depth, so all
  // depths are searched.
  for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem > 0; xcb_depth_next(&depths)) {
    for (auto v = xcb_depth_visuals_iterator(depths.data); v.rem > 0; xcb_visualtype_next(&v)) {
      if (v.data->visual_id != screen->root_visual) continue;
      c->layout.red_mask = v.data->red_mask;
      c->layout.green_mask = v.data->green_mask;
      c->layout.blue_mask = v.data->blue_mask;
    }
  }
  // Depth and storage size are different things: a 24-bit root is commonly stored in 32 bits per
  // pixel. Hence the lookup by depth.
  for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem > 0; xcb_format_next(&f)) {
    if (f.data->depth == screen->root_depth) {
      c->layout.bits_per_pixel = f.data->bits_per_pixel;
      c->layout.scanline_pad = f.data->scanline_pad;
    }
  }
  // read_pixel handles whole bytes, at most four of them. Zero passes the test for a multiple of
  // 8, so the lower bound is what catches a depth without a format. A zero red mask means that
  // pixels are not direct colours, or that the visual was not found.
  const bool readable = c->layout.bits_per_pixel % 8 == 0 && c->layout.bits_per_pixel >= 8 &&
                        c->layout.bits_per_pixel <= 32 && c->layout.red_mask != 0;
  if (!readable) {
    return R::fail("The X11 display \"" + name + "\" uses a colour format Velmo cannot read (" +
                   std::to_string(screen->root_depth) +
                   "-bit, no true colour). Run the display in 24-bit colour.");
  }
  return R::ok(std::move(c));
}

// A yes says only that the server knows the extension. Whether it can reach this process's memory
// shows when SharedImage tries to attach.
bool server_shares_memory(xcb_connection_t* xcb) {
  const xcb_query_extension_reply_t* shm = xcb_get_extension_data(xcb, &xcb_shm_id);
  if (shm == nullptr || !shm->present) return false;
  XcbReply<xcb_shm_query_version_reply_t> version(
      xcb_shm_query_version_reply(xcb, xcb_shm_query_version(xcb), nullptr));
  return version != nullptr;
}

// The server answers with the version it will speak, so 1.4 is too old while 1.5 and 2.0 both
// pass. The monitor list requested in list_displays needs 1.5.
bool server_lists_monitors(xcb_connection_t* xcb) {
  const xcb_query_extension_reply_t* randr = xcb_get_extension_data(xcb, &xcb_randr_id);
  if (randr == nullptr || !randr->present) return false;
  XcbReply<xcb_randr_query_version_reply_t> version(
      xcb_randr_query_version_reply(xcb, xcb_randr_query_version(xcb, 1, 5), nullptr));
  return version &&
         (version->major_version > 1 || (version->major_version == 1 && version->minor_version >= 5));
}

// The picture as it lies in `data`, in place when the scaler and PNG writer read its layout,
// else converted into the connection's own RGBA image.
PixelView picture_of(Connection& c, const std::uint8_t* data, int width, int height) {
  if (c.layout.bgrx()) return {data, width, height, row_stride(width, c.layout), PixelOrder::bgrx};
  c.converted = to_rgba(data, width, height, c.layout);
  return c.converted;
}

Result<PixelView> read_by_request(Connection& c, const Rect& area) {
  using R = Result<PixelView>;
  xcb_generic_error_t* raw_error = nullptr;
  // Kept in the connection and not in a local, because the view may point into this reply.
  c.reply.reset(xcb_get_image_reply(
      c.xcb,
      xcb_get_image(c.xcb, XCB_IMAGE_FORMAT_Z_PIXMAP, c.root, static_cast<std::int16_t>(area.x),
                    static_cast<std::int16_t>(area.y), static_cast<std::uint16_t>(area.width),
                    static_cast<std::uint16_t>(area.height), ~0u),
      &raw_error));
  XcbReply<xcb_generic_error_t> error(raw_error);
  if (!c.reply) {
    // No reply and no error means that the server never answered. A refusal brings an error and
    // leaves the connection usable.
    if (!error && c.broken()) return R::fail(kConnectionBroke);
    return R::fail("The X server refused to hand over the screen's picture " + x_error_text(error.get()) +
                   ". Check that it allows screenshots and try again.");
  }
  // Checked before any pixel is read, since to_rgba trusts the size it is given. A 1280 x 800 area
  // at 32 bits needs 5120 x 800 = 4,096,000 bytes.
  const auto length = static_cast<std::size_t>(xcb_get_image_data_length(c.reply.get()));
  if (length < row_stride(area.width, c.layout) * static_cast<std::size_t>(area.height)) {
    return R::fail("The X server sent a screen picture smaller than asked for. Try again.");
  }
  return R::ok(picture_of(c, xcb_get_image_data(c.reply.get()), area.width, area.height));
}

// Expects an area that is not empty and lies inside the root, as both captures make sure with
// clip(); the server refuses an area that reaches beyond it.
Result<PixelView> read_root_area(Connection& c, const Rect& area) {
  c.forget_picture();
  // A server elsewhere on the network, or in another IPC namespace, cannot attach our memory;
  // then the picture comes the ordinary way.
  if (!c.shares_memory) c.shares_memory = server_shares_memory(c.xcb);
  if (*c.shares_memory) {
    const std::size_t size = row_stride(area.width, c.layout) * static_cast<std::size_t>(area.height);
    // The segment only ever grows. A window picture after a full screen reuses the larger one,
    // with its rows packed from the start by the window's own stride.
    if (!c.shared || c.shared->size() < size) {
      c.shared.reset();  // the old one first: two screen-sized segments at once are not needed
      c.shared = std::make_unique<SharedImage>(c.xcb, size);
    }
    if (c.shared->attached()) {
      xcb_generic_error_t* error = nullptr;
      XcbReply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
          c.xcb,
          xcb_shm_get_image(c.xcb, c.root, static_cast<std::int16_t>(area.x),
                            static_cast<std::int16_t>(area.y), static_cast<std::uint16_t>(area.width),
                            static_cast<std::uint16_t>(area.height), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP,
                            c.shared->segment(), 0),
          &error));
      XcbReply<xcb_generic_error_t> refused(error);
      // If the server refuses this one request on a live connection, the code falls through to
      // read_by_request, and shared memory is tried again next time.
      if (reply) return Result<PixelView>::ok(picture_of(c, c.shared->data(), area.width, area.height));
      if (c.broken()) return Result<PixelView>::fail(kConnectionBroke);
    } else {
      // Remembers the refusal, so later screenshots on this connection skip the attempt.
      c.shared.reset();
      c.shares_memory = false;
    }
  }
  return read_by_request(c, area);
}

}  // namespace

X11Screens::X11Screens(std::string display_name) : display_name_(std::move(display_name)) {}

X11Screens::~X11Screens() {
  // A broken connection is not pooled; it closes together with this object. The picture is dropped
  // before the hand-over, so the idle connection keeps only its segment.
  if (!connection_ || connection_->broken()) return;
  connection_->forget_picture();
  pool().give(std::move(connection_));
}

Result<X11Screens::Connection*> X11Screens::connect() {
  using R = Result<Connection*>;
  // Returned without asking the server again. If the connection has died since, the request that
  // follows finds out and reports it.
  if (connection_) return R::ok(connection_.get());
  std::string name = display_name_;
  if (name.empty()) {
    const char* env = std::getenv("DISPLAY");
    if (env == nullptr || *env == '\0') return R::fail(no_display_sentence());
    name = env;
  }
  std::unique_ptr<Connection> kept = pool().take(name);
  // The server may have gone away, or been restarted, since the connection was last used.
  if (kept && kept->refresh()) {
    connection_ = std::move(kept);
    return R::ok(connection_.get());
  }
  // Closes a connection that failed its refresh before the new one is opened.
  kept.reset();
  auto opened = open_connection(name);
  if (!opened) return R::fail(opened.error());
  connection_ = std::move(opened).value();
  return R::ok(connection_.get());
}

Result<std::vector<DisplayInfo>> X11Screens::list_displays() {
  using R = Result<std::vector<DisplayInfo>>;
  auto connected = connect();
  if (!connected) return R::fail(connected.error());
  Connection& c = *connected.value();

  if (!c.lists_monitors) c.lists_monitors = server_lists_monitors(c.xcb);
  if (!*c.lists_monitors) {
    // Without RandR 1.5 the whole screen is the one display, and nobody says it is primary.
    return R::ok({DisplayInfo{"screen", 0, 0, c.root_width, c.root_height, std::nullopt}});
  }
  XcbReply<xcb_randr_get_monitors_reply_t> monitors(
      xcb_randr_get_monitors_reply(c.xcb, xcb_randr_get_monitors(c.xcb, c.root, 1), nullptr));
  if (!monitors) {
    if (c.broken()) return R::fail(kConnectionBroke);
    // The server is alive but gave no list, which counts as no displays and not as a failure.
    return R::ok({});
  }
  std::vector<DisplayInfo> displays;
  // Runs parallel to displays: names[i] is the pending request for the name of displays[i].
  std::vector<xcb_get_atom_name_cookie_t> names;
  for (auto m = xcb_randr_get_monitors_monitors_iterator(monitors.get()); m.rem > 0;
       xcb_randr_monitor_info_next(&m)) {
    DisplayInfo info;
    info.x = m.data->x;
    info.y = m.data->y;
    info.width = m.data->width;
    info.height = m.data->height;
    info.primary = m.data->primary != 0;
    displays.push_back(std::move(info));
    // All names asked for before any answer is read: one round trip for them all.
    names.push_back(xcb_get_atom_name(c.xcb, m.data->name));
  }
  for (std::size_t i = 0; i < displays.size(); ++i) {
    xcb_generic_error_t* raw_error = nullptr;
    XcbReply<xcb_get_atom_name_reply_t> name(xcb_get_atom_name_reply(c.xcb, names[i], &raw_error));
    XcbReply<xcb_generic_error_t> error(raw_error);
    // The name arrives without a terminating zero, so its length is passed along. If the lookup
    // fails, the first monitor is called monitor 1 and the listing still succeeds.
    displays[i].name = name ? std::string(xcb_get_atom_name_name(name.get()),
                                          static_cast<std::size_t>(xcb_get_atom_name_name_length(name.get())))
                            : "monitor " + std::to_string(i + 1);
  }
  return R::ok(std::move(displays));
}

Result<PixelView> X11Screens::capture_display(const DisplayInfo& display) {
  using R = Result<PixelView>;
  auto connected = connect();
  if (!connected) return R::fail(connected.error());
  Connection& c = *connected.value();
  // The display may come from an earlier listing, so its rectangle is cut to the root size this
  // connection knows.
  const Rect area = clip({display.x, display.y, display.width, display.height}, c.root_width, c.root_height);
  if (area.width == 0 || area.height == 0) {
    return R::fail("The display " + display.name +
                   " lies outside the X screen, so there is nothing to capture. "
                   "Check the display arrangement and try again.");
  }
  return read_root_area(c, area);
}

Result<PixelView> X11Screens::capture_window(std::uint64_t native_id) {
  using R = Result<PixelView>;
  auto connected = connect();
  if (!connected) return R::fail(connected.error());
  Connection& c = *connected.value();
  const auto window = static_cast<xcb_window_t>(native_id);

  // Asked together, answered in one round trip.
  const auto attributes_cookie = xcb_get_window_attributes(c.xcb, window);
  const auto geometry_cookie = xcb_get_geometry(c.xcb, window);
  // A window's own geometry is relative to its parent, which may be a window manager's frame.
  // Translating its corner (0, 0) gives the position on the root.
  const auto position_cookie = xcb_translate_coordinates(c.xcb, window, c.root, 0, 0);
  xcb_generic_error_t* e1 = nullptr;
  xcb_generic_error_t* e2 = nullptr;
  xcb_generic_error_t* e3 = nullptr;
  XcbReply<xcb_get_window_attributes_reply_t> attributes(
      xcb_get_window_attributes_reply(c.xcb, attributes_cookie, &e1));
  XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c.xcb, geometry_cookie, &e2));
  XcbReply<xcb_translate_coordinates_reply_t> position(
      xcb_translate_coordinates_reply(c.xcb, position_cookie, &e3));
  // Takes over all three errors so that they are freed, whichever of the requests failed.
  XcbReply<xcb_generic_error_t> error1(e1), error2(e2), error3(e3);
  if (!attributes || !geometry || !position) {
    if (c.broken()) return R::fail(kConnectionBroke);
    return R::fail("The Velmo window closed before it could be photographed. Open it again and try again.");
  }
  // Viewable means that the window and all its ancestors are mapped. Without this check the root
  // would be read at the window's place and show whatever else is there.
  if (attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
    return R::fail("The Velmo window is not shown on the screen right now. Show the window and try again.");
  }
  const Rect area = clip({position->dst_x, position->dst_y, geometry->width, geometry->height}, c.root_width,
                         c.root_height);
  if (area.width == 0 || area.height == 0) {
    return R::fail(
        "The Velmo window lies outside the screen, so there is nothing of it to photograph. Move it "
        "onto the screen and try again.");
  }
  return read_root_area(c, area);
}

// Nothing connects here: DISPLAY is read when the source is first used.
std::unique_ptr<ScreenSource> make_screen_source() { return std::make_unique<X11Screens>(); }

}  // namespace velmo::capture
