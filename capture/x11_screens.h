#pragma once
// Screens through X11, spoken over XCB: RandR names the monitors and the primary one; pictures
// are read from the root window, so a window is photographed as the user sees it, overlaps
// included. XCB rather than Xlib because Xlib ends the whole process when a connection breaks,
// and connections here are kept between screenshots, so a restarted X server must be survivable.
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
  // Hands a connection that still works back to the pool for the next screenshot.
  ~X11Screens() override;
  X11Screens(const X11Screens&) = delete;
  X11Screens& operator=(const X11Screens&) = delete;

  Result<std::vector<DisplayInfo>> list_displays() override;
  Result<PixelView> capture_display(const DisplayInfo& display) override;
  Result<PixelView> capture_window(std::uint64_t native_id) override;

  struct Connection;

 private:
  Result<Connection*> connect();

  std::string display_name_;
  std::unique_ptr<Connection> connection_;
};

}  // namespace velmo::capture
