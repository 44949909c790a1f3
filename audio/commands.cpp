/*
 * Connects command names to the audio functions: a handler reads its arguments from JSON, calls
 * the host or the capture registry, and turns the outcome into a CommandResult. Both start
 * handlers and the stop handler work on the same AudioState, so a stop can reach captures of
 * either kind.
 */
#include "audio/commands.h"

#include "audio/audio_state.h"
#include "audio/devices.h"
#include "audio/microphone.h"
#include "audio/system_audio.h"

namespace velmo::audio {

using shell::CommandResult;
using shell::CommandThread;
using shell::Json;

void register_commands(shell::CommandTable& table, shell::EventEmitter& events, AudioState& state,
                       AudioHost& host) {
  table.add("list_audio_devices", CommandThread::blocking,
            [&host](const Json&) { return CommandResult::ok(list_audio_devices_now(host)); });

  table.add("audio_setup", CommandThread::blocking,
            [&host](const Json&) { return CommandResult::ok(audio_setup_now(host)); });

  // Capturing reference parameters with [&] binds to the objects behind them, so the handler stays
  // valid after register_commands returns. Both arguments are checked before run_capture, so an
  // ill-typed one fails with no capture touched.
  table.add("start_audio_capture", CommandThread::blocking, [&](const Json& args) {
    auto device_name = shell::optional_string(args, "deviceName", "start_audio_capture");
    if (!device_name) return CommandResult::fail(device_name.error());
    auto source_arg = shell::optional_string(args, "source", "start_audio_capture");
    if (!source_arg) return CommandResult::fail(source_arg.error());
    std::string source = source_arg.value().value_or("mic");
    // The callable owns copies of source and name and does not lean on this handler's locals; host
    // and events stay references.
    Status started = state.run_capture(source, [&host, &events, source, name = device_name.value()] {
      return start_microphone(host, events, source, name);
    });
    if (!started) return CommandResult::fail(started.error());
    return CommandResult::ok("Recording " + source);
  });

  table.add("start_system_audio", CommandThread::blocking, [&](const Json&) {
    auto result = start_system_audio_now(state, host, events);
    if (!result) return CommandResult::fail(result.error());
    return CommandResult::ok(result.value());
  });

  table.add("stop_audio_capture", CommandThread::worker, [&state](const Json& args) {
    // A source that is not text is refused rather than read as "every source": a malformed
    // call must not stop captures it did not name.
    auto source = shell::optional_string(args, "source", "stop_audio_capture");
    if (!source) return CommandResult::fail(source.error());
    const std::optional<std::string>& name = source.value();
    // No name stops every source. The view borrows its text from `source`, which lives until the
    // handler returns. Stopping nothing is still a success, only with another text.
    std::size_t stopped = state.stop_source(name ? std::optional<std::string_view>(*name) : std::nullopt);
    return CommandResult::ok(stopped > 0 ? "Stopped audio capture" : "No active audio capture");
  });
}

}  // namespace velmo::audio
