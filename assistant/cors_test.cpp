// Which pages may use the service and receive sign-in codes.
#include "assistant/cors.h"

#include <gtest/gtest.h>

namespace velmo::assistant {
namespace {

TEST(Origins, OwnDesktopAndConfiguredOnly) {
  ServiceConfig config;
  config.port = 8765;
  // The first entry ends in a slash and must still match an origin written without one.
  config.extra_origins = {"https://velmo.example/", "http://127.0.0.1:3000"};
  struct Case {
    const char* origin;
    bool allowed;
  };
  for (auto [origin, allowed] :
       {Case{"velmo://localhost", true}, Case{"http://localhost:8765", true},
        Case{"http://127.0.0.1:8765", true}, Case{"http://[::1]:8765", true},
        Case{"HTTP://LOCALHOST:8765", true}, Case{"https://velmo.example", true},
        Case{"http://127.0.0.1:3000", true},
        // Another program on a loopback port is not the web app.
        Case{"http://localhost:9999", false}, Case{"http://localhost:3000", false},
        Case{"http://localhost", false}, Case{"https://localhost:8765", false},
        Case{"http://localhost.evil.example", false}, Case{"http://evil.example", false},
        Case{"https://velmo.example.evil", false}, Case{"velmo://evil", false}, Case{"null", false},
        Case{"", false}, Case{"file://", false}, Case{"http://user@localhost:8765", false},
        Case{"https://velmo.example@localhost", false}, Case{"http://localhost:8765/path", false},
        Case{"http://localhost\\@evil.example", false}}) {
    EXPECT_EQ(is_allowed_origin(config, origin), allowed) << origin;
  }
  // The config is read at each call, so this change takes effect at once; the neighbouring address
  // must stay refused.
  config.host = "192.168.1.20";  // served on a named address as well
  EXPECT_TRUE(is_allowed_origin(config, "http://192.168.1.20:8765"));
  EXPECT_FALSE(is_allowed_origin(config, "http://192.168.1.21:8765"));
}

// Scheme and host come back with path and query removed, and the host in lower case, so that
// results can be compared as plain text.
TEST(Origins, OriginOfAnAddress) {
  EXPECT_EQ(origin_of("http://LocalHost:8765/auth/callback?x=1"), "http://localhost:8765");
  EXPECT_EQ(origin_of("velmo://localhost/auth/callback"), "velmo://localhost");
  // Relative addresses, user names, spaces, backslashes, script addresses and an empty host must
  // all give no origin.
  for (const char* bad : {"/auth/callback", "//evil.example/", "http://user@localhost/", "http://local host/",
                          "http://localhost\\@evil/", "javascript:alert(1)", "http:///x"}) {
    EXPECT_FALSE(origin_of(bad)) << bad;
  }
}

}  // namespace
}  // namespace velmo::assistant
