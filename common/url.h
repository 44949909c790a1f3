#pragma once
// The one reading of web addresses that the link rules and the origin checks share: scheme,
// user-info, host, port and path, lower-cased where addresses are case-insensitive.
//
// An address is refused outright when it holds white space, control characters or a back slash:
// browsers drop or rewrite those, so a reading that kept them could name a host the browser
// would not visit. An address with user-info ("user@host") is read with the host after the
// last "@", as browsers read it, and flagged, so no caller takes it for one of its own.
#include <optional>
#include <string>
#include <string_view>

namespace velmo {

struct Url {
  std::string scheme;          // lower case, without ":"
  bool has_authority = false;  // "//" follows the scheme
  bool has_user_info = false;  // "user[:password]@" before the host
  std::string host;            // lower case, without user-info, port or brackets; empty when none
  std::string port;            // digits as written; empty when none
  std::string path;            // as written, without query or fragment; empty when none
};

std::optional<Url> parse_url(std::string_view address);

// "scheme://host[:port]" in lower case (an IPv6 host in brackets) of an absolute address;
// nothing when it has no host or carries user-info.
std::optional<std::string> origin_of(std::string_view address);

}  // namespace velmo
