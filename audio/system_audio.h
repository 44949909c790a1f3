#pragma once
// Hearing the call: what the computer plays, captured under the fixed source "system" at
// 48 kHz mono float and fed, under its own mutex, to a Chunker.
#include <cstdint>
#include <string>

#include "audio/audio_host.h"
#include "audio/audio_state.h"
#include "common/result.h"
#include "contract/events.h"

namespace velmo::audio {

inline constexpr const char* kSystemSource = "system";
inline constexpr const char* kRecordingTheCall = "Recording the call";

// The sentences of the macOS binding, kept here so every platform words them alike.
inline constexpr const char* kNeedsMacos13 =
    "Hearing the call needs macOS 13 or later. Velmo will use your microphone.";
inline constexpr const char* kNoDisplay = "No display found";
std::string screen_audio_permission_error(const std::string& description);
// The macOS gate: system audio needs macOS 13 or later (0, an unreadable version, fails too).
Status macos_system_audio_gate(std::uint32_t macos_major);

// The sentences of the Linux binding.
inline constexpr const char* kNoSoundOutput =
    "Velmo cannot hear the call: no sound output was found. Velmo will use your microphone.";
inline constexpr const char* kNoOutputMonitor =
    "Velmo cannot hear the call: the sound output cannot be recorded. Velmo will use your microphone.";
inline constexpr const char* kNoSoundServerForCall =
    "Velmo cannot hear the call: no sound server is running. Start PulseAudio or PipeWire and try again; "
    "until then Velmo will use your microphone.";

// The start routine of start_system_audio; runs on the capture's thread.
Result<std::unique_ptr<InputStream>> start_system_audio_stream(AudioHost& host, shell::EventEmitter& events);

// start_system_audio's body: "Recording the call" or the reason it cannot be heard.
Result<std::string> start_system_audio_now(AudioState& state, AudioHost& host, shell::EventEmitter& events);

// Pushes a buffer of 32-bit floats (bytes / 4 of them, rounded down) into `chunker`, then
// flushes once.
void push_system_audio(const void* data, std::size_t bytes, Chunker& chunker, shell::EventEmitter& events);

}  // namespace velmo::audio
