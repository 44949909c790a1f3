#pragma once
// Hands an address to the desktop's default handler for it (browser, mail, telephone).
#include <string>

#include "common/result.h"

namespace velmo::shell {

class Opener {
 public:
  virtual ~Opener() = default;
  // Starts the hand-off and returns; does not wait for the handler program.
  virtual Status open(const std::string& address) = 0;
};

}  // namespace velmo::shell
