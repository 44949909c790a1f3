// How long failed sign-ins make the next attempt wait.
#include "assistant/sign_in_limits.h"

#include <gtest/gtest.h>

namespace velmo::assistant {
namespace {

TEST(SignInLimits, FreeFailuresThenAWaitThatDoublesUpToTheLongest) {
  std::int64_t now = 1'000'000;
  SignInLimits limits([&] { return now; });
  for (int i = 0; i < 3; ++i) limits.failed("a", 3);
  EXPECT_EQ(limits.wait_seconds("a"), 0);
  // Each failure past the free ones, made once the wait is over, doubles the next wait.
  for (int expected : {30, 60, 120, 240, 480}) {
    limits.failed("a", 3);
    EXPECT_EQ(limits.wait_seconds("a"), expected);
    now += expected * 1000;
    EXPECT_EQ(limits.wait_seconds("a"), 0);
  }
  for (int i = 0; i < 30; ++i) limits.failed("a", 3);
  EXPECT_EQ(limits.wait_seconds("a"), SignInLimits::kLongestWaitMs / 1000);
  EXPECT_EQ(limits.wait_seconds("b"), 0);  // keys are counted apart

  limits.succeeded("a");
  EXPECT_EQ(limits.wait_seconds("a"), 0);
  limits.failed("a", 3);
  EXPECT_EQ(limits.wait_seconds("a"), 0);  // the count started afresh

  // A quarter of an hour without failures forgets the earlier ones.
  for (int i = 0; i < 3; ++i) limits.failed("c", 3);
  now += SignInLimits::kLongestWaitMs + 1;
  limits.failed("c", 3);
  EXPECT_EQ(limits.wait_seconds("c"), 0);
}

TEST(SignInLimits, TheSentenceSaysWhenToTryAgain) {
  EXPECT_EQ(wait_sentence(1), "Too many failed sign-ins. Try again in 1 second.");
  EXPECT_EQ(wait_sentence(30), "Too many failed sign-ins. Try again in 30 seconds.");
  EXPECT_EQ(wait_sentence(900), "Too many failed sign-ins. Try again in 15 minutes.");
}

}  // namespace
}  // namespace velmo::assistant
