#pragma once
#include "shell/opener.h"

namespace velmo::shell {

// Hands addresses to the desktop's default handler through GIO (the XDG MIME associations).
class GioOpener final : public Opener {
 public:
  Status open(const std::string& address) override;
};

}  // namespace velmo::shell
