/*
 * Compares the whole string from build_content_policy, character for character, for a build with a
 * dev server and one without. The two cases differ only in connect-src, so the other directives
 * are written once and each case supplies that part.
 */
#include "shell/content_policy.h"

#include <gtest/gtest.h>

namespace velmo::shell {
namespace {

TEST(ContentPolicy, ListsTheDirectivesInOrderWithTheBuildOrigins) {
  struct Case {
    const char* build;
    PolicyOrigins origins;
    // The complete directive with its closing semicolon and space, because it is pasted between
    // default-src and img-src.
    const char* connect;
  };
  const Case cases[] = {
      {"normal build",
       {.api = "https://api.korvane.example",
        .video = "https://www.korvane.example",
        .site = "https://korvane.example",
        .dev_server = ""},
       "connect-src 'self' https://api.korvane.example; "},
      // Only the development build talks to the dev server's socket.
      {"dev build",
       {.api = "https://api.korvane.example",
        .video = "https://www.korvane.example",
        .site = "https://korvane.example",
        .dev_server = "http://localhost:3000"},
       "connect-src 'self' ws://localhost:3000 https://api.korvane.example; "},
  };
  for (const auto& c : cases) {
    // Comparing whole strings also pins the order and the missing separator after the last
    // directive. In the dev case the server's http scheme has to come out as ws.
    EXPECT_EQ(build_content_policy(c.origins, "'sha256-AAA=' 'sha256-BBB='"),
              std::string("default-src 'self'; ") + c.connect +
                  "img-src 'self' data: https://www.korvane.example; "
                  "media-src 'self' https://www.korvane.example; "
                  "style-src 'self' 'unsafe-inline' https://fonts.googleapis.com; "
                  "script-src 'self' 'sha256-AAA=' 'sha256-BBB='; "
                  "font-src 'self' data: https://fonts.gstatic.com; "
                  "base-uri 'none'; "
                  "form-action 'self' https://korvane.example; "
                  "frame-ancestors 'none'")
        << c.build;
  }
}

}  // namespace
}  // namespace velmo::shell
