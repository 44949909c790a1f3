#include "shell/content_policy.h"

#include <gtest/gtest.h>

namespace velmo::shell {
namespace {

TEST(ContentPolicy, ListsTheDirectivesInOrderWithTheBuildOrigins) {
  EXPECT_EQ(build_content_policy({"https://api.korvane.example", "https://www.korvane.example"},
                                 "'sha256-AAA=' 'sha256-BBB='"),
            "default-src 'self'; "
            "connect-src 'self' ws://localhost:3000 https://api.korvane.example; "
            "img-src 'self' data: https://www.korvane.example; "
            "media-src 'self' https://www.korvane.example; "
            "style-src 'self' 'unsafe-inline' https://fonts.googleapis.com; "
            "script-src 'self' 'sha256-AAA=' 'sha256-BBB='; "
            "font-src 'self' data: https://fonts.gstatic.com");
}

}  // namespace
}  // namespace velmo::shell
