#pragma once
// Screens through X11: XRandR names the monitors and the primary one; pictures are read from the
// root window, so a window is photographed as the user sees it, overlaps included.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "capture/screen_source.h"

namespace velmo::capture {

class X11Screens : public ScreenSource {
 public:
  // `display_name` empty: the one in DISPLAY.
  explicit X11Screens(std::string display_name = {});
  ~X11Screens() override;
  X11Screens(const X11Screens&) = delete;
  X11Screens& operator=(const X11Screens&) = delete;

  Result<std::vector<DisplayInfo>> list_displays() override;
  Result<RgbaImage> capture_display(const DisplayInfo& display) override;
  Result<RgbaImage> capture_window(std::uint64_t native_id) override;

 private:
  struct Connection;
  Result<Connection*> connect();

  std::string display_name_;
  std::unique_ptr<Connection> connection_;
};

}  // namespace velmo::capture
