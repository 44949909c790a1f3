#pragma once
#include <string_view>

#include "shell/window_shell.h"

namespace velmo::shell {

inline constexpr std::string_view kMainLabel = "main";
inline constexpr std::string_view kMainTitle = "Velmo Interview AI";

WindowSpec main_window_spec(bool protect);

// Creates the main window on the embedded front end; its failure ends start-up.
Status open_main(WindowShell& windows);

}  // namespace velmo::shell
