/*
 * Drives the audio commands through the command table with a fake sound system behind them. The
 * fixture registers the handlers afresh for each test, and call() looks a command up, checks which
 * thread it asks for and runs its body directly on the test's own thread. Outcomes are judged by
 * the returned text or error, by the sources AudioState still lists and by what the fake host
 * recorded. The system audio helpers are tested at the end without the table.
 */
#include "audio/commands.h"

#include <gtest/gtest.h>

#include "audio/audio_state.h"
#include "audio/fake_audio_host.h"
#include "audio/system_audio.h"
#include "audio/test_support.h"

namespace velmo::audio {
namespace {

using shell::Json;
using testing::FakeHost;
using testing::RecordingEvents;

class AudioCommands : public ::testing::Test {
 protected:
  AudioCommands() {
    host.devices = {Device{"builtin", "Built-in Microphone", true, false}};
    host.default_input = host.devices[0];
    host.input_configs = {{"builtin", {48000, 1, "F32"}}};
    register_commands(table, events, state, host);
  }

  shell::CommandResult call(const std::string& name, const Json& args = Json::object()) {
    const shell::Command* command = table.find(name);
    EXPECT_NE(command, nullptr) << name;
    // Only stopping is quick; everything else waits for the sound server.
    EXPECT_EQ(command->thread,
              name == "stop_audio_capture" ? shell::CommandThread::worker : shell::CommandThread::blocking)
        << name;
    return command->body(args);
  }

  // The order matters: members are destroyed from the last up, so the table goes before the
  // objects its handlers refer to, and the state before the events and host that captures use.
  FakeHost host;
  RecordingEvents events;
  AudioState state;
  shell::CommandTable table;
};

TEST_F(AudioCommands, StartAndStopAnswerWithTheirTexts) {
  EXPECT_EQ(call("start_audio_capture").value(), "Recording mic");
  // An empty or null deviceName means the default input, just like a missing one. Taken as a real
  // name, "" would match no device and the start would fail.
  EXPECT_EQ(call("start_audio_capture", {{"deviceName", ""}, {"source", "test-mic"}}).value(),
            "Recording test-mic");
  EXPECT_EQ(call("start_audio_capture", {{"deviceName", nullptr}, {"source", "x"}}).value(), "Recording x");
  EXPECT_EQ(call("start_system_audio").value(), "Recording the call");
  // The sources come back in name order, not start order: "system" was started last.
  EXPECT_EQ(state.sources(), (std::vector<std::string>{"mic", "system", "test-mic", "x"}));

  // Source names are matched with letter case, so "MIC" leaves "mic" running.
  EXPECT_EQ(call("stop_audio_capture", {{"source", "MIC"}}).value(), "No active audio capture");
  EXPECT_EQ(call("stop_audio_capture", {{"source", "x"}}).value(), "Stopped audio capture");
  EXPECT_EQ(call("stop_audio_capture").value(), "Stopped audio capture");
  EXPECT_EQ(call("stop_audio_capture").value(), "No active audio capture");
  // Four captures were started, one stopped by name and three by the call without a source. Their
  // streams are released on other threads, hence the wait.
  EXPECT_TRUE(host.wait_released(4));
}

TEST_F(AudioCommands, IllTypedArgumentsFailBeforeAnythingIsStopped) {
  ASSERT_TRUE(call("start_audio_capture"));
  for (auto [name, args] : std::vector<std::pair<std::string, Json>>{
           {"start_audio_capture", {{"source", 1}}},
           {"start_audio_capture", {{"deviceName", true}}},
           {"stop_audio_capture", {{"source", 5}}},
       }) {
    auto result = call(name, args);
    ASSERT_FALSE(result) << name << args;
    EXPECT_NE(result.error().find(name), std::string::npos) << result.error();
  }
  // The capture from the first line must outlive all three bad calls, the ill-typed stop included.
  EXPECT_EQ(state.sources(), std::vector<std::string>{"mic"});
}

TEST_F(AudioCommands, FailedStartReportsTheDeviceError) {
  auto result = call("start_audio_capture", {{"deviceName", "Webcam"}});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Audio device not found");
  EXPECT_TRUE(state.sources().empty());
}

// A microphone started under the name "system" replaces the call's capture: one source remains,
// one stream is released, and the last device opened is the microphone.
TEST_F(AudioCommands, MicrophoneAndSystemAudioShareOneNameSpace) {
  ASSERT_TRUE(call("start_system_audio"));
  ASSERT_TRUE(call("start_audio_capture", {{"source", "system"}}));
  EXPECT_EQ(state.sources(), std::vector<std::string>{"system"});
  EXPECT_TRUE(host.wait_released(1));
  EXPECT_EQ(host.last_device, "builtin");
}

TEST_F(AudioCommands, UnsupportedSystemAudioStopsNothing) {
  ASSERT_TRUE(call("start_system_audio"));
  // The support check comes before the running capture is given up, so the first "system" capture
  // is still listed after the refusal.
  host.system_support = macos_system_audio_gate(12);
  auto result = call("start_system_audio");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Hearing the call needs macOS 13 or later. Velmo will use your microphone.");
  EXPECT_EQ(state.sources(), std::vector<std::string>{"system"});
}

TEST_F(AudioCommands, FailedSystemAudioLeavesNoSystemCapture) {
  ASSERT_TRUE(call("start_system_audio"));
  // Here support is fine and the stream itself fails to start. By then the earlier capture has
  // already been stopped, so no source is left.
  host.start_error = kNoSoundOutput;
  auto result = call("start_system_audio");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), kNoSoundOutput);
  EXPECT_TRUE(state.sources().empty());
}

TEST_F(AudioCommands, SetupAndListingDescribeTheInputs) {
  // nlohmann::json keeps object keys sorted, so "is_input" is printed before "name" whatever order
  // they were set in.
  EXPECT_EQ(call("list_audio_devices").value().dump(), R"([{"is_input":true,"name":"Built-in Microphone"}])");
  EXPECT_EQ(
      call("audio_setup").value().dump(),
      R"({"default_input":"Built-in Microphone","inputs":["Built-in Microphone"],"system_audio":true})");
}

TEST(SystemAudio, MacosGateNeeds13) {
  EXPECT_FALSE(macos_system_audio_gate(0));
  EXPECT_FALSE(macos_system_audio_gate(12));
  EXPECT_TRUE(macos_system_audio_gate(13));
  EXPECT_TRUE(macos_system_audio_gate(15));
  EXPECT_EQ(
      screen_audio_permission_error("declined"),
      "Allow Velmo in System Settings \u203a Privacy & Security \u203a Screen & System Audio Recording, then "
      "try again. (declined)");
}

TEST(SystemAudio, ReadsWholeFloatsOnly) {
  RecordingEvents events;
  Chunker chunker(16000, "system");
  // 4095 bytes hold 1023 whole floats and 3 spare bytes, and at 16000 each float is one pending
  // sample.
  std::vector<std::uint8_t> bytes(4095, 0);
  push_system_audio(bytes.data(), bytes.size(), chunker, events);
  EXPECT_EQ(chunker.pending_samples(), 1023u);
  // If spare bytes were carried over, 3 + 3 would complete one more float and the count would
  // reach 1024. The null buffer adds nothing despite its stated 4000 bytes.
  push_system_audio(bytes.data(), 3, chunker, events);
  push_system_audio(nullptr, 4000, chunker, events);
  EXPECT_EQ(chunker.pending_samples(), 1023u);
}

}  // namespace
}  // namespace velmo::audio
