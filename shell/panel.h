#pragma once
// The floating answer panel: one window labelled "panel" that stays on top of the meeting.
#include <string>
#include <string_view>

#include "contract/command_table.h"
#include "contract/events.h"
#include "contract/window_shell.h"

namespace velmo::shell {

inline constexpr std::string_view kPanelLabel = "panel";

// What open_panel answers, once, where the desktop does not keep the panel above other windows.
extern const char* const kPanelNotOnTop;

// Keeps A-Z, a-z, 0-9 and "-" so that a session id can never leave the panel's path.
std::string sanitise_panel_id(std::string_view session_id);

WindowSpec panel_window_spec(std::string_view session_id, bool protect);

// open_panel, close_panel, is_panel_open, and announce_answer, which broadcasts "answer-ready".
// open_panel answers null, or kPanelNotOnTop for the first panel opened on a desktop that will not
// keep it on top.
void register_panel_commands(CommandTable& table, WindowShell& windows, EventEmitter& events);

}  // namespace velmo::shell
