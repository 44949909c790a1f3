#include "assistant/cors.h"

#include <algorithm>
#include <cctype>

namespace velmo::assistant {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

bool is_loopback_host(std::string_view host_port) {
  std::string_view host = host_port;
  if (host.starts_with("[")) {
    auto close = host.find(']');
    if (close == std::string_view::npos) return false;
    host = host.substr(0, close + 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  return host == "localhost" || host == "127.0.0.1" || host == "[::1]";
}

}  // namespace

std::optional<std::string> origin_of(std::string_view url) {
  auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) return std::nullopt;
  for (char c : url) {
    if (static_cast<unsigned char>(c) <= ' ' || c == '\\' || c == 0x7f) return std::nullopt;
  }
  std::string_view scheme = url.substr(0, scheme_end);
  if (!std::all_of(scheme.begin(), scheme.end(),
                   [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; })) {
    return std::nullopt;
  }
  std::string_view rest = url.substr(scheme_end + 3);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;
  return lower(scheme) + "://" + lower(authority);
}

bool is_allowed_origin(const ServiceConfig& config, std::string_view origin) {
  std::string normal = lower(origin);
  while (!normal.empty() && normal.back() == '/') normal.pop_back();
  if (normal == kDesktopOrigin) return true;
  for (const auto& extra : config.extra_origins) {
    std::string allowed = lower(extra);
    while (!allowed.empty() && allowed.back() == '/') allowed.pop_back();
    if (normal == allowed) return true;
  }
  for (std::string_view scheme : {"http://", "https://"}) {
    if (normal.starts_with(scheme)) return is_loopback_host(std::string_view(normal).substr(scheme.size()));
  }
  return false;
}

void apply_cors(const ServiceConfig& config, const httplib::Request& req, httplib::Response& res) {
  std::string origin = req.get_header_value("Origin");
  if (origin.empty() || !is_allowed_origin(config, origin) || res.has_header("Access-Control-Allow-Origin"))
    return;
  res.set_header("Access-Control-Allow-Origin", origin);
  res.set_header("Vary", "Origin");
  res.set_header("Access-Control-Allow-Methods", "GET, POST, PATCH, DELETE, OPTIONS");
  res.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type");
  res.set_header("Access-Control-Max-Age", "600");
}

}  // namespace velmo::assistant
