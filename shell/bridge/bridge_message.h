#pragma once
// One message from the page's bridge script, read with every field's type checked: a call of a
// command, or an address to hand to the desktop. Anything else is refused with a sentence.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>

#include "common/result.h"

namespace velmo::shell {

struct InvokeMessage {
  std::string command;
  nlohmann::json args;  // as the page sent it; null when absent
};

struct OpenMessage {
  std::string url;
};

using BridgeMessage = std::variant<InvokeMessage, OpenMessage>;

extern const char* const kUnreadableCall;

Result<BridgeMessage> parse_bridge_message(std::string_view text);

}  // namespace velmo::shell
