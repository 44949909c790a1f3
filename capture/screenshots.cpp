#include "capture/screenshots.h"

#include <exception>
#include <string_view>

#include "capture/png_base64.h"
#include "contract/hidden.h"

namespace velmo::capture {
namespace {

using Text = Result<std::string>;

constexpr std::string_view kMainWindowTitlePrefix = "Velmo Interview";
// How long the window server takes to show a window to captures again once protection is off.
constexpr std::chrono::milliseconds kUnprotectSettle{300};

void protect_all(shell::WindowShell& windows, bool protect) {
  // One window refusing must not keep the others as they were; there is nobody to tell.
  for (const auto& window : windows.windows()) (void)windows.set_content_protection(window.label, protect);
}

// Puts protection back on however the capture ends, a thrown error included.
class ProtectionRestore {
 public:
  ProtectionRestore(shell::WindowShell& windows, bool was_hidden)
      : windows_(windows), was_hidden_(was_hidden) {}
  ~ProtectionRestore() {
    // The user may have turned the mode off meanwhile; then the windows stay as they are.
    if (was_hidden_ && shell::hidden_flag()) protect_all(windows_, true);
  }
  ProtectionRestore(const ProtectionRestore&) = delete;
  ProtectionRestore& operator=(const ProtectionRestore&) = delete;

 private:
  shell::WindowShell& windows_;
  bool was_hidden_;
};

Text capture_own_window(shell::WindowShell& windows, ScreenSource& source, ImageEncoder& encoder) {
  const auto listed = windows.windows();
  const shell::WindowInfo* own = choose_own_window(listed);
  if (own == nullptr) return capture_screen_now(source, encoder);
  if (!own->native_id || !source.photographs_windows()) {
    // Nothing to photograph it by (Wayland): the toolkit draws the window for us instead.
    Result<shell::WindowPicture> drawn = windows.render_window(own->label);
    if (!drawn) return Text::fail(drawn.error());
    const shell::WindowPicture& image = drawn.value();
    const PixelView view(image.rgba.data(), image.width, image.height,
                         static_cast<std::size_t>(image.width) * 4, PixelOrder::rgba);
    if (!view.well_formed() || image.rgba.size() < view.stride * static_cast<std::size_t>(image.height)) {
      return Text::fail("Velmo's window has no picture to show yet. Wait until it has opened and try again.");
    }
    return png_base64(view, encoder);
  }
  Result<PixelView> picture = source.capture_window(*own->native_id);
  if (!picture) return Text::fail(picture.error());
  return png_base64(picture.value(), encoder);
}

}  // namespace

std::optional<std::size_t> choose_display(const std::vector<DisplayInfo>& displays) {
  if (displays.empty()) return std::nullopt;
  for (std::size_t i = 0; i < displays.size(); ++i) {
    if (displays[i].primary.value_or(false)) return i;
  }
  return 0;
}

const shell::WindowInfo* choose_own_window(const std::vector<shell::WindowInfo>& windows) {
  for (const auto& window : windows) {
    if (window.minimised) continue;
    if (std::string_view(window.title).starts_with(kMainWindowTitlePrefix)) return &window;
  }
  return nullptr;
}

Text capture_screen_now(ScreenSource& source, ImageEncoder& encoder) {
  Result<std::vector<DisplayInfo>> displays = source.list_displays();
  if (!displays) return Text::fail(displays.error());
  const std::optional<std::size_t> chosen = choose_display(displays.value());
  if (!chosen) return Text::fail(kNoScreen);
  Result<PixelView> picture = source.capture_display(displays.value()[*chosen]);
  if (!picture) return Text::fail(source.capture_failure(picture.error()));
  return png_base64(picture.value(), encoder);
}

std::string ScreenSource::capture_failure(const std::string& detail) const {
  return "Could not take a screenshot. On a Mac, allow Velmo in System Settings › Privacy & Security › "
         "Screen "
         "Recording. (" +
         detail + ")";
}

Text capture_app_window(shell::WindowShell& windows, ScreenSource& source, ImageEncoder& encoder,
                        const Sleep& sleep) {
  // Where the desktop cannot protect windows there is nothing to lift and nothing to wait for.
  const bool was_hidden = shell::hidden_flag() && windows.can_protect_content();
  ProtectionRestore restore(windows, was_hidden);
  try {
    if (was_hidden) {
      protect_all(windows, false);
      sleep(kUnprotectSettle);
    }
    return capture_own_window(windows, source, encoder);
  } catch (const std::exception& error) {
    return Text::fail(std::string("Velmo could not finish the screenshot of its window (") + error.what() +
                      "). Try again.");
  }
}

Text capture_screen_without_own_windows(shell::WindowShell& windows, ScreenSource& source,
                                        ImageEncoder& encoder, const Sleep& sleep) {
  std::vector<std::string> hidden;
  for (const auto& window : windows.windows()) {
    if (!window.visible || window.minimised) continue;
    if (windows.hide(window.label)) hidden.push_back(window.label);
  }
  struct PutBack {
    shell::WindowShell& windows;
    const std::vector<std::string>& labels;
    ~PutBack() {
      for (const auto& label : labels) windows.show(label);
    }
  } put_back{windows, hidden};
  if (!hidden.empty()) sleep(kUncoverTime);
  return capture_screen_now(source, encoder);
}

}  // namespace velmo::capture
