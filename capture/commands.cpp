/*
 * Binds three command names to lambdas that hold the host and the window shell by reference and
 * use them when a command is called. The two picture commands build a source and an encoder per
 * call, hand them to the capture functions and turn the result into an answer. Meeting detection
 * answers with the host's list directly.
 */
#include "capture/commands.h"

#include "capture/screenshots.h"

namespace velmo::capture {

using shell::CommandResult;
using shell::CommandThread;
using shell::Json;

namespace {

// A failure passes its error text on unchanged; a success becomes a JSON string.
CommandResult as_command_result(Result<std::string> text) {
  if (!text) return CommandResult::fail(text.error());
  return CommandResult::ok(Json(std::move(text).value()));
}

}  // namespace

void register_commands(shell::CommandTable& table, shell::WindowShell& windows, CaptureHost& host) {
  table.add("capture_screen", CommandThread::blocking, [&host](const Json&) {
    auto source = host.screen_source();
    auto encoder = host.image_encoder();
    return as_command_result(capture_screen_now(*source, *encoder));
  });
  table.add("capture_app_window", CommandThread::blocking, [&windows, &host](const Json&) {
    auto source = host.screen_source();
    auto encoder = host.image_encoder();
    // Waiting goes through the host, so a test can log the pause instead of sleeping.
    const Sleep sleep = [&host](std::chrono::milliseconds span) { host.pause(span); };
    return as_command_result(capture_app_window(windows, *source, *encoder, sleep));
  });
  table.add("detect_active_meetings", CommandThread::blocking,
            [&host](const Json&) { return CommandResult::ok(Json(host.active_meetings())); });
}

}  // namespace velmo::capture
