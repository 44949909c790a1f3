#pragma once
// Everything the capture commands need from the platform, handed in where the program is put
// together (tests hand in fakes): screen pictures, the image library, a pause, the meeting apps.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "capture/display_session.h"
#include "capture/screen_source.h"

namespace velmo::capture {

class CaptureHost {
 public:
  virtual ~CaptureHost() = default;
  // A new source per capture (see make_screen_source).
  virtual std::unique_ptr<ScreenSource> screen_source() = 0;
  virtual std::unique_ptr<ImageEncoder> image_encoder() = 0;
  // Blocks the calling worker thread.
  virtual void pause(std::chrono::milliseconds span) = 0;
  // The display names of the meeting apps running now.
  virtual std::vector<std::string> active_meetings() = 0;
};

// This platform's host: the screen and PNG bindings this build was made with, and `ps`.
// `session` picks the screen's binding where a platform has more than one (Linux).
std::unique_ptr<CaptureHost> make_platform_capture_host(DisplaySession session);

}  // namespace velmo::capture
