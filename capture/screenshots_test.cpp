/*
 * Checks which display and window are chosen, which error text comes out, and when content
 * protection is lifted and put back, all against fakes. The fake source, the fake windows and the
 * fixture's sleep write to one log, so comparing it checks the order of steps across them.
 * Pictures are told apart by size: in the fixture 640x480 is the photographed window, 320x200 the
 * one drawn by the toolkit and 1280x800 the display.
 */
#include "capture/screenshots.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "capture/png_base64.h"
#include "capture/test_fakes.h"
#include "contract/hidden.h"

namespace velmo::capture {
namespace {

using shell::WindowInfo;

using testing::FakeSource;
using testing::FakeWindows;
using testing::Log;
using testing::png_of;
using testing::SizeEncoder;

TEST(ChooseDisplay, FirstPrimaryElseFirst) {
  auto display = [](std::optional<bool> primary) { return DisplayInfo{"d", 0, 0, 1, 1, primary}; };
  EXPECT_EQ(choose_display({}), std::nullopt);
  // Two displays claim to be primary and the earlier one wins, hence 1 and not 2.
  EXPECT_EQ(choose_display({display(false), display(true), display(true)}), 1u);
  EXPECT_EQ(choose_display({display(false), display(false)}), 0u);
  // A display that cannot say counts as not primary.
  EXPECT_EQ(choose_display({display(std::nullopt), display(true)}), 1u);
  EXPECT_EQ(choose_display({display(std::nullopt), display(std::nullopt)}), 0u);
}

// Follows capture_screen_now through its failing steps in order. Only the last, the capture
// itself, passes through capture_failure and gets the advice around it; a listing error comes out
// word for word.
TEST(CaptureScreenNow, ErrorsOfEachStep) {
  Log log;
  FakeSource source(log);
  SizeEncoder encoder;

  source.displays =
      Result<std::vector<DisplayInfo>>::fail("Velmo could not connect to the X11 display \":9\".");
  EXPECT_EQ(capture_screen_now(source, encoder).error(),
            "Velmo could not connect to the X11 display \":9\".");

  source.displays = Result<std::vector<DisplayInfo>>::ok({});
  EXPECT_EQ(capture_screen_now(source, encoder).error(), "No screen found");

  // Not primary, but the only display, so it is chosen and the capture is reached.
  source.displays = Result<std::vector<DisplayInfo>>::ok({{"left", 0, 0, 1920, 1080, false}});
  source.capture_error = "The X server refused.";
  EXPECT_EQ(
      capture_screen_now(source, encoder).error(),
      "Could not take a screenshot. On a Mac, allow Velmo in System Settings › Privacy & Security › Screen "
      "Recording. (The X server refused.)");
}

TEST(CaptureScreenNow, CapturesTheChosenDisplayScaled) {
  Log log;
  FakeSource source(log);
  SizeEncoder encoder;
  source.displays = Result<std::vector<DisplayInfo>>::ok(
      {{"left", 0, 0, 1920, 1080, false}, {"retina", 1920, 0, 2880, 1800, true}});
  auto shot = capture_screen_now(source, encoder);
  ASSERT_TRUE(shot) << shot.error();
  // 2880 x 1800 divided by 1.8 on both sides, so the proportions are kept.
  EXPECT_EQ(shot.value(), png_of("1600x1000"));
  // A single entry: the display listed first was not captured on the way.
  EXPECT_EQ(log, Log{"capture display retina"});
}

TEST(ChooseOwnWindow, MainWindowOnlyWhenShown) {
  const std::vector<WindowInfo> windows = {
      {"panel", "Velmo Answers", false, true, 1},
      {"main", "Velmo Interview AI", true, true, 2},   // minimised
      {"main", "velmo interview ai", false, true, 3},  // the title must match exactly
      {"main", "Velmo Interview AI — Session", false, true, 4},
      {"main", "Velmo Interview AI", false, true, 5},
  };
  // The first three fall out by title, by being minimised and by the case of the letters. The
  // fourth and fifth both qualify and the first match wins. The result points into `windows`,
  // which must outlive it.
  const WindowInfo* chosen = choose_own_window(windows);
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen->native_id, 4u);
  EXPECT_EQ(choose_own_window({windows.begin(), windows.begin() + 3}), nullptr);
}

class CaptureAppWindow : public ::testing::Test {
 protected:
  // The flag lives outside the fixture and would carry over into later tests, whatever value this
  // one left.
  void TearDown() override { shell::store_hidden_flag(true); }

  // The sleep only notes its length and returns at once, so the tests see the pause without
  // waiting for it.
  Result<std::string> run() {
    return capture_app_window(windows, source, encoder, [this](std::chrono::milliseconds pause) {
      log.push_back("sleep " + std::to_string(pause.count()));
    });
  }

  // Declared first because the source and the windows are constructed with it.
  Log log;
  FakeSource source{log};
  SizeEncoder encoder;
  FakeWindows windows{log};
};

TEST_F(CaptureAppWindow, HiddenModeLiftsWaitsCapturesAndRestores) {
  shell::store_hidden_flag(true);
  auto shot = run();
  ASSERT_TRUE(shot) << shot.error();
  EXPECT_EQ(shot.value(), png_of("640x480"));
  // The panel is lifted too, although only window 7 is photographed: protection is switched for
  // all the program's windows together.
  EXPECT_EQ(log, (Log{"protect main off", "protect panel off", "sleep 300", "capture window 7",
                      "protect main on", "protect panel on"}));
}

// Covers both ways out, an error returned and an exception thrown. The guard is created outside
// the try block, so it restores protection after the catch has turned the exception into a
// sentence.
TEST_F(CaptureAppWindow, ProtectionComesBackWhenTheCaptureFailsOrThrows) {
  shell::store_hidden_flag(true);
  source.capture_error = "The Velmo window closed before it could be photographed.";
  EXPECT_EQ(run().error(), "The Velmo window closed before it could be photographed.");
  EXPECT_EQ(log.back(), "protect panel on");

  // Without this the second comparison would also see the first run's entries.
  log.clear();
  source.capture_error.clear();
  source.during_capture = [] { throw std::runtime_error("out of memory"); };
  auto thrown = run();
  ASSERT_FALSE(thrown);
  EXPECT_NE(thrown.error().find("out of memory"), std::string::npos);
  EXPECT_EQ(log, (Log{"protect main off", "protect panel off", "sleep 300", "capture window 7",
                      "protect main on", "protect panel on"}));
}

TEST_F(CaptureAppWindow, OneWindowRefusingDoesNotStopTheOthers) {
  shell::store_hidden_flag(true);
  windows.refuse_label = "main";
  ASSERT_TRUE(run());
  // Same log as without a refusal: the fake notes the attempt on "main" and the loop goes on to
  // "panel", both when lifting and when restoring.
  EXPECT_EQ(log, (Log{"protect main off", "protect panel off", "sleep 300", "capture window 7",
                      "protect main on", "protect panel on"}));
}

TEST_F(CaptureAppWindow, ModeTurnedOffDuringTheCaptureIsNotUndone) {
  shell::store_hidden_flag(true);
  // The guard reads the flag again at the end. Finding it off, it leaves the windows unprotected,
  // so no "on" entries follow.
  source.during_capture = [] { shell::store_hidden_flag(false); };
  ASSERT_TRUE(run());
  EXPECT_EQ(log, (Log{"protect main off", "protect panel off", "sleep 300", "capture window 7"}));
}

// Whether to restore is decided once, before the capture. If nothing was lifted, the flag being on
// at the end changes nothing.
TEST_F(CaptureAppWindow, NoLiftAndNoWaitWhenModeIsOffOrTheDesktopCannotProtect) {
  shell::store_hidden_flag(false);
  source.during_capture = [] {
    shell::store_hidden_flag(true);
  };  // turned on meanwhile: still nothing to undo
  ASSERT_TRUE(run());
  EXPECT_EQ(log, Log{"capture window 7"});

  log.clear();
  source.during_capture = nullptr;
  shell::store_hidden_flag(true);
  // The mode is on this time, but a desktop that cannot protect windows leads down the same short
  // path.
  windows.protectable = false;
  ASSERT_TRUE(run());
  EXPECT_EQ(log, Log{"capture window 7"});
}

TEST_F(CaptureAppWindow, WhereTheWindowCannotBePhotographedTheToolkitDrawsIt) {
  shell::store_hidden_flag(false);
  windows.listed[0].native_id.reset();  // as on Wayland
  auto shot = run();
  ASSERT_TRUE(shot) << shot.error();
  EXPECT_EQ(shot.value(), png_of("320x200"));
  EXPECT_EQ(log, Log{"render main"});

  // On Xwayland the window has an X11 id, but the desktop's screen source cannot use it.
  log.clear();
  windows.listed[0].native_id = 7;
  // Either condition is enough for the toolkit to draw: no handle, as above, or a source that
  // cannot use the one there is.
  source.photographs = false;
  ASSERT_TRUE(run());
  EXPECT_EQ(log, Log{"render main"});

  log.clear();
  windows.render_error = "The window is not drawn yet.";
  EXPECT_EQ(run().error(), "The window is not drawn yet.");
  EXPECT_EQ(log, Log{"render main"});  // never the screen in its place
}

// With no window to choose, the display is captured instead. Protection is still lifted and
// restored around it, because that is settled before the window is looked for.
TEST_F(CaptureAppWindow, MinimisedMainWindowGivesTheMainDisplay) {
  shell::store_hidden_flag(true);
  windows.listed[0].minimised = true;
  auto shot = run();
  ASSERT_TRUE(shot) << shot.error();
  EXPECT_EQ(shot.value(), png_of("1280x800"));
  EXPECT_EQ(log, (Log{"protect main off", "protect panel off", "sleep 300", "capture display built-in",
                      "protect main on", "protect panel on"}));
}

}  // namespace
}  // namespace velmo::capture
