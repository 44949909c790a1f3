#pragma once
// Serving the app's pages from the embedded front end: a request's address and path in, the
// whole response out, with the content policy on every page.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/bridge/page_origin.h"
#include "shell/content_policy.h"
#include "shell/embedded_files.h"

namespace velmo::shell {

struct ServedPage {
  int status = 200;  // 200, or 404 / 500 with the sentence in `body`
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

struct PageServer {
  const EmbeddedFrontEnd* front_end = nullptr;
  PolicyOrigins policy;
  AppOrigins origins;
};

ServedPage serve_page(const PageServer& server, std::string_view address, std::string_view path);

}  // namespace velmo::shell
