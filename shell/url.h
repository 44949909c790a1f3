#pragma once
// Just enough address parsing for the link rules: scheme, host and path, lower-cased where
// addresses are case-insensitive.
#include <optional>
#include <string>
#include <string_view>

namespace velmo::shell {

struct Url {
  std::string scheme;  // lower case, without ":"
  std::string host;    // lower case, without user, port or brackets; empty when there is none
  std::string path;    // as written; empty when there is none
};

std::optional<Url> parse_url(std::string_view address);

}  // namespace velmo::shell
