/*
 * Splits an address from left to right into scheme, host and path. Only a missing or malformed
 * scheme makes it fail; the rest is divided without being validated or decoded.
 */
#include "shell/url.h"

#include <algorithm>
#include <cctype>

namespace velmo::shell {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

bool is_scheme_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

}  // namespace

std::optional<Url> parse_url(std::string_view address) {
  const auto colon = address.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const auto scheme = address.substr(0, colon);
  if (!std::isalpha(static_cast<unsigned char>(scheme.front())) ||
      !std::all_of(scheme.begin(), scheme.end(), is_scheme_char)) {
    return std::nullopt;
  }
  Url url;
  url.scheme = lower(scheme);
  std::string_view rest = address.substr(colon + 1);
  // Query and fragment go before the authority is split, so an '@' in them cannot shift the host:
  // "//host?x=@b" gives "host".
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    const auto authority_end = rest.find('/');
    std::string_view authority = rest.substr(0, authority_end);
    rest = authority_end == std::string_view::npos ? std::string_view{} : rest.substr(authority_end);
    // The last '@' ends the user part, so "a@b@host" gives "host".
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    // Brackets are handled before the port, because an IPv6 host has colons of its own: "[::1]:80"
    // gives "::1".
    if (!authority.empty() && authority.front() == '[') {
      const auto close = authority.find(']');
      authority = authority.substr(1, close == std::string_view::npos ? authority.size() - 1 : close - 1);
    } else if (const auto port = authority.rfind(':'); port != std::string_view::npos) {
      authority = authority.substr(0, port);
    }
    url.host = lower(authority);
  }
  url.path = std::string(rest);
  return url;
}

}  // namespace velmo::shell
