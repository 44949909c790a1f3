// The Linux capture host: X11 screens, libdeflate PNG, and the process list for meetings.
#include <thread>

#include "capture/capture_host.h"
#include "capture/meetings.h"

namespace velmo::capture {
namespace {

class LinuxCaptureHost final : public CaptureHost {
 public:
  std::unique_ptr<ScreenSource> screen_source() override { return make_screen_source(); }
  std::unique_ptr<ImageEncoder> image_encoder() override { return make_image_encoder(); }
  void pause(std::chrono::milliseconds span) override { std::this_thread::sleep_for(span); }
  std::vector<std::string> active_meetings() override { return detect_active_meetings_now(); }
};

}  // namespace

std::unique_ptr<CaptureHost> make_platform_capture_host() { return std::make_unique<LinuxCaptureHost>(); }

}  // namespace velmo::capture
