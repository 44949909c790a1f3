/*
 * Runs the device lookup, the listings and start_microphone against a fake sound system, so no
 * real hardware is needed. A test arranges the host's fields, makes the call and then reads what
 * the fake recorded: the device and configuration asked for, the callbacks handed over and the
 * counters. Audio moves only when a test calls the recorded data callback itself; from there it is
 * averaged to mono and goes through the Chunker to a recorded event.
 */
#include "audio/devices.h"

#include <gtest/gtest.h>

#include "audio/fake_audio_host.h"
#include "audio/microphone.h"
#include "audio/test_support.h"

namespace velmo::audio {
namespace {

using testing::FakeHost;
using testing::RecordingEvents;

// A laptop: a built-in microphone, a headset that both records and plays, speakers, a device
// whose name cannot be read, and an input that shares its name with the speakers.
FakeHost laptop() {
  FakeHost host;
  host.devices = {
      Device{"builtin", "Built-in Microphone", true, false}, Device{"nameless", std::nullopt, true, false},
      Device{"headset", "USB Headset", true, true},          Device{"speakers", "Speakers", false, true},
      Device{"speakers-in", "Speakers", true, false},        Device{"hdmi", "HDMI Output", false, true},
  };
  host.default_input = host.devices[0];
  // A device in neither table, such as "speakers", can be listed but not opened: the fake answers
  // "no configuration for" and its id.
  host.input_configs = {
      {"builtin", {44100, 1, "I16"}}, {"headset", {48000, 2, "F32"}}, {"speakers-in", {16000, 1, "F32"}}};
  host.output_configs = {{"hdmi", {48000, 2, "I32"}}};
  return host;
}

TEST(FindDevice, MatchesExactNamesInputsFirst) {
  FakeHost host = laptop();
  struct Case {
    const char* name;
    const char* id;  // nullptr: not found
    bool as_input;
  };
  // Letter case and a trailing space both spoil a match. "Speakers" must find the input although
  // the output of that name comes first in the list, and an empty name must not match the device
  // whose name cannot be read.
  for (const Case& c : std::vector<Case>{{"Built-in Microphone", "builtin", true},
                                         {"built-in microphone", nullptr, false},
                                         {"Built-in Microphone ", nullptr, false},
                                         {"Speakers", "speakers-in", true},
                                         {"HDMI Output", "hdmi", false},
                                         {"", nullptr, false}}) {
    auto found = find_device(host, c.name);
    if (c.id == nullptr) {
      ASSERT_FALSE(found) << c.name;
      EXPECT_EQ(found.error(), "Audio device not found");
    } else {
      ASSERT_TRUE(found) << c.name;
      EXPECT_EQ(found.value().device.id, c.id);
      EXPECT_EQ(found.value().as_input, c.as_input) << c.name;
    }
  }
}

TEST(FindDevice, PassesOnWhyTheListCannotBeRead) {
  FakeHost host = laptop();
  // The host's sentence must arrive unchanged, not be replaced by "Audio device not found", even
  // though the wanted device is in the table.
  host.list_error = "Velmo cannot reach the sound server. Start PulseAudio or PipeWire, then try again.";
  auto found = find_device(host, "Built-in Microphone");
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error(), host.list_error);
}

TEST(DeviceListing, ListsReadableInputsInOrder) {
  FakeHost host = laptop();
  // Four of the six devices take input but three are listed, because the nameless one is left out.
  // The headset appears although it also plays.
  EXPECT_EQ(list_audio_devices_now(host).dump(),
            R"([{"is_input":true,"name":"Built-in Microphone"},{"is_input":true,"name":"USB Headset"},)"
            R"({"is_input":true,"name":"Speakers"}])");
  auto setup = audio_setup_now(host);
  EXPECT_EQ(setup["inputs"], (nlohmann::json{"Built-in Microphone", "USB Headset", "Speakers"}));
  EXPECT_EQ(setup["default_input"], "Built-in Microphone");
  EXPECT_EQ(setup["system_audio"], true);
}

TEST(DeviceListing, NoInputsNoDefaultAndNoServerAreNotErrors) {
  FakeHost host;
  host.system_available = false;
  EXPECT_EQ(list_audio_devices_now(host), nlohmann::json::array());
  EXPECT_EQ(audio_setup_now(host).dump(), R"({"default_input":null,"inputs":[],"system_audio":false})");

  FakeHost unreachable = laptop();
  // The failure that find_device reports is swallowed here: the caller gets an empty array.
  unreachable.list_error = "no server";
  EXPECT_EQ(list_audio_devices_now(unreachable), nlohmann::json::array());

  FakeHost nameless_default = laptop();
  // devices[1] is the nameless input, so a default exists but has no name to show, and the answer
  // is null rather than an empty text.
  nameless_default.default_input = nameless_default.devices[1];
  EXPECT_TRUE(audio_setup_now(nameless_default)["default_input"].is_null());
}

TEST(Microphone, OpensTheDefaultInputInItsOwnFormat) {
  FakeHost host = laptop();
  RecordingEvents events;
  // A missing name and an empty one must both lead to the default input. The 44100 and I16 checked
  // below are that device's own settings, so nothing was converted when it was opened.
  for (const std::optional<std::string>& name :
       {std::optional<std::string>{}, std::optional<std::string>{""}}) {
    auto stream = start_microphone(host, events, "mic", name);
    ASSERT_TRUE(stream) << stream.error();
    EXPECT_EQ(host.last_device, "builtin");
    EXPECT_EQ(host.last_config.sample_rate, 44100u);
    EXPECT_EQ(host.last_config.format, "I16");
  }
  EXPECT_EQ(host.counters->started.load(), 2);
}

TEST(Microphone, StereoFloatDeviceDeliversMonoChunksAt16kHz) {
  FakeHost host = laptop();
  RecordingEvents events;
  auto stream = start_microphone(host, events, "test-mic", std::string("USB Headset"));
  ASSERT_TRUE(stream) << stream.error();
  // Half a second at 48 kHz in 20 ms buffers; left and right cancel to a known mean.
  std::vector<float> buffer;
  // One buffer is 960 frames of two floats. Each frame averages to (0.9 - 0.1) / 2 = 0.4.
  for (int frame = 0; frame < 960; ++frame) {
    buffer.push_back(0.9f);
    buffer.push_back(-0.1f);
  }
  // 25 buffers of 960 frames make 24000 mono samples, and a step of 3.0 turns them into 8000.
  // After 24 buffers there are only 7680, so the single chunk comes with the last one.
  for (int i = 0; i < 25; ++i) host.last_on_data(buffer.data(), buffer.size() * sizeof(float));
  auto chunks = events.chunks();
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(chunks[0].source, "test-mic");
  EXPECT_EQ(chunks[0].rate, 16000u);
  // 0.4 * 32767 is about 13106.8, far enough from a whole number that small rounding errors in the
  // mean cannot change the truncated 13106.
  EXPECT_EQ(chunks[0].samples, std::vector<std::int16_t>(8000, to_pcm16(0.4f)));
}

TEST(Microphone, OutputOnlyDeviceOpensWithItsOutputConfiguration) {
  FakeHost host = laptop();
  RecordingEvents events;
  // The name matches in the output pass only, so the output configuration must be used; asking for
  // an input configuration would fail, as the fake has none for "hdmi". The stream is dropped at
  // once, and the checks read only what was recorded.
  ASSERT_TRUE(start_microphone(host, events, "mic", std::string("HDMI Output")));
  EXPECT_EQ(host.last_device, "hdmi");
  EXPECT_EQ(host.last_config.format, "I32");
  EXPECT_EQ(host.last_config.channels, 2);
}

TEST(Microphone, FailuresNameTheirCauseAndLeaveNothingOpen) {
  struct Case {
    const char* what;
    std::function<void(FakeHost&)> arrange;
    std::optional<std::string> device;
    std::string error;
  };
  // Each case breaks one thing, in roughly the order a start meets them: choosing the device,
  // reading its configuration, accepting the format, building the stream, starting it. Where no
  // device is named, the default input is used.
  std::vector<Case> cases = {
      {"no default input", [](FakeHost& h) { h.default_input.reset(); }, std::nullopt, "No microphone found"},
      {"unknown name", [](FakeHost&) {}, "Webcam", "Audio device not found"},
      {"8-bit device", [](FakeHost& h) { h.input_configs["builtin"].format = "U8"; }, std::nullopt,
       "Unsupported sample format: U8"},
      {"64-bit float device", [](FakeHost& h) { h.input_configs["builtin"].format = "F64"; }, std::nullopt,
       "Unsupported sample format: F64"},
      {"configuration unreadable", [](FakeHost& h) { h.input_configs.erase("builtin"); }, std::nullopt,
       "no configuration for builtin"},
      {"stream not built", [](FakeHost& h) { h.build_error = "Device busy"; }, std::nullopt, "Device busy"},
      {"stream not started", [](FakeHost& h) { h.start_error = "Access denied"; }, std::nullopt,
       "Access denied"},
  };
  for (const Case& c : cases) {
    // A fresh host per case keeps one case's damage out of the next and starts the counters at
    // zero.
    FakeHost host = laptop();
    c.arrange(host);
    RecordingEvents events;
    auto stream = start_microphone(host, events, "mic", c.device);
    ASSERT_FALSE(stream) << c.what;
    EXPECT_EQ(stream.error(), c.error) << c.what;
    // With "stream not started" one stream is built, and it must be released by the time the call
    // returns, since nothing waits here. With "stream not built" both counts stay zero.
    EXPECT_EQ(host.counters->built.load(), host.counters->released.load()) << c.what;
  }
}

TEST(Microphone, StreamErrorsAreOneLineOnStandardError) {
  FakeHost host = laptop();
  RecordingEvents events;
  auto stream = start_microphone(host, events, "mic", std::nullopt);
  ASSERT_TRUE(stream);
  ::testing::internal::CaptureStderr();
  // Capturing begins after the stream is open, so the text compared below is only what this
  // callback writes. The error must not reach the front end as a chunk either.
  host.last_on_error("Device unplugged");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "audio stream error: Device unplugged\n");
  EXPECT_TRUE(events.chunks().empty());
}

}  // namespace
}  // namespace velmo::audio
