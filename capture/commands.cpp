/*
 * Adds three commands to a table and turns what the platform gives back into a JSON result or an
 * error sentence. Each capture call takes its own source and encoder from the host and hands them
 * to a screenshot function; as_command_result then passes on the text or the error. The handlers
 * share no state of their own between calls, only references to the host and the windows.
 */
#include "capture/commands.h"

#include "capture/screenshots.h"

namespace velmo::capture {

using shell::CommandResult;
using shell::CommandThread;
using shell::Json;

namespace {

CommandResult as_command_result(Result<std::string> text) {
  if (!text) return CommandResult::fail(text.error());
  return CommandResult::ok(Json(std::move(text).value()));
}

}  // namespace

void register_commands(shell::CommandTable& table, shell::WindowShell& windows, CaptureHost& host) {
  // {"leave_out_velmo": true}: the screen without the program's own windows, for a screenshot
  // question; without it the screen as a screen share shows it (the ready check).
  table.add("capture_screen", CommandThread::blocking, [&host, &windows](const Json& args) {
    const auto leave_out = args.find("leave_out_velmo");
    // A missing key and false both lead to the plain capture below; a value that is not a boolean,
    // such as "yes" or null, is refused before the host is asked for anything.
    if (leave_out != args.end() && !leave_out->is_boolean())
      return CommandResult::fail("capture_screen takes leave_out_velmo as true or false.");
    auto source = host.screen_source();
    auto encoder = host.image_encoder();
    if (leave_out != args.end() && leave_out->get<bool>()) {
      // Waiting through the host lets a test record the pause instead of sitting through it.
      const Sleep sleep = [&host](std::chrono::milliseconds span) { host.pause(span); };
      return as_command_result(capture_screen_without_own_windows(windows, *source, *encoder, sleep));
    }
    return as_command_result(capture_screen_now(*source, *encoder));
  });
  table.add("capture_app_window", CommandThread::blocking, [&windows, &host](const Json&) {
    auto source = host.screen_source();
    auto encoder = host.image_encoder();
    const Sleep sleep = [&host](std::chrono::milliseconds span) { host.pause(span); };
    return as_command_result(capture_app_window(windows, *source, *encoder, sleep));
  });
  table.add("detect_active_meetings", CommandThread::blocking,
            [&host](const Json&) { return CommandResult::ok(Json(host.active_meetings())); });
}

}  // namespace velmo::capture
