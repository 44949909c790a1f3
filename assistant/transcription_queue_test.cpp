// The transcription queue's share per user and its bound, with jobs that wait until released.
#include "assistant/transcription_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace velmo::assistant {
namespace {

TEST(TranscriptionQueue, AUserGetsTheirShareAndTheQueueItsBound) {
  TranscriptionQueue queue(1, 2, 3);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> started{0};
  auto held = [&] {
    ++started;
    released.wait();
  };
  // User 1 fills their share (one running, one waiting), user 2 takes the rest of the queue.
  std::vector<std::future<Status>> runs;
  // One after another, each taken up before the next comes. However long a busy machine takes
  // to start a thread: a job that is never taken up is a hang, which the test's time limit ends.
  std::size_t expected = 0;
  for (std::int64_t user : {1, 1, 2, 2}) {
    runs.push_back(std::async(std::launch::async, [&queue, &held, user] { return queue.run(user, held); }));
    ++expected;
    while (queue.taken() < expected) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(queue.taken(), 4u);
  // Refusals are immediate: the refused caller does not wait behind the others.
  auto own_share = queue.run(1, [] { FAIL() << "ran past the user's share"; });
  ASSERT_FALSE(own_share);
  EXPECT_EQ(own_share.error(),
            "Your earlier recordings are still being transcribed. Wait for them, then send this one again.");
  auto full = queue.run(3, [] { FAIL() << "ran past the queue's bound"; });
  ASSERT_FALSE(full);
  EXPECT_NE(full.error().find("Try again in a few seconds."), std::string::npos);

  release.set_value();
  for (auto& run : runs) EXPECT_TRUE(run.get());
  EXPECT_EQ(started, 4);
  EXPECT_TRUE(queue.run(1, [] {}));  // shares come back when the work is done
}

TEST(TranscriptionQueue, WhatAJobThrowsReachesItsCaller) {
  TranscriptionQueue queue(1, 1, 1);
  EXPECT_THROW((void)queue.run(1, [] { throw std::runtime_error("decoder failed"); }), std::runtime_error);
  EXPECT_TRUE(queue.run(1, [] {}));
}

}  // namespace
}  // namespace velmo::assistant
