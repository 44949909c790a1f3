#pragma once
// Finding devices by their exact names, and the read-only summaries the front end asks for.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "audio/audio_host.h"
#include "common/result.h"

namespace velmo::audio {

inline constexpr const char* kDeviceNotFound = "Audio device not found";

struct FoundDevice {
  Device device;
  bool as_input = true;
};

// The first input device whose name is exactly `name` (byte for byte, letter case included),
// else the first such output device, else "Audio device not found".
Result<FoundDevice> find_device(AudioHost& host, std::string_view name);

// The names of the input devices in the host's order; nothing when the list cannot be read.
std::vector<std::string> input_device_names(AudioHost& host);

// [{"name": ..., "is_input": true}, ...]
nlohmann::json list_audio_devices_now(AudioHost& host);
// {"inputs": [...], "default_input": name or null, "system_audio": bool}
nlohmann::json audio_setup_now(AudioHost& host);

}  // namespace velmo::audio
