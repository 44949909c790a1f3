// Real capture of two sources for a while (60 s unless told otherwise), as the live session
// runs them: the microphone as "mic" and the call as "system", both fed a tone by pacat.
// Reports the time from a buffer's arrival on the sound server's thread to its chunk event being
// posted, and the share of one core the whole process used. Run inside scripts/pulse-harness.sh:
//
//   scripts/pulse-harness.sh build-x/bench/audio_capture_load [seconds]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_state.h"
#include "audio/commands.h"
#include "audio/pulse_host.h"

namespace {

using Clock = std::chrono::steady_clock;
using velmo::Result;
using velmo::Status;
using namespace velmo::audio;

// When the buffer that is being handled on this thread arrived.
thread_local Clock::time_point t_arrival;

DataCallback stamped(DataCallback inner) {
  return [inner = std::move(inner)](const void* data, std::size_t bytes) {
    t_arrival = Clock::now();
    inner(data, bytes);
  };
}

// The real host, with each buffer's arrival time noted before the capture code sees it.
class StampingHost : public AudioHost {
 public:
  Result<std::vector<Device>> list_devices() override { return real.list_devices(); }
  Result<std::optional<Device>> default_input_device() override { return real.default_input_device(); }
  Result<StreamConfig> default_input_config(const Device& d) override { return real.default_input_config(d); }
  Result<StreamConfig> default_output_config(const Device& d) override {
    return real.default_output_config(d);
  }
  Result<std::unique_ptr<InputStream>> build_input_stream(const Device& d, const StreamConfig& c,
                                                          DataCallback data, ErrorCallback error) override {
    return real.build_input_stream(d, c, stamped(std::move(data)), std::move(error));
  }
  Status system_audio_supported() override { return real.system_audio_supported(); }
  bool system_audio_available() override { return real.system_audio_available(); }
  Result<std::unique_ptr<InputStream>> start_system_audio_stream(DataCallback data,
                                                                 ErrorCallback error) override {
    return real.start_system_audio_stream(stamped(std::move(data)), std::move(error));
  }
  PulseHost real;
};

class LatencyEvents : public velmo::shell::EventEmitter {
 public:
  void emit_json(std::string_view, std::string payload) override {
    auto latency = std::chrono::duration<double, std::micro>(Clock::now() - t_arrival).count();
    std::lock_guard lock(mutex);
    latencies_us.push_back(latency);
    bytes += payload.size();
  }
  std::mutex mutex;
  std::vector<double> latencies_us;
  std::size_t bytes = 0;
};

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::FILE* play(const char* sink_var, const char* fallback, int hz, int seconds) {
  const char* sink = std::getenv(sink_var);
  std::string command = "sox -q -n -t raw -r 48000 -e float -b 32 -c 1 - synth " +
                        std::to_string(seconds + 5) + " sine " + std::to_string(hz) +
                        " vol 0.5 | pacat --device=" + (sink ? sink : fallback) +
                        " --format=float32le --rate=48000 --channels=1";
  return popen(command.c_str(), "w");
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  if (std::getenv("PULSE_SERVER") == nullptr) {
    std::fprintf(stderr, "Run this inside scripts/pulse-harness.sh, which provides the sound server.\n");
    return 2;
  }
  std::FILE* mic_feed = play("VELMO_TEST_MIC_FEED", "velmo_mic_feed", 440, seconds);
  std::FILE* call_feed = play("VELMO_TEST_CALL_SINK", "velmo_call", 1000, seconds);

  StampingHost host;
  LatencyEvents events;
  AudioState state;
  velmo::shell::CommandTable table;
  register_commands(table, events, state, host);
  auto mic = table.find("start_audio_capture")->body(nlohmann::json::object());
  auto call = table.find("start_system_audio")->body(nlohmann::json::object());
  if (!mic || !call) {
    std::fprintf(stderr, "capture did not start: %s %s\n", mic ? "" : mic.error().c_str(),
                 call ? "" : call.error().c_str());
    return 1;
  }
  // Let the devices settle before measuring.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  {
    std::lock_guard lock(events.mutex);
    events.latencies_us.clear();
  }
  double cpu_start = cpu_seconds();
  auto wall_start = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  double cpu = cpu_seconds() - cpu_start;
  double wall = std::chrono::duration<double>(Clock::now() - wall_start).count();
  table.find("stop_audio_capture")->body(nlohmann::json::object());

  std::vector<double> l;
  {
    std::lock_guard lock(events.mutex);
    l = events.latencies_us;
  }
  std::sort(l.begin(), l.end());
  auto at = [&](double q) {
    return l.empty() ? 0.0 : l[std::min(l.size() - 1, static_cast<std::size_t>(q * l.size()))];
  };
  std::printf("captured %.1f s of mic + system: %zu chunks\n", wall, l.size());
  std::printf("buffer arrival to chunk posted: median %.1f us, p99 %.1f us, max %.1f us\n", at(0.5), at(0.99),
              l.empty() ? 0.0 : l.back());
  std::printf("CPU: %.3f s over %.1f s = %.3f %% of one core\n", cpu, wall, 100.0 * cpu / wall);
  pclose(mic_feed);
  pclose(call_feed);
  return 0;
}
