/*
 * Checks a page's message in stages and answers at the first one that settles it. The sender and
 * the text come first, then the parsed form, then either the address policy or the dispatcher.
 */
#include "shell/bridge/bridge_calls.h"

#include "shell/bridge/bridge_message.h"
#include "shell/link_policy.h"

namespace velmo::shell {

const char* const kOnlyOwnPages = "Velmo accepts commands only from its own pages.";

void answer_bridge_call(const BridgeParts& parts, std::string_view committed, std::optional<std::string> text,
                        Reply reply) {
  // Tested before parsing, so a foreign page's text is never read and the dereference below always
  // has a value.
  if (!is_app_address(committed, parts.origins) || !text) {
    reply(CommandResult::fail(kOnlyOwnPages));
    return;
  }
  auto parsed = parse_bridge_message(*text);
  if (!parsed) {
    reply(CommandResult::fail(parsed.error()));
    return;
  }
  if (const auto* open = std::get_if<OpenMessage>(&parsed.value())) {
    if (!may_hand_to_system(open->url)) {
      reply(CommandResult::fail("Velmo opens only web, e-mail and telephone addresses in other programs."));
      return;
    }
    open_in_browser(open->url, *parts.opener);
    reply(CommandResult::ok(nullptr));
    return;
  }
  auto& invoke = std::get<InvokeMessage>(parsed.value());
  if (parts.dispatcher == nullptr) {
    reply(CommandResult::fail(kUnreadableCall));
    return;
  }
  // The reply moves to the dispatcher, which now owes the one answer.
  parts.dispatcher->dispatch(invoke.command, std::move(invoke.args), std::move(reply));
}

}  // namespace velmo::shell
