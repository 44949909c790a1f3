#pragma once
// The sound system as the capture code sees it. The portable core reaches devices and streams
// only through this interface; each platform has one binding (PulseAudio on Linux).
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/formats.h"
#include "common/result.h"

namespace velmo::audio {

struct Device {
  // The binding's own handle for the device; never shown to the user.
  std::string id;
  // The display name; absent when the sound system cannot tell it.
  std::optional<std::string> name;
  bool supports_input = false;
  bool supports_output = false;
};

// Receives each delivered buffer of interleaved samples, on the sound system's thread.
using DataCallback = std::function<void(const void* data, std::size_t bytes)>;
// Receives the description of a stream failure (device gone, server gone).
using ErrorCallback = std::function<void(const std::string& description)>;

// A built input stream. Releasing it (destroying it) stops delivery and closes the device; no
// callback runs after the destructor returns.
class InputStream {
 public:
  virtual ~InputStream() = default;
  // Begins delivery to the data callback.
  virtual Status start() = 0;
};

class AudioHost {
 public:
  virtual ~AudioHost() = default;

  // Every device, inputs and outputs alike, in a stable order.
  virtual Result<std::vector<Device>> list_devices() = 0;
  // The system's current default input device, or none. Fails only when the sound system
  // cannot be asked at all, with a sentence that says so.
  virtual Result<std::optional<Device>> default_input_device() = 0;
  virtual Result<StreamConfig> default_input_config(const Device& device) = 0;
  virtual Result<StreamConfig> default_output_config(const Device& device) = 0;
  // Records `device` with exactly `config`'s rate, channels and format and the sound system's
  // own buffering. A device that is only an output is recorded as it plays.
  virtual Result<std::unique_ptr<InputStream>> build_input_stream(const Device& device,
                                                                  const StreamConfig& config,
                                                                  DataCallback on_data,
                                                                  ErrorCallback on_error) = 0;

  // System audio: what the computer plays.
  // A sentence when this platform cannot hear the call at all; decided before any running
  // capture is stopped.
  virtual Status system_audio_supported() = 0;
  // Whether hearing the call can work on this machine right now (audio_setup's system_audio).
  virtual bool system_audio_available() = 0;
  // Builds and starts a stream of what the computer plays: one channel of 32-bit floats at
  // kSystemAudioRate.
  virtual Result<std::unique_ptr<InputStream>> start_system_audio_stream(DataCallback on_data,
                                                                         ErrorCallback on_error) = 0;
};

inline constexpr std::uint32_t kSystemAudioRate = 48000;

}  // namespace velmo::audio
