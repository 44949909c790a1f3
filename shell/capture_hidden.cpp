/*
 * Keeps the hidden flag and the protection of the open windows in step. Both commands go through
 * the same flag: one reads it, the other sets it and then visits each window.
 */
#include "shell/capture_hidden.h"

#include "contract/hidden.h"

namespace velmo::shell {

const char* const kCannotHideFromCapture =
    "This system cannot keep Velmo's windows out of screen sharing, so anyone who sees your shared "
    "screen can see them. Share a single window or another screen instead of your whole screen.";

void init_capture_hidden(const WindowShell& windows) {
  if (!windows.can_protect_content()) store_hidden_flag(false);
}

Result<bool> set_hidden(WindowShell& windows, bool hidden) {
  // Only switching on is refused; switching off goes ahead on any desktop.
  if (hidden && !windows.can_protect_content()) return Result<bool>::fail(kCannotHideFromCapture);
  store_hidden_flag(hidden);
  for (const auto& window : windows.windows()) {
    const Status applied = windows.set_content_protection(window.label, hidden);
    // The first window that fails ends the loop, and its error becomes the answer.
    if (!applied) return Result<bool>::fail(applied.error());
  }
  return Result<bool>::ok(hidden);
}

void register_capture_hidden_commands(CommandTable& table, WindowShell& windows) {
  table.add("is_hidden", CommandThread::main, [](const Json&) { return CommandResult::ok(hidden_flag()); });
  // Captures the shell by reference, so it must outlive the table.
  table.add("set_hidden", CommandThread::main, [&windows](const Json& args) {
    const auto hidden = required_bool(args, "hidden", "set_hidden");
    if (!hidden) return CommandResult::fail(hidden.error());
    const auto applied = set_hidden(windows, hidden.value());
    if (!applied) return CommandResult::fail(applied.error());
    return CommandResult::ok(applied.value());
  });
}

}  // namespace velmo::shell
