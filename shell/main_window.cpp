/*
 * Builds the main window's spec in steps: fixed sizes and names first, then the capture-hidden
 * flag as it stands at the call, then the close callback. open_main hands the finished spec to the
 * window shell and returns its status.
 */
#include "shell/main_window.h"

#include "contract/hidden.h"

namespace velmo::shell {

WindowSpec main_window_spec(bool protect) {
  WindowSpec spec;
  spec.label = std::string(kMainLabel);
  spec.path = "index.html";
  spec.title = std::string(kMainTitle);
  spec.width = 1200;
  spec.height = 800;
  spec.min_width = 780;
  spec.min_height = 560;
  spec.protected_from_capture = protect;
  spec.navigation = Navigation::main_window;
  return spec;
}

WindowSpec main_window_now(std::function<void()> on_closed) {
  WindowSpec spec = main_window_spec(hidden_flag());
  spec.on_destroyed = std::move(on_closed);
  return spec;
}

Status open_main(WindowShell& windows, std::function<void()> on_closed) {
  return windows.create_window(main_window_now(std::move(on_closed)));
}

}  // namespace velmo::shell
