#pragma once
// The audio commands of the command surface: list_audio_devices, audio_setup,
// start_audio_capture, start_system_audio, stop_audio_capture.
#include "contract/command_table.h"
#include "contract/events.h"

namespace velmo::audio {

class AudioHost;
class AudioState;

// Registers the five commands against a capture registry and a sound system (the program's
// own, or a fake in tests). Chunks go out as "audio-chunk" events through `events`, from the
// sound server's thread; all three must live as long as the table.
void register_commands(velmo::shell::CommandTable& table, velmo::shell::EventEmitter& events,
                       AudioState& state, AudioHost& host);

}  // namespace velmo::audio
