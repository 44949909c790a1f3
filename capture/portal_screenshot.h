#pragma once
// Screens on Wayland, through the desktop portal (org.freedesktop.portal.Screenshot over D-Bus,
// spoken with GIO): a Wayland program cannot read the screen itself; it asks the desktop, which
// may ask the user, and is handed a picture file. The desktop captures every screen as one
// picture, so this source lists a single display.
#include <chrono>
#include <string>
#include <vector>

#include "capture/screen_source.h"

namespace velmo::capture {

// When no screenshot portal answers on the session bus.
extern const char* const kNoScreenshotPortal;

class PortalScreenshot final : public ScreenSource {
 public:
  // `answer_limit`: how long to wait for the desktop's answer, which may wait for the user.
  explicit PortalScreenshot(std::chrono::milliseconds answer_limit = std::chrono::minutes(2));

  Result<std::vector<DisplayInfo>> list_displays() override;
  Result<PixelView> capture_display(const DisplayInfo& display) override;
  Result<PixelView> capture_window(std::uint64_t native_id) override;
  bool photographs_windows() const override { return false; }
  // The portal's failures are told in sentences of their own.
  std::string capture_failure(const std::string& detail) const override { return detail; }

 private:
  std::chrono::milliseconds answer_limit_;
  RgbaImage picture_;
};

}  // namespace velmo::capture
