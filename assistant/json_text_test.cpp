// The hand-written session JSON must read back exactly as the JSON library would write it.
#include "assistant/json_text.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace velmo::assistant {
namespace {

using nlohmann::json;

TEST(JsonText, StringsMatchTheJsonLibrary) {
  // The NUL case needs its explicit length of 12, since a plain literal would end at the NUL: 4
  // characters before it, the NUL, 5 for " and " and 2 control characters.
  const std::string cases[] = {"",
                               "plain",
                               "quote \" back \\ slash / tab \t new\nline \r \b \f",
                               std::string("nul \0 and \x01\x1f", 12),
                               "café ✓ 日本 🙂",
                               "'); DROP TABLE lines; --"};
  for (const auto& text : cases) {
    std::string mine;
    append_json_string(mine, text);
    std::string library = json(text).dump(-1, ' ', false, json::error_handler_t::replace);
    json parsed = json::parse(mine, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << mine;
    EXPECT_EQ(parsed, json::parse(library)) << text;
  }
  // Bytes that are not UTF-8 still give valid JSON, with the replacement character.
  std::string mine;
  // These are a byte UTF-8 never uses, a three-byte character with its last byte gone, a two-byte
  // form of "/", the surrogate U+D800 and U+110000, one past the last code point.
  append_json_string(
      mine, "bad \xff byte, cut \xe2\x9c, overlong \xc0\xaf, surrogate \xed\xa0\x80, big \xf4\x90\x80\x80");
  json parsed = json::parse(mine, nullptr, false);
  ASSERT_TRUE(parsed.is_string()) << mine;
  EXPECT_EQ(parsed.get<std::string>().find('\xff'), std::string::npos);
  EXPECT_NE(parsed.get<std::string>().find("\xEF\xBF\xBD"), std::string::npos);
}

TEST(JsonText, RecordsMatchTheirTreeForm) {
  Line line{7, "interviewer", "Why \"Acme\"?", true, 1700000000123};
  std::string text;
  append_line_json(text, line);
  EXPECT_EQ(json::parse(text), line_json(line));
  for (auto transcript_id : {std::optional<std::int64_t>{7}, std::optional<std::int64_t>{}}) {
    Answer answer{3, transcript_id, "Screenshot", "```python\nprint(1)\n```", 1700000000456};
    // append_answer_json adds to the end, so without this the second round would parse two objects
    // in a row and fail.
    text.clear();
    append_answer_json(text, answer);
    EXPECT_EQ(json::parse(text), answer_json(answer));
  }
}

}  // namespace
}  // namespace velmo::assistant
