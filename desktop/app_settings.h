#pragma once
// The build's settings as the shell's parts take them: the content policy's origins, the link
// rules, the pages' origin, and whether WebKitWebDriver started the program.
#include "shell/bridge/page_origin.h"
#include "shell/content_policy.h"
#include "shell/link_policy.h"

namespace velmo::desktop {

shell::PolicyOrigins policy_origins();
shell::LinkPolicySettings link_settings();
shell::AppOrigins app_origins();

// The program takes no command line; the one exception is WebKitWebDriver's --automation.
bool started_for_automation(int argc, char** argv);

}  // namespace velmo::desktop
