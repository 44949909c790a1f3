/*
 * Turns the origins fixed at build time into the settings the shell takes, and looks for the
 * automation flag.
 */
#include "desktop/app_settings.h"

#include <algorithm>
#include <string_view>

#include "common/url.h"
#include "desktop/app_config.h"

namespace velmo::desktop {

shell::PolicyOrigins policy_origins() {
  return shell::PolicyOrigins{kApiOrigin, kVideoOrigin, kSiteOrigin, kDevServer};
}

shell::LinkPolicySettings link_settings() {
  const auto site = parse_url(kSiteOrigin);
  // A site origin that does not parse leaves the host empty instead of failing.
  return shell::LinkPolicySettings{site ? site->host : "", shell::kEmbeddedScheme, {"localhost"}, kDevServer};
}

shell::AppOrigins app_origins() { return shell::AppOrigins{kDevServer}; }

bool started_for_automation(int argc, char** argv) {
  // Skips argv[0], the program's own name.
  return std::any_of(argv + 1, argv + argc,
                     [](const char* a) { return std::string_view(a) == "--automation"; });
}

}  // namespace velmo::desktop
