#pragma once
// The two screenshots the front end can ask for: the main display, and the program's own main
// window (for problem reports). Both return Base64 PNG text or the sentence to show.
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "capture/screen_source.h"
#include "common/result.h"
#include "contract/window_shell.h"

namespace velmo::capture {

inline constexpr char kNoScreen[] = "No screen found";

// The first display that says it is primary; else the first. Empty when there is none.
std::optional<std::size_t> choose_display(const std::vector<DisplayInfo>& displays);

// The main window: not minimised and titled "Velmo Interview…". Photographed by its handle
// where it has one and the screen source can use it, drawn by the toolkit otherwise.
const shell::WindowInfo* choose_own_window(const std::vector<shell::WindowInfo>& windows);

Result<std::string> capture_screen_now(ScreenSource& source, ImageEncoder& encoder);

using Sleep = std::function<void(std::chrono::milliseconds)>;

// How long the screen is given to show what Velmo's windows covered once they are off it: the
// windows beneath repaint, a compositor draws a new frame.
inline constexpr std::chrono::milliseconds kUncoverTime{250};

// The main display as it is without Velmo's own windows (a screenshot question must read the
// meeting, not Velmo's console or panel): every shown window of the program is taken off the
// screen, the screen is given kUncoverTime, photographed, and the windows are put back, also
// when the picture fails. A window that cannot be taken off does not stop the others.
Result<std::string> capture_screen_without_own_windows(shell::WindowShell& windows, ScreenSource& source,
                                                       ImageEncoder& encoder, const Sleep& sleep);

// While capture-hidden mode is on, a protected window photographs as nothing, so protection is
// lifted for the moment of the picture and put back afterwards if the mode is still on.
Result<std::string> capture_app_window(shell::WindowShell& windows, ScreenSource& source,
                                       ImageEncoder& encoder, const Sleep& sleep);

}  // namespace velmo::capture
