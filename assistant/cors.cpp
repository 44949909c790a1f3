#include "assistant/cors.h"

#include <algorithm>
#include <array>

#include "common/text.h"
#include "common/url.h"

namespace velmo::assistant {
namespace {

// The origin's normal form, or nothing when it is not "scheme://host[:port]" (a trailing "/"
// is forgiven).
std::optional<std::string> normal_origin(std::string_view origin) {
  const auto url = parse_url(origin);
  if (!url || (!url->path.empty() && url->path != "/") ||
      origin.find_first_of("?#") != std::string_view::npos) {
    return std::nullopt;
  }
  return origin_of(origin);
}

bool is_loopback(const Url& url) {
  static constexpr std::array<std::string_view, 3> hosts = {"localhost", "127.0.0.1", "::1"};
  return (url.scheme == "http" || url.scheme == "https") &&
         std::find(hosts.begin(), hosts.end(), url.host) != hosts.end();
}

}  // namespace

bool is_allowed_origin(const ServiceConfig& config, std::string_view origin) {
  const auto normal = normal_origin(origin);
  if (!normal) return false;
  if (*normal == kDesktopOrigin) return true;
  for (const auto& extra : config.extra_origins) {
    if (normal == normal_origin(extra)) return true;
  }
  return is_loopback(*parse_url(*normal));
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
