#pragma once
// Small stand-ins for the platform, for the shell core's tests.
#include <string>
#include <vector>

#include "contract/test_fakes.h"
#include "shell/opener.h"

namespace velmo::shell::testing {

class RecordingOpener : public Opener {
 public:
  Status open(const std::string& address) override {
    opened.push_back(address);
    if (!fail_with.empty()) return Status::fail(fail_with);
    return ok_status();
  }
  std::vector<std::string> opened;
  std::string fail_with;
};

}  // namespace velmo::shell::testing
