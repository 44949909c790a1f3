#include "shell/link_policy.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "common/url.h"
#include "shell/logging.h"

namespace velmo::shell {

bool may_hand_to_system(const std::string& address) {
  const auto url = parse_url(address);
  if (!url) return false;
  static constexpr std::array<std::string_view, 4> schemes = {"http", "https", "mailto", "tel"};
  return std::find(schemes.begin(), schemes.end(), url->scheme) != schemes.end();
}

void open_in_browser(const std::string& address, Opener& opener) {
  if (!may_hand_to_system(address)) return;
  const Status opened = opener.open(address);
  if (!opened) log_warning("could not open " + address + ": " + opened.error());
}

bool allow_navigation(const std::string& address, const LinkPolicySettings& settings, Opener& opener) {
  const auto url = parse_url(address);
  // An address with user-info ("https://korvane.example@elsewhere.test/") is never the app's own:
  // it goes to the system, which shows the user the host it really names.
  if (url && !url->has_user_info) {
    static constexpr std::array<std::string_view, 4> inner = {"blob", "data", "about", "asset"};
    if (std::find(inner.begin(), inner.end(), url->scheme) != inner.end() ||
        url->scheme == settings.own_scheme) {
      return true;
    }
    const auto& own = settings.own_hosts;
    if (!url->host.empty() &&
        (url->host == "localhost" || std::find(own.begin(), own.end(), url->host) != own.end())) {
      return true;
    }
    if (url->scheme == "https" && !settings.site_host.empty() &&
        (url->host == settings.site_host || url->host == "www." + settings.site_host)) {
      const std::string_view head = std::string_view(url->path).substr(0, 8);
      if (url->path.size() < 8 || (head != "/pricing" && head != "/billing")) return true;
    }
  }
  open_in_browser(address, opener);
  return false;
}

void deny_new_window(const std::string& address, Opener& opener) { open_in_browser(address, opener); }

}  // namespace velmo::shell
