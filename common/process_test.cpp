// Helper programs under their limits: each limit stops a program that passes it, with a sentence.
#include "common/process.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace velmo {
namespace {

TEST(Process, EachLimitStopsAProgramThatPassesIt) {
  ProcessLimits small;
  small.seconds = 1;
  small.memory_bytes = std::size_t{200} << 20;
  small.output_bytes = std::size_t{1} << 20;
  struct Case {
    const char* what;
    std::vector<std::string> argv;
    const char* sentence;  // empty: runs to its end
  };
  const std::vector<Case> cases = {
      {"within every limit", {"sh", "-c", "echo fine"}, ""},
      {"too long", {"sleep", "30"}, "sleep took longer than 1 seconds and was stopped. Try a smaller file."},
      {"busy too long", {"sh", "-c", "while :; do :; done"}, "and was stopped. Try a smaller file."},
      {"too much output",
       {"head", "-c", "100000000", "/dev/zero"},
       "head wrote more than 1 MB and was stopped. Try a smaller file."},
  };
  for (const auto& c : cases) {
    auto run = run_and_capture(c.argv, small);
    if (*c.sentence == '\0') {
      ASSERT_TRUE(run) << c.what << ": " << run.error();
      EXPECT_EQ(run.value(), "fine\n");
    } else {
      ASSERT_FALSE(run) << c.what;
      EXPECT_NE(run.error().find(c.sentence), std::string::npos) << c.what << ": " << run.error();
    }
  }
  // Memory past the limit is not given: the program's allocation fails instead of growing.
  auto hog = run_and_capture({"sh", "-c", "x=$(head -c 400000000 /dev/zero | tr '\\0' a); echo grew"}, small);
  EXPECT_TRUE(!hog || hog.value().find("grew") == std::string::npos);
}

TEST(Process, HelpersGetTheEnvironmentWithOpenBlasOnOneThread) {
  // FFmpeg links the system BLAS; OpenBLAS's start-up buffers for every core would pass its limit.
  ::setenv("OPENBLAS_NUM_THREADS", "8", 1);
  ::setenv("VELMO_PROCESS_TEST", "kept", 1);
  auto run = run_and_capture({"sh", "-c", "echo $OPENBLAS_NUM_THREADS $VELMO_PROCESS_TEST"});
  ::unsetenv("OPENBLAS_NUM_THREADS");
  ::unsetenv("VELMO_PROCESS_TEST");
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(run.value(), "1 kept\n");
}

}  // namespace
}  // namespace velmo
