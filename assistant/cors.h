#pragma once
// Which web origins may call the API from a page, and receive sign-in codes: the desktop app's
// embedded front end (velmo://localhost), the web app this server serves (its own hosts and
// port) and origins named on the command line (the front end's dev server, a deployment); and
// which hosts a request may name.
#include <httplib.h>

#include <optional>
#include <string>
#include <string_view>

#include "assistant/http_common.h"
#include "common/url.h"

namespace velmo::assistant {

inline constexpr std::string_view kDesktopOrigin = "velmo://localhost";

bool is_allowed_origin(const ServiceConfig& config, std::string_view origin);

// True for localhost, 127.0.0.1, ::1, the address it listens on and, while --lan is on, its
// network address, with the port it listens on.
bool is_served_host(const ServiceConfig& config, std::string_view host, int port);
// The same for a Host header ("localhost:8765", "[::1]:8765").
bool is_served_host_header(const ServiceConfig& config, std::string_view header);

// Adds the CORS headers for the request's Origin when it is allowed.
void apply_cors(const ServiceConfig& config, const httplib::Request& req, httplib::Response& res);

}  // namespace velmo::assistant
