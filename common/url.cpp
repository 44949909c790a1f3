#include "common/url.h"

#include <algorithm>
#include <cctype>

#include "common/text.h"

namespace velmo {
namespace {

bool is_scheme_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

bool is_refused_char(char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7f || c == '\\'; }

bool all_digits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

// Host and port of an authority without its user-info; false when they are malformed.
bool read_host_and_port(std::string_view authority, Url& url) {
  std::string_view host = authority;
  std::string_view port;
  bool has_port = false;
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return false;
    host = authority.substr(1, close - 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return false;
      port = after.substr(1);
      has_port = true;
    }
    if (host.empty() || host.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos) {
      return false;
    }
  } else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
    has_port = true;
  }
  if (has_port && !all_digits(port)) return false;
  if (host.find_first_of("[]") != std::string_view::npos) return false;
  url.host = to_lower(host);
  url.port = std::string(port);
  return true;
}

}  // namespace

std::optional<Url> parse_url(std::string_view address) {
  if (std::any_of(address.begin(), address.end(), is_refused_char)) return std::nullopt;
  const auto colon = address.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const auto scheme = address.substr(0, colon);
  if (!std::isalpha(static_cast<unsigned char>(scheme.front())) ||
      !std::all_of(scheme.begin(), scheme.end(), is_scheme_char)) {
    return std::nullopt;
  }
  Url url;
  url.scheme = to_lower(scheme);
  std::string_view rest = address.substr(colon + 1);
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.starts_with("//")) {
    url.has_authority = true;
    rest.remove_prefix(2);
    const auto authority_end = rest.find('/');
    std::string_view authority = rest.substr(0, authority_end);
    rest = authority_end == std::string_view::npos ? std::string_view{} : rest.substr(authority_end);
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
      url.has_user_info = true;
      authority.remove_prefix(at + 1);
    }
    if (!read_host_and_port(authority, url)) return std::nullopt;
  }
  url.path = std::string(rest);
  return url;
}

std::optional<std::string> origin_of(std::string_view address) {
  const auto url = parse_url(address);
  if (!url || !url->has_authority || url->has_user_info || url->host.empty()) return std::nullopt;
  const bool ipv6 = url->host.find(':') != std::string::npos;
  std::string origin = url->scheme + "://" + (ipv6 ? "[" + url->host + "]" : url->host);
  if (!url->port.empty()) origin += ":" + url->port;
  return origin;
}

}  // namespace velmo
