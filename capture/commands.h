#pragma once
// The screenshot and meeting-detection commands of the command table.
#include "capture/capture_host.h"
#include "contract/command_table.h"
#include "contract/window_shell.h"

namespace velmo::capture {

// Adds capture_screen, capture_app_window and detect_active_meetings, each run on the pool for
// blocking work. `windows` and `host` must outlive the table.
void register_commands(velmo::shell::CommandTable& table, velmo::shell::WindowShell& windows,
                       CaptureHost& host);

}  // namespace velmo::capture
