#pragma once
// One call from a page through the bridge, answered exactly once: a command goes to the
// dispatcher, an address to the desktop's handler, and anything else gets a sentence.
#include <optional>
#include <string>
#include <string_view>

#include "shell/bridge/page_origin.h"
#include "shell/dispatcher.h"
#include "shell/opener.h"

namespace velmo::shell {

extern const char* const kOnlyOwnPages;

struct BridgeParts {
  AppOrigins origins;
  const Dispatcher* dispatcher = nullptr;
  Opener* opener = nullptr;
};

// `committed` is the address of the page now committed in the sending view; `text` the message,
// absent when the page sent something other than text.
void answer_bridge_call(const BridgeParts& parts, std::string_view committed, std::optional<std::string> text,
                        Reply reply);

}  // namespace velmo::shell
