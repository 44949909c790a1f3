// The program assembled against stand-ins for the windows and the sound system.
#include "desktop/subsystems.h"

#include <gtest/gtest.h>

#include "audio/audio_state.h"
#include "audio/fake_audio_host.h"
#include "contract/test_fakes.h"

namespace velmo::desktop {
namespace {

// The program's parts wired to stand-ins for the windows and the sound system.
class SubsystemsTest : public ::testing::Test {
 protected:
  shell::testing::FakeWindowShell windows;
  shell::testing::RecordingEmitter events;
  audio::AudioState state;
  audio::testing::FakeHost host;
  const Subsystems parts{.windows = windows, .events = events, .audio_state = &state, .audio_host = &host};
  const shell::CommandTable table = register_commands(parts);

  auto call(const char* name, const shell::Json& args) const { return table.find(name)->body(args); }
};

TEST_F(SubsystemsTest, ClosingTheMainWindowStopsEveryCaptureWhileThePanelStaysOpen) {
  host.devices = {audio::Device{"builtin", "Built-in Microphone", true, false}};
  host.default_input = host.devices[0];
  host.input_configs = {{"builtin", {48000, 1, "F32"}}};

  ASSERT_TRUE(open_main_window(parts));
  ASSERT_TRUE(call("open_panel", {{"sessionId", "s1"}}));
  ASSERT_TRUE(call("start_audio_capture", {{"source", "mic"}}));
  ASSERT_TRUE(call("start_system_audio", shell::Json::object()));
  ASSERT_EQ(state.sources().size(), 2u);

  ASSERT_TRUE(windows.destroy("main"));
  EXPECT_TRUE(state.sources().empty());
  EXPECT_TRUE(host.wait_released(2));
  EXPECT_TRUE(windows.has_window("panel"));
}

TEST_F(SubsystemsTest, ClosingThePanelLeavesTheCapturesRunning) {
  ASSERT_TRUE(open_main_window(parts));
  ASSERT_TRUE(call("start_system_audio", shell::Json::object()));
  ASSERT_TRUE(call("open_panel", {{"sessionId", "s1"}}));
  ASSERT_TRUE(call("close_panel", shell::Json::object()));
  EXPECT_EQ(state.sources(), std::vector<std::string>{"system"});
  state.stop_source(std::nullopt);
  EXPECT_TRUE(host.wait_released(1));
}

// Starting Velmo again while it runs.
TEST_F(SubsystemsTest, ASecondStartBringsTheMainWindowForwardOrOpensItAgainBesideThePanel) {
  ASSERT_TRUE(open_main_window(parts));
  ASSERT_TRUE(call("open_panel", {{"sessionId", "s1"}}));
  windows.calls.clear();

  ASSERT_TRUE(present_main_window(parts));
  EXPECT_EQ(windows.created.size(), 2u);  // the main window and the panel, no second main window
  EXPECT_EQ(windows.calls, (std::vector<std::string>{"unminimise main", "show main", "focus main"}));

  // Only the panel is left: the main window opens again, and closing it still stops the captures.
  ASSERT_TRUE(windows.destroy("main"));
  ASSERT_TRUE(present_main_window(parts));
  ASSERT_TRUE(windows.has_window("main"));
  ASSERT_TRUE(call("start_system_audio", shell::Json::object()));
  ASSERT_TRUE(windows.destroy("main"));
  EXPECT_TRUE(state.sources().empty());
  EXPECT_TRUE(host.wait_released(1));
}

}  // namespace
}  // namespace velmo::desktop
