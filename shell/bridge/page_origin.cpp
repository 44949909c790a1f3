/*
 * Builds and recognises the addresses of the app's pages from one setting, the dev server's
 * origin.
 */
#include "shell/bridge/page_origin.h"

namespace velmo::shell {

std::string app_origin(const AppOrigins& origins) {
  return origins.dev_server.empty() ? kEmbeddedOrigin : origins.dev_server;
}

std::string page_address(const AppOrigins& origins, std::string_view path) {
  return app_origin(origins) + "/" + std::string(path);
}

bool is_app_address(std::string_view address, const AppOrigins& origins) {
  const auto under = [&](std::string_view origin) {
    // The longer size is checked first, which keeps the index after the origin in range.
    return address.size() > origin.size() && address.substr(0, origin.size()) == origin &&
           address[origin.size()] == '/';
  };
  return under(kEmbeddedOrigin) || (!origins.dev_server.empty() && under(origins.dev_server));
}

}  // namespace velmo::shell
