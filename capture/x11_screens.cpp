#include "capture/x11_screens.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace velmo::capture {
namespace {

template <class T>
struct FreeDeleter {
  void operator()(T* p) const { std::free(p); }
};
template <class T>
using XcbReply = std::unique_ptr<T, FreeDeleter<T>>;

struct XFreeDeleter {
  void operator()(void* p) const {
    if (p != nullptr) XFree(p);
  }
};

std::string x_error_text(const xcb_generic_error_t* error) {
  return "(X error " + std::to_string(error == nullptr ? 0 : error->error_code) + ")";
}

// How the server lays out one pixel of the root window, and how to get 8-bit RGBA out of it.
struct PixelLayout {
  int bits_per_pixel = 0;
  int scanline_pad = 0;
  bool msb_first = false;
  unsigned long red_mask = 0, green_mask = 0, blue_mask = 0;
};

int channel(std::uint32_t pixel, unsigned long mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const int bits = std::popcount(mask);
  const std::uint32_t value = (pixel & mask) >> shift;
  const std::uint32_t max = (1u << bits) - 1;
  return static_cast<int>((value * 255 + max / 2) / max);
}

std::uint32_t read_pixel(const std::uint8_t* p, int bytes, bool msb_first) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) {
    const int shift = msb_first ? (bytes - 1 - i) * 8 : i * 8;
    v |= std::uint32_t{p[i]} << shift;
  }
  return v;
}

std::size_t row_stride(int width, const PixelLayout& layout) {
  const int pad = layout.scanline_pad > 0 ? layout.scanline_pad : 32;
  return static_cast<std::size_t>((width * layout.bits_per_pixel + pad - 1) / pad * pad / 8);
}

// ZPixmap rows as the server sent them, turned into packed RGBA with full opacity.
RgbaImage to_rgba(const std::uint8_t* data, int width, int height, const PixelLayout& layout) {
  RgbaImage image = RgbaImage::blank(width, height);
  const std::size_t stride = row_stride(width, layout);
  const int bytes = layout.bits_per_pixel / 8;
  const bool common_layout = layout.bits_per_pixel == 32 && !layout.msb_first &&
                             layout.red_mask == 0xff0000 && layout.green_mask == 0xff00 &&
                             layout.blue_mask == 0xff;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = data + stride * static_cast<std::size_t>(y);
    std::uint8_t* out =
        image.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4;
    if (common_layout) {
      // Almost every server today: B, G, R, unused.
      for (int x = 0; x < width; ++x, row += 4, out += 4) {
        out[0] = row[2];
        out[1] = row[1];
        out[2] = row[0];
        out[3] = 255;
      }
      continue;
    }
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

std::string no_display_sentence() {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (wayland != nullptr && *wayland != '\0') {
    return "Velmo takes screenshots through X11, and this Wayland session gives it no X11 display. Log in "
           "with an X11 (Xorg) session, or enable Xwayland, to take screenshots.";
  }
  return "Velmo found no X11 display to take a screenshot of, because DISPLAY is not set. Start Velmo from "
         "your desktop session.";
}

}  // namespace

struct X11Screens::Connection {
  std::unique_ptr<Display, int (*)(Display*)> display{nullptr, XCloseDisplay};
  xcb_connection_t* xcb = nullptr;  // owned by `display`
  Window root = 0;
  int root_width = 0;
  int root_height = 0;
  PixelLayout layout;
};

X11Screens::X11Screens(std::string display_name) : display_name_(std::move(display_name)) {}
X11Screens::~X11Screens() = default;

Result<X11Screens::Connection*> X11Screens::connect() {
  using R = Result<Connection*>;
  if (connection_) return R::ok(connection_.get());
  std::string name = display_name_;
  if (name.empty()) {
    const char* env = std::getenv("DISPLAY");
    if (env == nullptr || *env == '\0') return R::fail(no_display_sentence());
    name = env;
  }
  auto c = std::make_unique<Connection>();
  c->display.reset(XOpenDisplay(name.c_str()));
  if (!c->display) {
    return R::fail("Velmo could not connect to the X11 display \"" + name +
                   "\". Check that your desktop session is running and that Velmo may use its display.");
  }
  Display* d = c->display.get();
  c->xcb = XGetXCBConnection(d);
  const int screen = DefaultScreen(d);
  c->root = RootWindow(d, screen);
  c->root_width = DisplayWidth(d, screen);
  c->root_height = DisplayHeight(d, screen);
  const Visual* visual = DefaultVisual(d, screen);
  c->layout.red_mask = visual->red_mask;
  c->layout.green_mask = visual->green_mask;
  c->layout.blue_mask = visual->blue_mask;
  c->layout.msb_first = ImageByteOrder(d) == MSBFirst;
  const int depth = DefaultDepth(d, screen);
  int count = 0;
  std::unique_ptr<XPixmapFormatValues, XFreeDeleter> formats(XListPixmapFormats(d, &count));
  for (int i = 0; formats && i < count; ++i) {
    if (formats.get()[i].depth == depth) {
      c->layout.bits_per_pixel = formats.get()[i].bits_per_pixel;
      c->layout.scanline_pad = formats.get()[i].scanline_pad;
    }
  }
  const bool readable = c->layout.bits_per_pixel % 8 == 0 && c->layout.bits_per_pixel >= 8 &&
                        c->layout.bits_per_pixel <= 32 && visual->red_mask != 0;
  if (!readable) {
    return R::fail("The X11 display \"" + name + "\" uses a colour format Velmo cannot read (" +
                   std::to_string(depth) + "-bit, no true colour). Run the display in 24-bit colour.");
  }
  connection_ = std::move(c);
  return R::ok(connection_.get());
}

Result<std::vector<DisplayInfo>> X11Screens::list_displays() {
  using R = Result<std::vector<DisplayInfo>>;
  auto connected = connect();
  if (!connected) return R::fail(connected.error());
  Connection& c = *connected.value();
  Display* d = c.display.get();

  int event_base = 0, error_base = 0, major = 0, minor = 0;
  const bool monitors_known = XRRQueryExtension(d, &event_base, &error_base) &&
                              XRRQueryVersion(d, &major, &minor) && (major > 1 || (major == 1 && minor >= 5));
  if (!monitors_known) {
    // Without RandR 1.5 the whole screen is the one display, and nobody says it is primary.
    return R::ok({DisplayInfo{"screen", 0, 0, c.root_width, c.root_height, std::nullopt}});
  }
  int count = 0;
  std::unique_ptr<XRRMonitorInfo, int (*)(XRRMonitorInfo*)> monitors(XRRGetMonitors(d, c.root, True, &count),
                                                                     [](XRRMonitorInfo* m) {
                                                                       XRRFreeMonitors(m);
                                                                       return 0;
                                                                     });
  std::vector<DisplayInfo> displays;
  for (int i = 0; monitors && i < count; ++i) {
    const XRRMonitorInfo& m = monitors.get()[i];
    DisplayInfo info;
    std::unique_ptr<char, XFreeDeleter> name(m.name != None ? XGetAtomName(d, m.name) : nullptr);
    info.name = name ? name.get() : "monitor " + std::to_string(i + 1);
    info.x = m.x;
    info.y = m.y;
    info.width = m.width;
    info.height = m.height;
    info.primary = m.primary != 0;
    displays.push_back(std::move(info));
  }
  return R::ok(std::move(displays));
}

namespace {

Result<RgbaImage> read_root_area_by_request(xcb_connection_t* xcb, Window root, const PixelLayout& layout,
                                            int x, int y, int width, int height) {
  using R = Result<RgbaImage>;
  xcb_generic_error_t* raw_error = nullptr;
  XcbReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
      xcb,
      xcb_get_image(xcb, XCB_IMAGE_FORMAT_Z_PIXMAP, static_cast<xcb_drawable_t>(root),
                    static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                    static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), ~0u),
      &raw_error));
  XcbReply<xcb_generic_error_t> error(raw_error);
  if (!reply) {
    if (!error && xcb_connection_has_error(xcb)) {
      return R::fail(
          "The connection to the X server broke while reading the screen. Check that the desktop "
          "session is still running and try again.");
    }
    return R::fail("The X server refused to hand over the screen's picture " + x_error_text(error.get()) +
                   ". Check that it allows screenshots and try again.");
  }
  const auto length = static_cast<std::size_t>(xcb_get_image_data_length(reply.get()));
  if (length < row_stride(width, layout) * static_cast<std::size_t>(height)) {
    return R::fail("The X server sent a screen picture smaller than asked for. Try again.");
  }
  return R::ok(to_rgba(xcb_get_image_data(reply.get()), width, height, layout));
}

// A shared-memory segment the X server writes the picture into: a full screen then never travels
// through the socket, which is most of the time a screenshot takes.
class SharedImage {
 public:
  SharedImage(xcb_connection_t* xcb, std::size_t size) : xcb_(xcb) {
    const int id = ::shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0) return;
    void* memory = ::shmat(id, nullptr, 0);
    if (memory == reinterpret_cast<void*>(-1)) {
      ::shmctl(id, IPC_RMID, nullptr);
      return;
    }
    memory_ = static_cast<std::uint8_t*>(memory);
    segment_ = xcb_generate_id(xcb);
    XcbReply<xcb_generic_error_t> refused(
        xcb_request_check(xcb, xcb_shm_attach_checked(xcb, segment_, static_cast<std::uint32_t>(id), 0)));
    // Marked for removal now, so the segment goes away with the last detach even if we crash.
    ::shmctl(id, IPC_RMID, nullptr);
    attached_ = !refused;
  }
  ~SharedImage() {
    if (attached_) {
      xcb_shm_detach(xcb_, segment_);
      xcb_flush(xcb_);
    }
    if (memory_ != nullptr) ::shmdt(memory_);
  }
  SharedImage(const SharedImage&) = delete;
  SharedImage& operator=(const SharedImage&) = delete;

  bool attached() const { return attached_; }
  xcb_shm_seg_t segment() const { return segment_; }
  const std::uint8_t* data() const { return memory_; }

 private:
  xcb_connection_t* xcb_;
  std::uint8_t* memory_ = nullptr;
  xcb_shm_seg_t segment_ = 0;
  bool attached_ = false;
};

bool server_shares_memory(xcb_connection_t* xcb) {
  const xcb_query_extension_reply_t* shm = xcb_get_extension_data(xcb, &xcb_shm_id);
  if (shm == nullptr || !shm->present) return false;
  XcbReply<xcb_shm_query_version_reply_t> version(
      xcb_shm_query_version_reply(xcb, xcb_shm_query_version(xcb), nullptr));
  return version != nullptr;
}

Result<RgbaImage> read_root_area(xcb_connection_t* xcb, Window root, const PixelLayout& layout, int x, int y,
                                 int width, int height) {
  // A server elsewhere on the network, or in another IPC namespace, cannot attach our memory;
  // then the picture comes the ordinary way.
  if (server_shares_memory(xcb)) {
    SharedImage shared(xcb, row_stride(width, layout) * static_cast<std::size_t>(height));
    if (shared.attached()) {
      xcb_generic_error_t* error = nullptr;
      XcbReply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
          xcb,
          xcb_shm_get_image(xcb, static_cast<xcb_drawable_t>(root), static_cast<std::int16_t>(x),
                            static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                            static_cast<std::uint16_t>(height), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP,
                            shared.segment(), 0),
          &error));
      XcbReply<xcb_generic_error_t> refused(error);
      if (reply) return Result<RgbaImage>::ok(to_rgba(shared.data(), width, height, layout));
    }
  }
  return read_root_area_by_request(xcb, root, layout, x, y, width, height);
}

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

Rect clip(Rect r, int max_width, int max_height) {
  const int left = std::max(r.x, 0);
  const int top = std::max(r.y, 0);
  const int right = std::min(r.x + r.width, max_width);
  const int bottom = std::min(r.y + r.height, max_height);
  return {left, top, std::max(right - left, 0), std::max(bottom - top, 0)};
}

}  // namespace

Result<RgbaImage> X11Screens::capture_display(const DisplayInfo& display) {
  using R = Result<RgbaImage>;
  auto connected = connect();
  if (!connected) return R::fail(connected.error());
  Connection& c = *connected.value();
  const Rect area = clip({display.x, display.y, display.width, display.height}, c.root_width, c.root_height);
  if (area.width == 0 || area.height == 0) {
    return R::fail("The display " + display.name +
                   " lies outside the X screen, so there is nothing to capture. "
                   "Check the display arrangement and try again.");
  }
  return read_root_area(c.xcb, c.root, c.layout, area.x, area.y, area.width, area.height);
}

Result<RgbaImage> X11Screens::capture_window(std::uint64_t native_id) {
  using R = Result<RgbaImage>;
  auto connected = connect();
  if (!connected) return R::fail(connected.error());
  Connection& c = *connected.value();
  const auto window = static_cast<xcb_window_t>(native_id);

  // Asked together, answered in one round trip.
  const auto attributes_cookie = xcb_get_window_attributes(c.xcb, window);
  const auto geometry_cookie = xcb_get_geometry(c.xcb, window);
  const auto position_cookie =
      xcb_translate_coordinates(c.xcb, window, static_cast<xcb_window_t>(c.root), 0, 0);
  xcb_generic_error_t* e1 = nullptr;
  xcb_generic_error_t* e2 = nullptr;
  xcb_generic_error_t* e3 = nullptr;
  XcbReply<xcb_get_window_attributes_reply_t> attributes(
      xcb_get_window_attributes_reply(c.xcb, attributes_cookie, &e1));
  XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c.xcb, geometry_cookie, &e2));
  XcbReply<xcb_translate_coordinates_reply_t> position(
      xcb_translate_coordinates_reply(c.xcb, position_cookie, &e3));
  XcbReply<xcb_generic_error_t> error1(e1), error2(e2), error3(e3);
  if (!attributes || !geometry || !position) {
    return R::fail("The Velmo window closed before it could be photographed. Open it again and try again.");
  }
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
  return read_root_area(c.xcb, c.root, c.layout, area.x, area.y, area.width, area.height);
}

std::unique_ptr<ScreenSource> make_screen_source() { return std::make_unique<X11Screens>(); }

}  // namespace velmo::capture
