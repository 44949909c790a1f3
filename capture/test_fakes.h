#pragma once
// Stand-ins for the screen, the image library and the window shell, for the capture core's tests.
#include <functional>
#include <string>
#include <vector>

#include "capture/png_base64.h"
#include "capture/screen_source.h"
#include "common/base64.h"
#include "contract/window_shell.h"

namespace velmo::capture::testing {

using shell::WindowInfo;

// Everything the fakes are asked to do, in order: "protect main off", "sleep 300", "capture window 7".
using Log = std::vector<std::string>;

class FakeSource : public ScreenSource {
 public:
  explicit FakeSource(Log& log) : log_(log) {}
  Result<std::vector<DisplayInfo>> displays =
      Result<std::vector<DisplayInfo>>::ok({{"built-in", 0, 0, 1280, 800, true}});
  // Empty means that captures succeed. A failing capture is logged first, so the attempt still
  // shows up in the log.
  std::string capture_error;
  // Runs inside capture_window after the log entry and before the outcome is decided, so a test
  // can look at or change state in mid-capture, even by setting capture_error.
  std::function<void()> during_capture;
  bool photographs = true;

  Result<std::vector<DisplayInfo>> list_displays() override { return displays; }
  Result<PixelView> capture_display(const DisplayInfo& display) override {
    log_.push_back("capture display " + display.name);
    if (!capture_error.empty()) return Result<PixelView>::fail(capture_error);
    // Kept in a member because the returned view is made from it; the next capture replaces it.
    picture_ = RgbaImage::blank(display.width, display.height);
    return Result<PixelView>::ok(picture_);
  }
  bool photographs_windows() const override { return photographs; }
  Result<PixelView> capture_window(std::uint64_t id) override {
    log_.push_back("capture window " + std::to_string(id));
    if (during_capture) during_capture();
    if (!capture_error.empty()) return Result<PixelView>::fail(capture_error);
    picture_ = RgbaImage::blank(640, 480);
    return Result<PixelView>::ok(picture_);
  }

 private:
  Log& log_;
  RgbaImage picture_;
};

class SizeEncoder : public ImageEncoder {
 public:
  Result<RgbaImage> scale(const PixelView&, int width, int height) override {
    return Result<RgbaImage>::ok(RgbaImage::blank(width, height));
  }
  Result<std::string> encode_png(const PixelView& image) override {
    // A 1600 x 1000 picture encodes as the text 1600x1000, not as real PNG bytes.
    return Result<std::string>::ok(std::to_string(image.width) + "x" + std::to_string(image.height));
  }
};

inline std::string png_of(const std::string& size) { return base64_encode(size); }

class FakeWindows : public shell::WindowShell {
 public:
  explicit FakeWindows(Log& log) : log_(log) {}
  std::vector<WindowInfo> listed = {{"main", "Velmo Interview AI", false, true, 7},
                                    {"panel", "Velmo Answers", false, true, 9}};
  bool protectable = true;
  // The label of the window whose protection change fails. The request is logged before it is
  // refused.
  std::string refuse_label;

  Status create_window(const shell::WindowSpec&) override { return ok_status(); }
  bool has_window(std::string_view) override { return true; }
  std::vector<WindowInfo> windows() override { return listed; }
  Status load(std::string_view, std::string_view) override { return ok_status(); }
  Status unminimise(std::string_view) override { return ok_status(); }
  Status show(std::string_view label) override {
    log_.push_back("show " + std::string(label));
    return ok_status();
  }
  std::string refuse_hide;  // a label whose hide request fails
  Status hide(std::string_view label) override {
    log_.push_back("hide " + std::string(label));
    if (label == refuse_hide) return Status::fail("The window is gone.");
    return ok_status();
  }
  Status focus(std::string_view) override { return ok_status(); }
  Status destroy(std::string_view) override { return ok_status(); }
  bool can_protect_content() const override { return protectable; }
  Status set_content_protection(std::string_view label, bool protect) override {
    log_.push_back("protect " + std::string(label) + (protect ? " on" : " off"));
    if (label == refuse_label) return Status::fail("The window is gone.");
    return ok_status();
  }
  bool can_keep_above() const override { return true; }
  // The toolkit's drawing of a window: 320 x 200, or `render_error`.
  std::string render_error;
  Result<shell::WindowPicture> render_window(std::string_view label) override {
    log_.push_back("render " + std::string(label));
    if (!render_error.empty()) return Result<shell::WindowPicture>::fail(render_error);
    return Result<shell::WindowPicture>::ok(
        shell::WindowPicture{320, 200, std::vector<std::uint8_t>(320 * 200 * 4)});
  }
  void post_to_main(std::function<void()> work) override { work(); }

 private:
  Log& log_;
};

}  // namespace velmo::capture::testing
