// The audio capture against a real PulseAudio daemon. Run inside scripts/pulse-harness.sh,
// which provides the call sink and the virtual microphone named by the VELMO_TEST_* variables.
#include "audio/pulse_host.h"

#include <gtest/gtest.h>
#include <pulse/simple.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "audio/audio_state.h"
#include "audio/commands.h"
#include "audio/devices.h"
#include "audio/scratch_pulse_server.h"
#include "audio/system_audio.h"
#include "audio/test_support.h"

namespace velmo::audio {
namespace {

using shell::Json;
using testing::Chunk;
using testing::RecordingEvents;

// The fallback applies only when the variable is unset; one set to an empty string is returned as
// it is.
std::string env(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value ? value : fallback;
}

// Plays a sine tone into a sink until destroyed, as another program on the machine would.
class TonePlayer {
 public:
  // The thread captures this, so the player must stay where it was constructed until the
  // destructor has joined it.
  TonePlayer(const std::string& sink, double hz, float amplitude = 0.5f)
      : thread_([this, sink, hz, amplitude] { play(sink, hz, amplitude); }) {}
  ~TonePlayer() {
    // The flag has to be cleared before the join, or the loop in play would keep writing.
    running_ = false;
    thread_.join();
  }

 private:
  void play(const std::string& sink, double hz, float amplitude) {
    pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, 48000, 1};
    // The second field is the target buffer length: 48000 * 4 / 20 = 9600 bytes, or 50 ms of mono
    // float. The fields set to -1 leave the choice to the server.
    pa_buffer_attr attr{static_cast<uint32_t>(-1), 48000 * 4 / 20, static_cast<uint32_t>(-1),
                        static_cast<uint32_t>(-1), static_cast<uint32_t>(-1)};
    int error = 0;
    pa_simple* out = pa_simple_new(nullptr, "velmo-test-tone", PA_STREAM_PLAYBACK, sink.c_str(), "tone",
                                   &spec, nullptr, &attr, &error);
    // On this thread the assertion returns from play only; the test itself goes on without a tone.
    ASSERT_NE(out, nullptr) << pa_strerror(error);
    // 480 samples last 10 ms at 48000 Hz, so the running flag is checked about that often.
    std::vector<float> block(480);
    std::size_t n = 0;
    while (running_) {
      // n keeps counting across blocks, so the sine continues without a jump in phase that would
      // spread power to other frequencies.
      for (auto& s : block) s = amplitude * static_cast<float>(std::sin(2 * M_PI * hz * (n++) / 48000.0));
      if (pa_simple_write(out, block.data(), block.size() * 4, &error) < 0) break;
    }
    pa_simple_free(out);
  }
  // Must stay above thread_: members are initialised in declaration order, and the thread reads
  // this flag as soon as it starts.
  std::atomic<bool> running_{true};
  std::thread thread_;
};

// Power of one frequency in the samples (Goertzel), to tell which tone a chunk carries.
double power_at(const std::vector<std::int16_t>& samples, double hz, double rate) {
  // s1 and s2 hold the last two filter states. The result grows with the number of samples, so it
  // is compared only between frequencies of the same chunk.
  double coeff = 2 * std::cos(2 * M_PI * hz / rate), s1 = 0, s2 = 0;
  for (auto x : samples) {
    double s = x + coeff * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  return s1 * s1 + s2 * s2 - coeff * s1 * s2;
}

int peak(const std::vector<std::int16_t>& samples) {
  int p = 0;
  // Widening to int first keeps the magnitude of -32768, which does not fit in 16 bits.
  for (auto s : samples) p = std::max(p, std::abs(static_cast<int>(s)));
  return p;
}

// Without a sound server the tests cannot run: under CI (CI=true) that fails them, so a green run
// never hides them; elsewhere they are skipped, saying why.
#define REQUIRE_PULSE_SERVER()                                                                            \
  if (std::getenv("PULSE_SERVER") == nullptr) {                                                           \
    constexpr const char* kNoServer =                                                                     \
        "PULSE_SERVER is not set: run this test inside scripts/pulse-harness.sh, which starts a private " \
        "PulseAudio daemon.";                                                                             \
    const char* ci = std::getenv("CI");                                                                   \
    if (ci != nullptr && std::string_view(ci) == "true") FAIL() << kNoServer;                             \
    GTEST_SKIP() << kNoServer;                                                                            \
  }

class PulseCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both the failure and the skip return from SetUp, so no commands are registered, and
    // GoogleTest then leaves out the test body.
    REQUIRE_PULSE_SERVER();
    register_commands(table, events, state, host);
  }
  // Runs after a failed assertion too, so a test that ended early does not leave its capture
  // running.
  void TearDown() override { state.stop_source(std::nullopt); }

  shell::CommandResult call(const std::string& name, const Json& args = Json::object()) {
    // The lookup result is dereferenced without a check, so the name must be a registered command.
    return table.find(name)->body(args);
  }

  const std::string mic_name = env("VELMO_TEST_MIC_NAME", "Velmo test microphone");
  const std::string mic_feed = env("VELMO_TEST_MIC_FEED", "velmo_mic_feed");
  const std::string call_sink = env("VELMO_TEST_CALL_SINK", "velmo_call");
  // Members are destroyed in reverse order, so the state and command table go before the events
  // and host they were registered with.
  PulseHost host;
  RecordingEvents events;
  AudioState state;
  shell::CommandTable table;
};

TEST_F(PulseCapture, ListsRealInputsButNotMonitors) {
  auto devices = list_audio_devices_now(host);
  bool has_mic = false;
  for (const auto& device : devices) {
    // rfind with position 0 looks only at the start of the name, so npos means that it does not
    // begin with this prefix.
    EXPECT_EQ(device["name"].get<std::string>().rfind("Monitor of", 0), std::string::npos) << device;
    has_mic = has_mic || device["name"] == mic_name;
  }
  EXPECT_TRUE(has_mic) << devices;
  auto setup = call("audio_setup").value();
  EXPECT_EQ(setup["default_input"], mic_name);
  EXPECT_EQ(setup["system_audio"], true);

  auto mic = host.default_input_device();
  // The first half tests that the query worked, the second that it found a device.
  ASSERT_TRUE(mic && mic.value());
  auto config = host.default_input_config(*mic.value());
  ASSERT_TRUE(config) << config.error();
  // The harness's daemon runs PulseAudio's default spec; the device is opened as it is.
  EXPECT_EQ(config.value().format, "I16");
  EXPECT_EQ(config.value().sample_rate, 44100u);
  EXPECT_EQ(config.value().channels, 2);
}

TEST_F(PulseCapture, HearsMicrophoneAndCallApartThenStops) {
  // The voice is played into the sink that feeds the virtual microphone. Different frequencies for
  // the two routes make any mixing between them measurable.
  TonePlayer voice(mic_feed, 440);
  TonePlayer call_sound(call_sink, 1000);
  ASSERT_EQ(call("start_audio_capture").value(), "Recording mic");
  ASSERT_EQ(call("start_system_audio").value(), "Recording the call");
  // Three chunks from each source leave at least two to examine, because the loop below skips the
  // first.
  ASSERT_TRUE(events.wait_until([](const std::vector<Chunk>& chunks) {
    int mic = 0, system = 0;
    for (auto& c : chunks) (c.source == "mic" ? mic : system) += 1;
    return mic >= 3 && system >= 3;
  })) << "chunks so far: "
      << events.chunks().size();

  for (const std::string source : {"mic", "system"}) {
    auto chunks = events.chunks_of(source);
    // The first chunk may hold the silence before the tone reached the device.
    for (std::size_t i = 1; i < chunks.size(); ++i) {
      const Chunk& chunk = chunks[i];
      EXPECT_EQ(chunk.rate, 16000u);
      // Half a second, plus at most one fragment of about 20 ms.
      EXPECT_GE(chunk.samples.size(), 8000u);
      // The limit works out to 9600 samples, 0.6 seconds at 16000 Hz.
      EXPECT_LE(chunk.samples.size(), 8000u + 16000u / 10);
      double at_440 = power_at(chunk.samples, 440, 16000), at_1000 = power_at(chunk.samples, 1000, 16000);
      if (source == "mic") {
        // A hundredfold difference in power is a tenfold difference in amplitude, so faint leakage
        // passes but a mixed signal does not.
        EXPECT_GT(at_440, 100 * at_1000) << "the microphone's chunk " << i << " does not carry its tone";
      } else {
        EXPECT_GT(at_1000, 100 * at_440) << "the call's chunk " << i << " does not carry its tone";
      }
      // A 0.5 tone, whatever route it took (16-bit stereo for the microphone, float for the
      // call), comes out near half of full scale.
      EXPECT_NEAR(peak(chunk.samples), 16383, 800) << source << " chunk " << i;
    }
  }

  // No source is named, and the count below covers both, so this one call is expected to end the
  // microphone and the call together.
  EXPECT_EQ(call("stop_audio_capture").value(), "Stopped audio capture");
  // Lets a chunk already on its way arrive before the count is taken. The second pause spans more
  // than two half-second chunks, so a capture still running would show.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::size_t after_stop = events.chunks().size();
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  EXPECT_EQ(events.chunks().size(), after_stop) << "chunks kept coming after stop";
  EXPECT_EQ(call("stop_audio_capture").value(), "No active audio capture");
}

// Loads a PulseAudio module for the length of a scope, giving a test a sink of its own that it can
// also remove midway.
class ScratchModule {
 public:
  explicit ScratchModule(const std::string& arguments) {
    std::string command = "pactl load-module " + arguments;
    FILE* out = popen(command.c_str(), "r");
    char line[64] = {0};
    // pactl prints the new module's index on success. When it prints nothing or no number, the id
    // stays 0 and loaded() is false.
    if (out != nullptr && fgets(line, sizeof line, out) != nullptr) id_ = std::atoi(line);
    if (out != nullptr) pclose(out);
  }
  ~ScratchModule() { unload(); }
  bool loaded() const { return id_ > 0; }
  void unload() {
    if (id_ > 0) std::system(("pactl unload-module " + std::to_string(id_)).c_str());
    // Clearing the id lets the destructor run after an explicit unload without unloading a second
    // time.
    id_ = 0;
  }

 private:
  int id_ = 0;
};

TEST_F(PulseCapture, BadDevicesFailWithTheirSentence) {
  // Differs from the microphone's default name only in case, which shows that names are matched
  // exactly.
  auto wrong_case = call("start_audio_capture", {{"deviceName", "velmo test microphone"}});
  ASSERT_FALSE(wrong_case);
  EXPECT_EQ(wrong_case.error(), "Audio device not found");

  ScratchModule eight_bit(
      "module-null-sink sink_name=velmo_eight_bit format=u8 sink_properties=device.description=EightBit");
  ASSERT_TRUE(eight_bit.loaded());
  // The sink's monitor has the sink's own u8 format, which pulse_format_name reports as U8 and
  // sample_type does not accept.
  auto unsupported = call("start_audio_capture", {{"deviceName", "EightBit"}});
  ASSERT_FALSE(unsupported);
  EXPECT_EQ(unsupported.error(), "Unsupported sample format: U8");
  EXPECT_TRUE(state.sources().empty());
}

TEST_F(PulseCapture, OutputDeviceIsRecordedAndItsRemovalIsReported) {
  ScratchModule output(
      "module-null-sink sink_name=velmo_unplug rate=48000 channels=1 format=float32le "
      "sink_properties=device.description=Unplugged");
  ASSERT_TRUE(output.loaded());
  {
    // The inner scope ends the tone before the sink is unloaded, so the player is not writing to a
    // sink that disappears.
    TonePlayer tone("velmo_unplug", 440);
    ASSERT_EQ(call("start_audio_capture", {{"deviceName", "Unplugged"}, {"source", "test-mic"}}).value(),
              "Recording test-mic");
    ASSERT_TRUE(events.wait_until([](const std::vector<Chunk>& chunks) { return chunks.size() >= 2; }));
    EXPECT_EQ(events.chunks_of("test-mic").size(), events.chunks().size());
  }
  ::testing::internal::CaptureStderr();
  output.unload();
  // The error is reported from another thread, so the test allows it half a second to reach
  // stderr.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(errors.rfind("audio stream error: ", 0), 0u) << errors;
  // The capture stays registered, silent, until it is stopped.
  EXPECT_EQ(state.sources(), std::vector<std::string>{"test-mic"});
  EXPECT_EQ(call("stop_audio_capture", {{"source", "test-mic"}}).value(), "Stopped audio capture");
}

// Uses a daemon of its own, because killing the harness's server would break the other tests.
TEST(PulseServerLoss, CaptureSurvivesTheServerDyingAndStartsAgainOnceItIsBack) {
  REQUIRE_PULSE_SERVER();
  testing::ScratchPulseServer server;
  ASSERT_TRUE(server.start()) << "the scratch PulseAudio daemon did not start";
  // The explicit address keeps this host away from the server that PULSE_SERVER names.
  PulseHost host(server.address());
  RecordingEvents events;
  AudioState state;
  shell::CommandTable table;
  register_commands(table, events, state, host);
  auto call = [&](const std::string& name, const Json& args = Json::object()) {
    return table.find(name)->body(args);
  };

  // Its only source is a monitor: no microphone, but the call can be heard.
  EXPECT_EQ(call("start_audio_capture").error(), "No microphone found");
  ASSERT_EQ(call("start_system_audio").value(), "Recording the call");
  ASSERT_EQ(call("start_audio_capture", {{"deviceName", "Scratch output"}}).value(), "Recording mic");

  ::testing::internal::CaptureStderr();
  server.kill();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  std::string errors = ::testing::internal::GetCapturedStderr();
  // Searches anywhere in the output, since two streams were open and each may write its own line.
  EXPECT_NE(errors.find("audio stream error: the sound server went away"), std::string::npos) << errors;
  EXPECT_EQ(call("stop_audio_capture").value(), "Stopped audio capture");

  EXPECT_EQ(call("start_system_audio").error(), kNoSoundServerForCall);
  EXPECT_EQ(call("start_audio_capture").error(), kNoSoundServer);
  // The setup query still succeeds without a server and describes a machine with no devices.
  EXPECT_EQ(call("audio_setup").value().dump(), R"({"default_input":null,"inputs":[],"system_audio":false})");
  // The earlier stop named no source, and the failed starts must not have registered anything new.
  EXPECT_TRUE(state.sources().empty());

  // The same host object is used again: its old connection is no longer ready, so the next call
  // connects afresh to the address it was given at construction.
  ASSERT_TRUE(server.start());
  EXPECT_EQ(call("start_system_audio").value(), "Recording the call");
  EXPECT_EQ(state.sources(), std::vector<std::string>{"system"});
}

}  // namespace
}  // namespace velmo::audio
