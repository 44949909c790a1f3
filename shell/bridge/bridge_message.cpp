/*
 * Turns untrusted text into one of two typed messages, or into a sentence to show. Each field is
 * looked up and its type checked before it is read, so a wrong type becomes an error and not an
 * exception.
 */
#include "shell/bridge/bridge_message.h"

namespace velmo::shell {

const char* const kUnreadableCall = "Velmo could not read a call from its page. Reload the window.";

namespace {

// Null means the key is absent; a JSON null gives a non-null pointer. The pointer leads into
// message and is valid only as long as that is.
const nlohmann::json* field(const nlohmann::json& message, const char* key) {
  const auto it = message.find(key);
  return it == message.end() ? nullptr : &*it;
}

}  // namespace

Result<BridgeMessage> parse_bridge_message(std::string_view text) {
  using R = Result<BridgeMessage>;
  // With exceptions off, bad JSON gives a discarded value, which the object check refuses.
  const nlohmann::json message = nlohmann::json::parse(text, nullptr, false);
  if (!message.is_object()) return R::fail(kUnreadableCall);
  const nlohmann::json* kind = field(message, "kind");
  if (kind == nullptr || !kind->is_string()) return R::fail(kUnreadableCall);

  if (*kind == "open") {
    const nlohmann::json* url = field(message, "url");
    if (url == nullptr || !url->is_string()) {
      return R::fail("Velmo could not open that link: the page gave no address. Reload the window.");
    }
    return R::ok(OpenMessage{url->get<std::string>()});
  }
  if (*kind == "invoke") {
    const nlohmann::json* command = field(message, "command");
    if (command == nullptr || !command->is_string()) return R::fail(kUnreadableCall);
    const nlohmann::json* args = field(message, "args");
    return R::ok(InvokeMessage{command->get<std::string>(), args ? *args : nlohmann::json()});
  }
  return R::fail(kUnreadableCall);
}

}  // namespace velmo::shell
