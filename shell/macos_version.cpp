/*
 * Runs the version tool and reduces its text to one number. Every failure, from a tool that can't
 * be run to text that is no number, ends as 0, so callers have one value to test for.
 */
#include "shell/macos_version.h"

#include <charconv>
#include <cstdio>
#include <string>

#include "common/process.h"
#include "common/text.h"

namespace velmo::shell {
namespace {

bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    if (lead < 0x80)
      extra = 0;
    else if ((lead >> 5) == 0x6)
      extra = 1;
    else if ((lead >> 4) == 0xE)
      extra = 2;
    else if ((lead >> 3) == 0x1E)
      extra = 3;
    else
      return false;
    // A sequence cut off by the end of the text fails here, before its missing bytes are read: in
    // "1\xe2\x82" the lead byte needs two more and only one follows.
    if (text.size() - i <= extra) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) >> 6) != 0x2) return false;
    }
    i += extra + 1;
  }
  return true;
}

}  // namespace

std::uint32_t parse_major_version(std::string_view tool_output) {
  if (!is_valid_utf8(tool_output)) return 0;
  std::string_view text = trim(tool_output);
  text = text.substr(0, text.find('.'));
  // std::from_chars takes no plus sign, so one is removed here; a minus sign is left in and fails.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return 0;
  std::uint32_t major = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), major);
  // Both checks are needed: "4294967296" sets the error because it overflows 32 bits, while "13a"
  // parses as 13 but stops before the end.
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return major;
}

std::uint32_t macos_major() {
  const auto output = run_and_capture({"sw_vers", "-productVersion"});
  if (!output) return 0;
  return parse_major_version(output.value());
}

}  // namespace velmo::shell
