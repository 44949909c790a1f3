#pragma once
// What the main window may load itself, and what goes to the system's browser instead.
#include <string>
#include <vector>

#include "shell/opener.h"

namespace velmo::shell {

struct LinkPolicySettings {
  std::string site_host;               // the web site's host, bare (compared bare and with "www.")
  std::string own_scheme;              // the scheme the embedded front end is served under
  std::vector<std::string> own_hosts;  // host names of the embedded front end
  std::string dev_origin;              // a development build's front end origin; else empty
};

// Whether the scheme is one that may be handed to the system: http, https, mailto, tel.
bool may_hand_to_system(const std::string& address);

// Hands `address` to the opener when its scheme is allowed; a failure only leaves a warning.
// A mail address goes without the parameters some mail programs read as files to attach.
void open_in_browser(const std::string& address, Opener& opener);

// Called before the main window navigates: true lets it load, false cancels it after handing
// the address to the system.
bool allow_navigation(const std::string& address, const LinkPolicySettings& settings, Opener& opener);

// Called before the answer panel navigates: it shows only the app's own pages; every other
// address goes to the system (or nowhere) and the panel keeps its page.
bool allow_panel_navigation(const std::string& address, const LinkPolicySettings& settings, Opener& opener);

// New windows are never created: the address goes to the system instead.
void deny_new_window(const std::string& address, Opener& opener);

}  // namespace velmo::shell
