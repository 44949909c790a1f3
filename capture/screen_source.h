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
  // The pictures are the source's own: read in place, valid until its next capture or its end, so
  // that a full screen is not copied once more just to be handed over.
  virtual Result<PixelView> capture_display(const DisplayInfo& display) = 0;
  // `native_id` is the window shell's handle of one of this program's top-level windows.
  virtual Result<PixelView> capture_window(std::uint64_t native_id) = 0;
  // False where windows cannot be photographed by their handle (a Wayland desktop, even for a
  // window on Xwayland that has one): then the toolkit draws the program's own window instead.
  virtual bool photographs_windows() const { return true; }
  // What the user reads when capture_display failed with `detail`. By default the platform's
  // text is wrapped in the advice about the screen-recording permission; a source whose
  // failures are already whole sentences that say what to do hands them on as they are.
  virtual std::string capture_failure(const std::string& detail) const;
};

class ImageEncoder {
 public:
  virtual ~ImageEncoder() = default;
  // Scales with a linear filter to exactly width x height.
  virtual Result<RgbaImage> scale(const PixelView& image, int width, int height) = 0;
  // The bytes of a PNG file: 8-bit RGBA, not interlaced.
  virtual Result<std::string> encode_png(const PixelView& image) = 0;
};

// The bindings this build was made with. A new source per capture: each one has a connection to
// the display server to itself for its life (borrowed from a pool that outlives it, so that the
// connection and its buffers are not set up again for every picture), so captures on different
// threads never share one.
std::unique_ptr<ScreenSource> make_screen_source();
std::unique_ptr<ImageEncoder> make_image_encoder();

}  // namespace velmo::capture
