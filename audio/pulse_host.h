#pragma once
// The PulseAudio binding of the audio host (it serves PipeWire too, through its PulseAudio
// service).
//
// Devices: every source that is not a monitor is an input, named by its description; every
// sink is an output, recorded through its monitor. The default input is the server's default
// source, unless that is a monitor (a machine without a microphone). System audio is the monitor
// of the default sink.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "audio/audio_host.h"
#include "audio/pulse_connection.h"

namespace velmo::audio {

class PulseHost final : public AudioHost {
 public:
  // `server` absent: the server libpulse finds by itself (PULSE_SERVER, then the user's own).
  explicit PulseHost(std::optional<std::string> server = std::nullopt) : server_(std::move(server)) {}

  Result<std::vector<Device>> list_devices() override;
  Result<std::optional<Device>> default_input_device() override;
  Result<StreamConfig> default_input_config(const Device& device) override;
  Result<StreamConfig> default_output_config(const Device& device) override;
  Result<std::unique_ptr<InputStream>> build_input_stream(const Device& device, const StreamConfig& config,
                                                          DataCallback on_data,
                                                          ErrorCallback on_error) override;
  Status system_audio_supported() override { return ok_status(); }
  bool system_audio_available() override;
  Result<std::unique_ptr<InputStream>> start_system_audio_stream(DataCallback on_data,
                                                                 ErrorCallback on_error) override;

 private:
  // The shared connection, made again when the server has gone away since the last call.
  Result<std::shared_ptr<PulseConnection>> connection();
  Result<StreamConfig> source_config(const Device& device);

  std::optional<std::string> server_;
  std::mutex mutex_;
  std::shared_ptr<PulseConnection> connection_;
};

// How libpulse's sample format is named to the capture code: F32, I32, I16 for the native-endian
// types it reads, upper-case PulseAudio names (U8, S24LE, ALAW...) for the rest.
std::string pulse_format_name(pa_sample_format_t format);

}  // namespace velmo::audio
