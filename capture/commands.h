#pragma once
// The screenshot and meeting-detection commands of the command table.
#include "contract/command_table.h"
#include "contract/window_shell.h"

namespace velmo::capture {

// Adds capture_screen, capture_app_window and detect_active_meetings, each run on the pool for blocking work.
// `windows` must outlive the table.
void register_commands(velmo::shell::CommandTable& table, velmo::shell::WindowShell& windows);

}  // namespace velmo::capture
