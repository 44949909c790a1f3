#pragma once
// The service's routes, one group a file.
#include <httplib.h>

#include "assistant/http_common.h"
#include "assistant/http_router.h"

namespace velmo::assistant {

void add_account_routes(Router& server, Context& ctx);      // login, code exchange, refresh, logout, me
void add_connect_routes(Router& server, Context& ctx);      // the sign-in page of single sign-on
void add_session_routes(Router& server, Context& ctx);      // interview sessions and their live calls
void add_library_routes(Router& server, Context& ctx);      // CVs, documents, problem reports
void add_cv_page_routes(Router& server, Context& ctx);      // the web site's page for adding and managing CVs
void add_guide_media_routes(Router& server, Context& ctx);  // the guide's videos and pictures
void add_pairing_routes(Router& server, Context& ctx);      // phones: pairing codes, the network switch
void add_static_routes(Router& server, Context& ctx);       // the built web app; registered last

}  // namespace velmo::assistant
