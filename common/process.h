#pragma once
// Runs a program found on PATH and collects what it writes to standard output. Standard error
// goes nowhere and the exit status is not looked at: callers judge the output.
#include <string>
#include <vector>

#include "common/result.h"

namespace velmo {

// Fails only when the program cannot be started (not on PATH, no resources).
Result<std::string> run_and_capture(const std::vector<std::string>& argv);

}  // namespace velmo
