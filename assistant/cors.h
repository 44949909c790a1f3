#pragma once
// Which web origins may call the API from a page, and receive sign-in codes: the desktop app's
// embedded front end (velmo://localhost), pages served from loopback (the web app on this
// server, the front end's dev server) and origins named on the command line.
#include <httplib.h>

#include <optional>
#include <string>
#include <string_view>

#include "assistant/http_common.h"
#include "common/url.h"

namespace velmo::assistant {

inline constexpr std::string_view kDesktopOrigin = "velmo://localhost";

bool is_allowed_origin(const ServiceConfig& config, std::string_view origin);

// Adds the CORS headers for the request's Origin when it is allowed.
void apply_cors(const ServiceConfig& config, const httplib::Request& req, httplib::Response& res);

}  // namespace velmo::assistant
