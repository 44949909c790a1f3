#include "shell/content_policy.h"

#include <initializer_list>

namespace velmo::shell {
namespace {

void directive(std::string& policy, std::string_view name, std::initializer_list<std::string_view> sources) {
  if (!policy.empty()) policy += "; ";
  policy += name;
  for (const auto source : sources) {
    if (source.empty()) continue;
    policy += ' ';
    policy += source;
  }
}

// The dev server's live-reload socket: its origin with "ws" for "http".
std::string socket_of(const std::string& dev_server) {
  if (dev_server.rfind("http", 0) != 0) return "";
  return "ws" + dev_server.substr(4);
}

}  // namespace

std::string build_content_policy(const PolicyOrigins& origins, std::string_view script_hashes) {
  std::string policy;
  const std::string dev_socket = socket_of(origins.dev_server);
  directive(policy, "default-src", {"'self'"});
  directive(policy, "connect-src", {"'self'", dev_socket, origins.api});
  directive(policy, "img-src", {"'self'", "data:", origins.video});
  directive(policy, "media-src", {"'self'", origins.video});
  directive(policy, "style-src", {"'self'", "'unsafe-inline'", "https://fonts.googleapis.com"});
  directive(policy, "script-src", {"'self'", script_hashes});
  directive(policy, "font-src", {"'self'", "data:", "https://fonts.gstatic.com"});
  // No injected <base> may redirect the app's relative addresses, forms post only to the app and
  // the site's sign-in, and no other page may frame the app.
  directive(policy, "base-uri", {"'none'"});
  directive(policy, "form-action", {"'self'", origins.site});
  directive(policy, "frame-ancestors", {"'none'"});
  return policy;
}

}  // namespace velmo::shell
