/*
 * Checks which file a request path resolves to, and that gzip data unpacks to the original text or
 * is reported as damaged.
 */
#include "shell/embedded_files.h"

#include "shell/test_gzip.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmo::shell {
namespace {

using testing::gzip;

TEST(EmbeddedFiles, AnyPathThatIsNotAFileGetsTheMainPage) {
  const auto page = gzip("<html>page</html>");
  const auto script = gzip("console.log(1)");
  // The page comes second, so falling back to it cannot be mistaken for taking the first entry.
  const EmbeddedFile files[] = {
      {"assets/app.js", "text/javascript", script.data(), script.size(), ""},
      {"index.html", "text/html", page.data(), page.size(), "'sha256-x'"},
  };
  struct Case {
    std::string_view request;
    std::string_view served;
  };
  for (const auto& [request, served] : std::vector<Case>{
           {"/assets/app.js", "assets/app.js"},
           {"/assets/app.js?v=2", "assets/app.js"},
           {"/", "index.html"},
           {"", "index.html"},
           {"/panel/a1b2", "index.html"},
           {"/assets/missing.js", "index.html"},
           {"//index.html", "index.html"},
       }) {
    // Paths with a query, an unknown name or doubled slashes must all yield a file, never null,
    // while index.html is in the list.
    const EmbeddedFile* file = resolve_embedded(files, request);
    ASSERT_NE(file, nullptr) << request;
    EXPECT_EQ(std::string_view(file->path), served) << request;
  }
  EXPECT_EQ(inflate_embedded(files[1]).value(), "<html>page</html>");
}

TEST(EmbeddedFiles, ADamagedFileIsReportedNotServed) {
  auto data = gzip(std::string(5000, 'x'));
  // Half of the stream keeps the gzip header but loses the trailer, so unpacking starts normally
  // and then runs out of input.
  data.resize(data.size() / 2);
  const EmbeddedFile broken{"index.html", "text/html", data.data(), data.size(), ""};
  const auto body = inflate_embedded(broken);
  ASSERT_FALSE(body);
  EXPECT_NE(body.error().find("Reinstall Velmo"), std::string::npos);
}

}  // namespace
}  // namespace velmo::shell
