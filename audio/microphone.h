#pragma once
// The microphone capture: picks a device, opens it in its own default format and feeds every
// delivered buffer, averaged to mono, to the capture's Chunker.
#include <memory>
#include <optional>
#include <string>

#include "audio/audio_host.h"
#include "audio/devices.h"
#include "common/result.h"
#include "contract/events.h"

namespace velmo::audio {

inline constexpr const char* kNoMicrophone = "No microphone found";

// The start routine of start_audio_capture; runs on the capture's thread. An absent or empty
// device name means the default input device.
Result<std::unique_ptr<InputStream>> start_microphone(AudioHost& host, shell::EventEmitter& events,
                                                      const std::string& source,
                                                      const std::optional<std::string>& device_name);

// Opens `device` with its default input (or output) configuration, feeding a Chunker for
// `source`, and starts the stream.
Result<std::unique_ptr<InputStream>> device_stream(AudioHost& host, const Device& device, bool as_input,
                                                   shell::EventEmitter& events, const std::string& source);

// Writes the one line a stream failure gets: "audio stream error: " and the description.
void report_stream_error(const std::string& description);

}  // namespace velmo::audio
