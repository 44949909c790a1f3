#pragma once
// Runs a program found on PATH and collects what it writes to standard output. Standard error
// goes nowhere and the exit status is not looked at: callers judge the output. Every program
// runs under limits of time, memory and output, so a hostile input (a picture bomb, an endless
// stream) costs a bounded amount.
#include <cstddef>
#include <string>
#include <vector>

#include "common/result.h"

namespace velmo {

struct ProcessLimits {
  int seconds = 60;                                 // wall clock, and as much processor time
  std::size_t memory_bytes = std::size_t{3} << 30;  // data: heap and written mappings
  std::size_t output_bytes = std::size_t{256} << 20;
};

// Fails when the program cannot be started (not on PATH, no resources) and, with a sentence,
// when it passes a limit: it is then killed. The program gets this process's environment with
// OpenBLAS held to one thread (OPENBLAS_NUM_THREADS=1), which keeps helpers that link the system
// BLAS, such as FFmpeg, within their memory limit.
Result<std::string> run_and_capture(const std::vector<std::string>& argv, const ProcessLimits& limits = {});

}  // namespace velmo
