#pragma once
// A sound system for the core's tests: devices and configurations from a table, streams that
// deliver only what the test hands them, and counters of what was built, started and released.
#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "audio/audio_host.h"

namespace velmo::audio::testing {

class FakeHost : public AudioHost {
 public:
  struct Counters {
    std::atomic<int> built{0};
    std::atomic<int> started{0};
    std::atomic<int> released{0};
  };

  std::vector<Device> devices;
  std::string list_error;  // non-empty: list_devices fails with it
  std::optional<Device> default_input;
  std::map<std::string, StreamConfig> input_configs;   // by device id
  std::map<std::string, StreamConfig> output_configs;  // by device id
  std::string build_error;
  std::string start_error;
  Status system_support = ok_status();
  bool system_available = true;
  std::shared_ptr<Counters> counters = std::make_shared<Counters>();

  // What the last built stream was asked for, and its callbacks. Written on the capture
  // thread before it reports, so the starter reads them safely once the start has returned.
  std::string last_device;
  StreamConfig last_config;
  DataCallback last_on_data;
  ErrorCallback last_on_error;

  Result<std::vector<Device>> list_devices() override {
    if (!list_error.empty()) return Result<std::vector<Device>>::fail(list_error);
    return Result<std::vector<Device>>::ok(devices);
  }
  Result<std::optional<Device>> default_input_device() override {
    return Result<std::optional<Device>>::ok(default_input);
  }
  Result<StreamConfig> default_input_config(const Device& device) override {
    return config(input_configs, device);
  }
  Result<StreamConfig> default_output_config(const Device& device) override {
    return config(output_configs, device);
  }
  Result<std::unique_ptr<InputStream>> build_input_stream(const Device& device, const StreamConfig& config,
                                                          DataCallback on_data,
                                                          ErrorCallback on_error) override {
    if (!build_error.empty()) return Result<std::unique_ptr<InputStream>>::fail(build_error);
    last_device = device.id;
    last_config = config;
    last_on_data = std::move(on_data);
    last_on_error = std::move(on_error);
    ++counters->built;
    return Result<std::unique_ptr<InputStream>>::ok(std::make_unique<Stream>(counters, start_error));
  }
  Status system_audio_supported() override { return system_support; }
  bool system_audio_available() override { return system_available; }
  Result<std::unique_ptr<InputStream>> start_system_audio_stream(DataCallback on_data,
                                                                 ErrorCallback on_error) override {
    auto stream =
        build_input_stream(Device{"system-monitor", "System", false, true},
                           StreamConfig{kSystemAudioRate, 1, "F32"}, std::move(on_data), std::move(on_error));
    if (stream && !start_error.empty()) return Result<std::unique_ptr<InputStream>>::fail(start_error);
    if (stream) ++counters->started;
    return stream;
  }

  // Capture threads release their streams on their own time; tests wait for it.
  bool wait_released(int count) const {
    for (int i = 0; i < 500 && counters->released.load() < count; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return counters->released.load() == count;
  }

 private:
  class Stream : public InputStream {
   public:
    Stream(std::shared_ptr<Counters> counters, std::string start_error)
        : counters_(std::move(counters)), start_error_(std::move(start_error)) {}
    ~Stream() override { ++counters_->released; }
    Status start() override {
      if (!start_error_.empty()) return Status::fail(start_error_);
      ++counters_->started;
      return ok_status();
    }

   private:
    std::shared_ptr<Counters> counters_;
    std::string start_error_;
  };

  static Result<StreamConfig> config(const std::map<std::string, StreamConfig>& configs,
                                     const Device& device) {
    auto it = configs.find(device.id);
    if (it == configs.end()) return Result<StreamConfig>::fail("no configuration for " + device.id);
    return Result<StreamConfig>::ok(it->second);
  }
};

}  // namespace velmo::audio::testing
