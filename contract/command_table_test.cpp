/*
 * Checks the table's placeholder commands and the argument readers. The first test runs each
 * placeholder body for its error sentence; the second feeds the readers right, wrong and missing
 * values. Failures are matched by fragments, so a sentence may be reworded as long as it keeps the
 * names looked for.
 */
#include "contract/command_table.h"

#include <gtest/gtest.h>

namespace velmo::shell {
namespace {

TEST(CommandTable, KnowsFourteenCommandsThatSayTheyAreMissingUntilBuilt) {
  const auto table = CommandTable::with_placeholders();
  // Adding or dropping a known name means changing this count too.
  ASSERT_EQ(CommandTable::known_names().size(), 14u);
  for (const auto& name : CommandTable::known_names()) {
    const Command* command = table.find(name);
    ASSERT_NE(command, nullptr) << name;
    const auto result = command->body(Json::object());
    EXPECT_FALSE(result);
    EXPECT_NE(result.error().find(name), std::string::npos);
    EXPECT_NE(result.error().find("not available in this build"), std::string::npos);
  }
  EXPECT_EQ(table.find("Is_hidden"), nullptr);  // names are exact
}

TEST(CommandArguments, FailuresNameTheArgumentAndTheCommand) {
  struct Case {
    Json args;
    bool ok;
  };
  // Only a JSON boolean passes: the text "true", the number 1, null, a missing key and an array in
  // place of the object must all come back as failures, without conversion.
  for (const auto& [args, ok] : std::vector<Case>{
           {Json{{"hidden", true}}, true},
           {Json{{"hidden", false}}, true},
           {Json{{"hidden", "true"}}, false},
           {Json{{"hidden", 1}}, false},
           {Json{{"hidden", nullptr}}, false},
           {Json::object(), false},
           {Json::array(), false},
       }) {
    const auto read = required_bool(args, "hidden", "set_hidden");
    EXPECT_EQ(static_cast<bool>(read), ok) << args.dump();
    if (!ok) {
      EXPECT_NE(read.error().find("hidden"), std::string::npos);
      EXPECT_NE(read.error().find("set_hidden"), std::string::npos);
    }
  }
  EXPECT_FALSE(required_string(Json{{"sessionId", 7}}, "sessionId", "open_panel"));
  EXPECT_EQ(required_string(Json{{"sessionId", "a1"}}, "sessionId", "open_panel").value(), "a1");

  // A missing key and an explicit null both succeed with nullopt; a value of another type still
  // fails.
  EXPECT_EQ(optional_string(Json::object(), "source", "start_audio_capture").value(), std::nullopt);
  EXPECT_EQ(optional_string(Json{{"source", nullptr}}, "source", "x").value(), std::nullopt);
  EXPECT_EQ(optional_string(Json{{"source", "mic"}}, "source", "x").value(), "mic");
  const auto wrong = optional_string(Json{{"source", false}}, "source", "start_audio_capture");
  ASSERT_FALSE(wrong);
  EXPECT_NE(wrong.error().find("start_audio_capture"), std::string::npos);
}

}  // namespace
}  // namespace velmo::shell
