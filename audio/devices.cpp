/*
 * Answers device questions from a fresh host query each time and keeps nothing between calls. The
 * lookup passes a failed query on to its caller, while the summaries turn it into an empty list.
 */
#include "audio/devices.h"

namespace velmo::audio {

Result<FoundDevice> find_device(AudioHost& host, std::string_view name) {
  auto devices = host.list_devices();
  // When the sound system cannot be asked at all, its own sentence helps the user more than
  // "not found" would.
  if (!devices) return Result<FoundDevice>::fail(devices.error());
  // All inputs are tried before any output, so an input wins even when an output of the same name
  // stands earlier in the list. A device that does both is found as an input.
  for (bool as_input : {true, false}) {
    for (const Device& device : devices.value()) {
      if (!(as_input ? device.supports_input : device.supports_output)) continue;
      if (device.name && *device.name == name) return Result<FoundDevice>::ok(FoundDevice{device, as_input});
    }
  }
  return Result<FoundDevice>::fail(kDeviceNotFound);
}

std::vector<std::string> input_device_names(AudioHost& host) {
  std::vector<std::string> names;
  auto devices = host.list_devices();
  if (!devices) return names;
  for (const Device& device : devices.value()) {
    if (device.supports_input && device.name) names.push_back(*device.name);
  }
  return names;
}

nlohmann::json list_audio_devices_now(AudioHost& host) {
  auto list = nlohmann::json::array();
  for (auto& name : input_device_names(host)) {
    list.push_back(nlohmann::json{{"name", std::move(name)}, {"is_input", true}});
  }
  return list;
}

nlohmann::json audio_setup_now(AudioHost& host) {
  nlohmann::json setup;
  setup["inputs"] = input_device_names(host);
  setup["default_input"] = nullptr;
  auto default_input = host.default_input_device();
  // Each test guards the next dereference: the query worked, a default exists, its name is
  // readable. Otherwise the key stays null.
  if (default_input && default_input.value() && default_input.value()->name) {
    setup["default_input"] = *default_input.value()->name;
  }
  setup["system_audio"] = host.system_audio_available();
  return setup;
}

}  // namespace velmo::audio
