#pragma once
// What the screenshot rules need from the platform: the displays, a picture of one of them or of
// one of the program's own windows, and an image library that scales and writes PNG. Bindings
// implement these with one technology each (X11, gdk-pixbuf; ScreenCaptureKit on a Mac).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/image.h"
#include "common/result.h"

namespace velmo::capture {

struct DisplayInfo {
  std::string name;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  // Empty when the platform could not say whether this is the primary display.
  std::optional<bool> primary;
};

class ScreenSource {
 public:
  virtual ~ScreenSource() = default;
  // In the platform's own order. A failure carries the platform's sentence.
  virtual Result<std::vector<DisplayInfo>> list_displays() = 0;
  virtual Result<RgbaImage> capture_display(const DisplayInfo& display) = 0;
  // `native_id` is the window shell's handle of one of this program's top-level windows.
  virtual Result<RgbaImage> capture_window(std::uint64_t native_id) = 0;
};

class ImageEncoder {
 public:
  virtual ~ImageEncoder() = default;
  // Scales with a linear filter to exactly width x height.
  virtual Result<RgbaImage> scale(const RgbaImage& image, int width, int height) = 0;
  // The bytes of a PNG file: 8-bit RGBA, not interlaced.
  virtual Result<std::string> encode_png(const RgbaImage& image) = 0;
};

// The bindings this build was made with. A new source per capture: each one owns its own
// connection to the display server, so captures on different threads never share one.
std::unique_ptr<ScreenSource> make_screen_source();
std::unique_ptr<ImageEncoder> make_image_encoder();

}  // namespace velmo::capture
