/*
 * Checks the parser from both sides: well-formed messages must keep their command, arguments or
 * address, and malformed ones must end in a sentence for the user. No page or dispatcher is
 * involved.
 */
#include "shell/bridge/bridge_message.h"

#include <gtest/gtest.h>

namespace velmo::shell {
namespace {

// The id in the first message is not kept, as InvokeMessage has no field for it. Absent arguments
// must arrive as null and not as an empty object.
TEST(BridgeMessage, ReadsCallsAndAddresses) {
  const auto call =
      parse_bridge_message(R"({"id":3,"kind":"invoke","command":"open_panel","args":{"sessionId":"a"}})");
  ASSERT_TRUE(call);
  const auto& invoke = std::get<InvokeMessage>(call.value());
  EXPECT_EQ(invoke.command, "open_panel");
  EXPECT_EQ(invoke.args, nlohmann::json({{"sessionId", "a"}}));

  // Arguments are passed on as sent; the dispatcher decides what a non-object means.
  const auto odd = parse_bridge_message(R"({"kind":"invoke","command":"stop_audio_capture","args":"mic"})");
  ASSERT_TRUE(odd);
  EXPECT_EQ(std::get<InvokeMessage>(odd.value()).args, "mic");
  const auto bare = parse_bridge_message(R"({"kind":"invoke","command":"is_hidden"})");
  ASSERT_TRUE(bare);
  EXPECT_TRUE(std::get<InvokeMessage>(bare.value()).args.is_null());

  const auto open = parse_bridge_message(R"({"kind":"open","url":"https://korvane.example/"})");
  ASSERT_TRUE(open);
  EXPECT_EQ(std::get<OpenMessage>(open.value()).url, "https://korvane.example/");
}

// The first two texts are not JSON, and the next two are valid JSON but not objects. The rest are
// objects whose kind, command or url is missing, unknown or of the wrong type.
TEST(BridgeMessage, RefusesEveryIllTypedFieldWithASentence) {
  for (const char* text : {
           "",
           "not json",
           "[1,2]",
           "\"invoke\"",
           R"({})",
           R"({"kind":7})",
           R"({"kind":null,"command":"is_hidden"})",
           R"({"kind":"delete"})",
           R"({"kind":"invoke"})",
           R"({"kind":"invoke","command":5})",
           R"({"kind":"invoke","command":["is_hidden"]})",
           R"({"kind":"open"})",
           R"({"kind":"open","url":5})",
           R"({"kind":"open","url":null})",
           R"({"kind":"open","url":{"href":"https://a.example/"}})",
       }) {
    const auto parsed = parse_bridge_message(text);
    ASSERT_FALSE(parsed) << text;
    // Both possible sentences end with a full stop and tell the user to reload.
    EXPECT_EQ(parsed.error().back(), '.') << text;
    EXPECT_NE(parsed.error().find("Reload the window"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace velmo::shell
