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

}  // namespace

std::string build_content_policy(const PolicyOrigins& origins, std::string_view script_hashes) {
  std::string policy;
  directive(policy, "default-src", {"'self'"});
  directive(policy, "connect-src", {"'self'", "ws://localhost:3000", origins.api});
  directive(policy, "img-src", {"'self'", "data:", origins.video});
  directive(policy, "media-src", {"'self'", origins.video});
  directive(policy, "style-src", {"'self'", "'unsafe-inline'", "https://fonts.googleapis.com"});
  directive(policy, "script-src", {"'self'", script_hashes});
  directive(policy, "font-src", {"'self'", "data:", "https://fonts.gstatic.com"});
  return policy;
}

}  // namespace velmo::shell
