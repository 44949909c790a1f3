/*
 * These tests drive the capture registry through a fake host: replacing a capture, stopping by
 * name, failed starts and two starts that race. A capture releases its stream on its own thread
 * after the registry has let go of it, so releases are waited for, while the list of sources can
 * be checked at once. Each test builds its own AudioState.
 */
#include "audio/audio_state.h"

#include <gtest/gtest.h>

#include <future>
#include <latch>
#include <stdexcept>

#include "audio/fake_audio_host.h"

namespace velmo::audio {
namespace {

using testing::FakeHost;

// The routine holds the host by reference, so the host must outlive the call; run_capture returns
// only after the routine has finished.
StartRoutine opens(FakeHost& host) {
  return [&host] {
    return host.build_input_stream(Device{"dev", "Dev", true, false}, StreamConfig{16000, 1, "F32"}, nullptr,
                                   nullptr);
  };
}

TEST(AudioState, StartingASourceAgainReplacesIt) {
  AudioState state;
  FakeHost host;
  ASSERT_TRUE(state.run_capture("mic", opens(host)));
  ASSERT_TRUE(state.run_capture("mic", opens(host)));
  EXPECT_EQ(state.sources(), std::vector<std::string>{"mic"});
  // The first capture's thread released its stream; the second still holds its own.
  EXPECT_TRUE(host.wait_released(1));
}

TEST(AudioState, StopsByExactNameOrEverything) {
  AudioState state;
  FakeHost host;
  for (const char* source : {"mic", "test-mic", "system"})
    ASSERT_TRUE(state.run_capture(source, opens(host)));

  EXPECT_EQ(state.stop_source("MIC"), 0u);
  EXPECT_EQ(state.stop_source("mic"), 1u);
  // The map keeps names sorted, hence "system" first; "test-mic" survives because whole names are
  // compared.
  EXPECT_EQ(state.sources(), (std::vector<std::string>{"system", "test-mic"}));
  EXPECT_EQ(state.stop_source(std::nullopt), 2u);
  EXPECT_EQ(state.stop_source(std::nullopt), 0u);
  EXPECT_TRUE(state.sources().empty());
  EXPECT_TRUE(host.wait_released(3));
}

TEST(AudioState, FailedStartLeavesNothingAndStopsTheOldCapture) {
  AudioState state;
  FakeHost host;
  ASSERT_TRUE(state.run_capture("mic", opens(host)));
  // run_capture stops the running "mic" before it tries the new routine, so this failure leaves no
  // entry at all.
  Status failed = state.run_capture(
      "mic", [] { return Result<std::unique_ptr<InputStream>>::fail("No microphone found"); });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "No microphone found");
  EXPECT_TRUE(state.sources().empty());
  EXPECT_TRUE(host.wait_released(1));
  // And a later start works again.
  EXPECT_TRUE(state.run_capture("mic", opens(host)));
  EXPECT_EQ(state.sources(), std::vector<std::string>{"mic"});
}

TEST(AudioState, ThreadThatDiesWithoutReportingFailsTheStart) {
  AudioState state;
  Status failed = state.run_capture("mic", []() -> Result<std::unique_ptr<InputStream>> {
    // The capture thread catches this and ends without a report; destroying its sender closes the
    // channel, which wakes the waiting starter.
    throw std::runtime_error("device driver exploded");
  });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Audio thread stopped unexpectedly");
  EXPECT_TRUE(state.sources().empty());
}

TEST(AudioState, RacingStartsOfOneSourceLeaveOneCapture) {
  AudioState state;
  FakeHost host;
  // The first start is still opening its device when the second one starts and registers; when
  // the first finishes it replaces the second, whose capture must end.
  std::latch slow_opening(1);
  std::latch second_registered(1);
  auto slow = std::async(std::launch::async, [&] {
    return state.run_capture("mic", [&] {
      // Getting here means the slow start is already past its own stop_source call, so only its
      // later registration can replace the second capture.
      slow_opening.count_down();
      second_registered.wait();
      return opens(host)();
    });
  });
  slow_opening.wait();
  ASSERT_TRUE(state.run_capture("mic", opens(host)));
  EXPECT_EQ(state.sources(), std::vector<std::string>{"mic"});
  second_registered.count_down();
  ASSERT_TRUE(slow.get());
  EXPECT_EQ(state.sources(), std::vector<std::string>{"mic"});
  EXPECT_EQ(host.counters->built.load(), 2);
  EXPECT_TRUE(host.wait_released(1));
}

}  // namespace
}  // namespace velmo::audio
