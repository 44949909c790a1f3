#pragma once
// Which pages are the app's own: those served at velmo://localhost/, and in a development build
// those of the front end's dev server. Only they get the bridge, and only they may call.
#include <string>
#include <string_view>

namespace velmo::shell {

inline constexpr const char* kEmbeddedScheme = "velmo";
inline constexpr const char* kEmbeddedOrigin = "velmo://localhost";

struct AppOrigins {
  std::string dev_server;  // empty in a normal build
};

// The origin the app's pages are loaded from in this build.
std::string app_origin(const AppOrigins& origins);

// The address of a page of the app: `path` without a leading "/".
std::string page_address(const AppOrigins& origins, std::string_view path);

// Whether `address` is a page of the app. The bridge asks this of the page committed in the
// sending view, never of anything the page says about itself.
bool is_app_address(std::string_view address, const AppOrigins& origins);

}  // namespace velmo::shell
