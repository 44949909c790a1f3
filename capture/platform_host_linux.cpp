// The Linux capture host: X11 screens, or the desktop portal on Wayland; libdeflate PNG; and
// the process list for meetings.
#include <thread>

#include "capture/capture_host.h"
#include "capture/meetings.h"
#include "capture/portal_screenshot.h"

namespace velmo::capture {
namespace {

class LinuxCaptureHost final : public CaptureHost {
 public:
  explicit LinuxCaptureHost(DisplaySession session) : session_(session) {}
  std::unique_ptr<ScreenSource> screen_source() override {
    // Never Xwayland's root window on Wayland: it holds none of the desktop's windows.
    if (session_ == DisplaySession::wayland) return std::make_unique<PortalScreenshot>();
    return make_screen_source();
  }
  std::unique_ptr<ImageEncoder> image_encoder() override { return make_image_encoder(); }
  void pause(std::chrono::milliseconds span) override { std::this_thread::sleep_for(span); }
  std::vector<std::string> active_meetings() override { return detect_active_meetings_now(); }

 private:
  DisplaySession session_;
};

}  // namespace

std::unique_ptr<CaptureHost> make_platform_capture_host(DisplaySession session) {
  return std::make_unique<LinuxCaptureHost>(session);
}

}  // namespace velmo::capture
