#pragma once
#include <string_view>

#include "contract/window_shell.h"

namespace velmo::shell {

inline constexpr std::string_view kMainLabel = "main";
inline constexpr std::string_view kMainTitle = "Velmo Interview AI";

WindowSpec main_window_spec(bool protect);

// The main window as it is created now: protected as the capture-hidden flag says, with
// `on_closed` run on the main thread once the window is gone, however it went.
WindowSpec main_window_now(std::function<void()> on_closed = {});

// Creates the main window on the embedded front end; its failure ends start-up.
Status open_main(WindowShell& windows, std::function<void()> on_closed = {});

}  // namespace velmo::shell
