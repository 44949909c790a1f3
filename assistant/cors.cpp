/*
 * Decides which web origins and Host headers the service accepts, and writes the CORS headers for
 * an accepted origin. An origin is brought to a normal form, then compared with the desktop
 * origin, the configured extras and last the hosts and port served here. Both origins and Host
 * headers end in is_served_host(), so one rule covers the two. Nothing is stored between calls;
 * the answers follow from the config and the arguments.
 */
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

// Port as a number, the scheme's default when none is written.
int port_number(const Url& url) {
  if (url.port.empty()) return url.scheme == "https" ? 443 : 80;
  // Five digits at most keep std::stoi within int; -1 equals no port a service can listen on.
  if (url.port.size() > 5) return -1;
  return std::stoi(url.port);
}

}  // namespace

bool is_served_host(const ServiceConfig& config, std::string_view host, int port) {
  static constexpr std::array<std::string_view, 3> kLoopback = {"localhost", "127.0.0.1", "::1"};
  if (port != config.port) return false;
  std::string name = to_lower(host);
  if (std::find(kLoopback.begin(), kLoopback.end(), name) != kLoopback.end()) return true;
  // The network address only while --lan is on.
  if (!config.lan_host.empty() && name == to_lower(config.lan_host)) return true;
  std::string own = to_lower(config.host);
  if (own.size() > 2 && own.front() == '[' && own.back() == ']') own = own.substr(1, own.size() - 2);
  // A wildcard address means every interface and names no host, so it adds no accepted name.
  bool wildcard = own.empty() || own == "0.0.0.0" || own == "::";
  return !wildcard && name == own;
}

bool is_served_host_header(const ServiceConfig& config, std::string_view header) {
  const auto url = parse_url("http://" + std::string(header) + "/");
  return url && !url->has_user_info && !url->host.empty() && url->path == "/" &&
         header.find_first_of("/?#") == std::string_view::npos &&
         is_served_host(config, url->host, port_number(*url));
}

bool is_allowed_origin(const ServiceConfig& config, std::string_view origin) {
  const auto normal = normal_origin(origin);
  if (!normal) return false;
  if (*normal == kDesktopOrigin) return true;
  for (const auto& extra : config.extra_origins) {
    // An extra origin that does not parse gives nothing here and so matches nothing, as normal
    // holds a value.
    if (normal == normal_origin(extra)) return true;
  }
  // The web app this service serves itself.
  const auto url = parse_url(*normal);
  return url->scheme == "http" && is_served_host(config, url->host, port_number(*url));
}

void apply_cors(const ServiceConfig& config, const httplib::Request& req, httplib::Response& res) {
  std::string origin = req.get_header_value("Origin");
  if (origin.empty() || !is_allowed_origin(config, origin) || res.has_header("Access-Control-Allow-Origin"))
    return;
  // The origin goes back as the browser sent it, since the browser compares the text; Vary keeps
  // caches from reusing the answer for another origin.
  res.set_header("Access-Control-Allow-Origin", origin);
  res.set_header("Vary", "Origin");
  res.set_header("Access-Control-Allow-Methods", "GET, POST, PATCH, DELETE, OPTIONS");
  res.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type");
  res.set_header("Access-Control-Max-Age", "600");
}

}  // namespace velmo::assistant
