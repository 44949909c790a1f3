#pragma once
// Capture-hidden mode: while on, every window is kept out of other programs' screen captures.
#include "contract/command_table.h"
#include "contract/window_shell.h"

namespace velmo::shell {

// The sentence for desktops that cannot keep a window out of screen sharing (Linux).
extern const char* const kCannotHideFromCapture;

// Called once before the first window: a desktop without content protection starts with the
// mode off, so nothing ever reports protection that does not happen.
void init_capture_hidden(const WindowShell& windows);

Result<bool> set_hidden(WindowShell& windows, bool hidden);

// is_hidden and set_hidden, both answered on the main thread.
void register_capture_hidden_commands(CommandTable& table, WindowShell& windows);

}  // namespace velmo::shell
