// The capture commands against a stand-in host: what each answers, and that the platform's
// failures come back as the command's sentence.
#include "capture/commands.h"

#include <gtest/gtest.h>

#include "capture/test_fakes.h"
#include "contract/hidden.h"

namespace velmo::capture {
namespace {

using testing::FakeSource;
using testing::FakeWindows;
using testing::Log;
using testing::png_of;
using testing::SizeEncoder;

// Writes to the same log as the fake windows and the sources it makes, so one list shows the order
// of steps across all three.
class FakeHost : public CaptureHost {
 public:
  explicit FakeHost(Log& log) : log_(log) {}
  // Copied into each source when that source is made, so a test must set it before the call it
  // should affect.
  std::string capture_error;
  std::vector<std::string> meetings = {"Zoom"};

  std::unique_ptr<ScreenSource> screen_source() override {
    auto source = std::make_unique<FakeSource>(log_);
    source->capture_error = capture_error;
    return source;
  }
  std::unique_ptr<ImageEncoder> image_encoder() override { return std::make_unique<SizeEncoder>(); }
  // Returns at once and leaves an entry such as "sleep 300", which lets a test check both the
  // length of the pause and its place among the other steps.
  void pause(std::chrono::milliseconds span) override {
    log_.push_back("sleep " + std::to_string(span.count()));
  }
  std::vector<std::string> active_meetings() override { return meetings; }

 private:
  Log& log_;
};

// Member order matters here: log comes first because windows and host are built with it, and table
// comes last so that it is destroyed before the windows and host its handlers refer to.
class CaptureCommands : public ::testing::Test {
 protected:
  CaptureCommands() { register_commands(table, windows, host); }
  shell::CommandResult call(const std::string& name, const shell::Json& args = shell::Json::object()) {
    const shell::Command* command = table.find(name);
    EXPECT_NE(command, nullptr) << name;
    EXPECT_EQ(command->thread, shell::CommandThread::blocking) << name;
    // Runs the handler directly on the test's thread, so the log is complete when the call
    // returns; the blocking mark is only checked, not acted on.
    return command->body(args);
  }
  Log log;
  FakeWindows windows{log};
  FakeHost host{log};
  shell::CommandTable table;
};

TEST_F(CaptureCommands, EachAnswersWithWhatThePlatformGave) {
  shell::store_hidden_flag(true);
  EXPECT_EQ(call("capture_screen").value(), png_of("1280x800"));
  EXPECT_EQ(call("capture_app_window").value(), png_of("640x480"));
  EXPECT_EQ(call("detect_active_meetings").value(), shell::Json::array({"Zoom"}));
  // The window is photographed unprotected, after the host's pause, and protected again.
  EXPECT_EQ(log, (Log{"capture display built-in", "protect main off", "protect panel off", "sleep 300",
                      "capture window 7", "protect main on", "protect panel on"}));
  // The handler asks the host on each call, so the change shows without registering again, and no
  // meetings gives an empty array, not an error.
  host.meetings.clear();
  EXPECT_EQ(call("detect_active_meetings").value(), shell::Json::array());
}

TEST_F(CaptureCommands, AScreenshotQuestionLeavesVelmosWindowsOut) {
  EXPECT_EQ(call("capture_screen", {{"leave_out_velmo", true}}).value(), png_of("1280x800"));
  EXPECT_EQ(log, (Log{"hide main", "hide panel", "sleep 250", "capture display built-in", "show main",
                      "show panel"}));
  // The log grows across calls; without this the next check would also see the six entries of the
  // first capture.
  log.clear();
  EXPECT_EQ(call("capture_screen", {{"leave_out_velmo", false}}).value(), png_of("1280x800"));
  EXPECT_EQ(log, (Log{"capture display built-in"}));  // the screen as a share shows it, Velmo included
  const auto wrong = call("capture_screen", {{"leave_out_velmo", "yes"}});
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), "capture_screen takes leave_out_velmo as true or false.");
}

TEST_F(CaptureCommands, VelmosWindowsComeBackWhateverHappensToThePicture) {
  host.capture_error = "The X server refused.";
  windows.refuse_hide = "main";                                             // gone, say: the panel still goes
  windows.listed.push_back({"hidden", "Velmo Answers", false, false, 11});  // not shown: left as it is
  windows.listed.push_back({"small", "Velmo Interview AI", true, true, 12});  // minimised: likewise
  EXPECT_FALSE(call("capture_screen", {{"leave_out_velmo", true}}));
  // There is no "show main" because hiding main was refused, and windows 11 and 12 leave no entry
  // at all. "show panel" still follows the failed capture: only what was really hidden is shown
  // again.
  EXPECT_EQ(log, (Log{"hide main", "hide panel", "sleep 250", "capture display built-in", "show panel"}));
}

TEST_F(CaptureCommands, APlatformFailureIsTheCommandsSentence) {
  host.capture_error = "The X server refused.";
  const auto screen = call("capture_screen");
  ASSERT_FALSE(screen);
  // The screen path may put words around the platform's error, so only its presence is checked;
  // the window path below must return it unchanged.
  EXPECT_NE(screen.error().find("The X server refused."), std::string::npos) << screen.error();
  const auto window = call("capture_app_window");
  ASSERT_FALSE(window);
  EXPECT_EQ(window.error(), "The X server refused.");
}

}  // namespace
}  // namespace velmo::capture
