#include "capture/commands.h"

#include <thread>

#include "capture/meetings.h"
#include "capture/screen_source.h"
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

void register_commands(shell::CommandTable& table, shell::WindowShell& windows) {
  table.add("capture_screen", CommandThread::blocking, [](const Json&) {
    auto source = make_screen_source();
    auto encoder = make_image_encoder();
    return as_command_result(capture_screen_now(*source, *encoder));
  });
  table.add("capture_app_window", CommandThread::blocking, [&windows](const Json&) {
    auto source = make_screen_source();
    auto encoder = make_image_encoder();
    const Sleep sleep = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); };
    return as_command_result(capture_app_window(windows, *source, *encoder, sleep));
  });
  table.add("detect_active_meetings", CommandThread::blocking,
            [](const Json&) { return CommandResult::ok(Json(detect_active_meetings_now())); });
}

}  // namespace velmo::capture
