#pragma once
// The content security policy of every page of the embedded front end.
#include <string>
#include <string_view>

namespace velmo::shell {

struct PolicyOrigins {
  std::string api;         // the assistant service
  std::string video;       // the guide's videos, posters and captions
  std::string site;        // the web site: the sign-in connect flow may post there
  std::string dev_server;  // the front end's dev server, in a development build only; else empty
};

// `script_hashes` are "'sha256-…'" sources separated by spaces: the page's own inline scripts
// and the scripts the shell injects, computed when the program is built.
std::string build_content_policy(const PolicyOrigins& origins, std::string_view script_hashes);

}  // namespace velmo::shell
