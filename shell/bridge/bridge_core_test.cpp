// The bridge's portable rules: which pages may call, how a call is answered, how pages are served.
#include <gtest/gtest.h>

#include "shell/bridge/bridge_calls.h"
#include "shell/bridge/page_origin.h"
#include "shell/bridge/page_server.h"
#include "shell/test_fakes.h"
#include "shell/test_gzip.h"

namespace velmo::shell {
namespace {

TEST(PageOrigin, OnlyTheAppsOwnPagesCountAndTheDevServerOnlyInTheDevBuild) {
  struct Case {
    const char* address;
    bool normal;
    bool dev;
  };
  const Case cases[] = {
      {"velmo://localhost/index.html", true, true},
      {"velmo://localhost/", true, true},
      {"velmo://localhost", false, false},
      {"velmo://localhost.evil.test/", false, false},
      {"velmo://localhostx/", false, false},
      {"http://localhost:3000/panel/a1", false, true},
      {"http://localhost:30001/", false, false},
      {"http://localhost:8765/", false, false},
      {"https://korvane.example/velmo/connect", false, false},
      {"about:blank", false, false},
      {"", false, false},
  };
  // An empty dev server stands for the normal build, where no http address counts.
  const AppOrigins normal{};
  const AppOrigins dev{"http://localhost:3000"};
  for (const auto& c : cases) {
    EXPECT_EQ(is_app_address(c.address, normal), c.normal) << c.address;
    EXPECT_EQ(is_app_address(c.address, dev), c.dev) << c.address;
  }
  EXPECT_EQ(page_address(normal, "panel/a1"), "velmo://localhost/panel/a1");
  EXPECT_EQ(page_address(dev, "index.html"), "http://localhost:3000/index.html");
}

// Sets up a dispatcher that knows the single command is_hidden, with one pool serving as both of
// its pool arguments. Any other command name must therefore come back as unknown.
class BridgeCalls : public ::testing::Test {
 protected:
  BridgeCalls() {
    CommandTable table;
    table.add("is_hidden", CommandThread::main, [](const Json&) { return CommandResult::ok(false); });
    dispatcher = std::make_unique<Dispatcher>(std::move(table), pool, pool);
    parts = BridgeParts{AppOrigins{}, dispatcher.get(), &opener};
  }
  // Collects the replies and counts them as soon as answer_bridge_call returns, so a missing or a
  // second reply fails here. The made-up "no answer" result keeps an empty list from being
  // indexed.
  CommandResult call(std::string_view committed, std::optional<std::string> text) {
    std::vector<CommandResult> answers;
    answer_bridge_call(parts, committed, std::move(text),
                       [&](const CommandResult& r) { answers.push_back(r); });
    EXPECT_EQ(answers.size(), 1u);
    return answers.empty() ? CommandResult::fail("no answer") : answers[0];
  }
  // Declared before the dispatcher, so it exists when the constructor hands it over and is
  // destroyed after it.
  WorkerPool pool{1};
  std::unique_ptr<Dispatcher> dispatcher;
  testing::RecordingOpener opener;
  // Holds plain pointers to the dispatcher and the opener above, which the fixture owns.
  BridgeParts parts;
};

// The first six cases come from the app's own page and differ in the message; the last two send
// well-formed messages from addresses that are not the app's. A page on another localhost port is
// refused just like an empty address.
TEST_F(BridgeCalls, EachCallIsAnsweredOnceWithItsResultOrASentence) {
  const char* own = "velmo://localhost/index.html";
  struct Case {
    const char* committed;
    std::optional<std::string> text;
    const char* answer;  // JSON of the value, or the start of the error
    bool ok;
  };
  const Case cases[] = {
      {own, R"({"id":1,"kind":"invoke","command":"is_hidden","args":{}})", "false", true},
      {own, R"({"kind":"open","url":"https://elsewhere.test/a"})", "null", true},
      {own, R"({"kind":"open","url":"file:///etc/passwd"})", "Velmo opens only web", false},
      {own, R"({"kind":"open","url":5})", "Velmo could not open that link", false},
      {own, R"({"kind":"invoke","command":"rm_rf"})", "Velmo has no command named \"rm_rf\"", false},
      {own, std::nullopt, kOnlyOwnPages, false},
      {"http://localhost:8765/remote.html", R"({"kind":"invoke","command":"is_hidden"})", kOnlyOwnPages,
       false},
      {"", R"({"kind":"open","url":"https://elsewhere.test/b"})", kOnlyOwnPages, false},
  };
  for (const auto& c : cases) {
    const auto answer = call(c.committed, c.text);
    ASSERT_EQ(answer.is_ok(), c.ok) << c.text.value_or("(not text)");
    if (c.ok) {
      EXPECT_EQ(answer.value().dump(), c.answer);
    } else {
      // rfind with position 0 tests for a prefix, so the table needs only the start of each
      // sentence.
      EXPECT_EQ(answer.error().rfind(c.answer, 0), 0u) << answer.error();
    }
  }
  // Of the four open messages only the first may reach the opener: the file address, the numeric
  // url and the one sent from an empty address must all stop earlier.
  EXPECT_EQ(opener.opened, std::vector<std::string>{"https://elsewhere.test/a"});
}

// Covers a page, a script, a wrong host, a damaged file and a front end without files.
TEST(PageServer, ServesEveryPageWithThePolicyAndRefusesWhatItCannotServe) {
  const auto page = testing::gzip("<html>page</html>");
  const auto script = testing::gzip("console.log(1)");
  auto broken = testing::gzip(std::string(5000, 'x'));
  // Half of a gzip stream cannot be inflated to its end, which gives the damaged file for the 500
  // case.
  broken.resize(broken.size() / 2);
  // The entries point into the compressed buffers above, so those must stay alive and unchanged
  // while the server is in use.
  const EmbeddedFile files[] = {
      {"assets/app.js", "text/javascript", script.data(), script.size(), ""},
      {"index.html", "text/html", page.data(), page.size(), "'sha256-page'"},
      {"broken.js", "text/javascript", broken.data(), broken.size(), ""},
  };
  const EmbeddedFrontEnd front_end{files, "", "", "'sha256-bridge'"};
  const PageServer server{&front_end, PolicyOrigins{"http://localhost:8765", "", "", ""}, AppOrigins{}};

  // No file is named session/1, so index.html is served in its place with status 200.
  const auto served = serve_page(server, "velmo://localhost/session/1", "/session/1");
  EXPECT_EQ(served.status, 200);
  EXPECT_EQ(served.content_type, "text/html");
  EXPECT_EQ(served.body, "<html>page</html>");
  ASSERT_EQ(served.headers.size(), 3u);
  EXPECT_EQ(served.headers[0].first, "Content-Security-Policy");
  // The page's own hash and the bridge's are joined by one space.
  EXPECT_NE(served.headers[0].second.find("script-src 'self' 'sha256-page' 'sha256-bridge';"),
            std::string::npos)
      << served.headers[0].second;
  EXPECT_EQ(served.headers[1], std::make_pair(std::string("Content-Type"), std::string("text/html")));
  EXPECT_EQ(served.headers[2], std::make_pair(std::string("Cache-Control"), std::string("no-cache")));

  const auto js = serve_page(server, "velmo://localhost/assets/app.js", "/assets/app.js");
  EXPECT_EQ(js.content_type, "text/javascript");
  // The script file has no hashes of its own, so the bridge's stands alone, without a stray space.
  EXPECT_NE(js.headers[0].second.find("script-src 'self' 'sha256-bridge';"), std::string::npos);

  struct Refusal {
    const char* address;
    const char* path;
    int status;
    const char* sentence;
  };
  // The first address has a path that exists but the wrong host, so the address check alone must
  // refuse it.
  for (const auto& r : {
           Refusal{"velmo://elsewhere/index.html", "/index.html", 404, "Velmo serves its pages only at"},
           Refusal{"velmo://localhost/broken.js", "/broken.js", 500, "Velmo's copy of broken.js is damaged"},
       }) {
    const auto page_served = serve_page(server, r.address, r.path);
    EXPECT_EQ(page_served.status, r.status) << r.address;
    EXPECT_EQ(page_served.body.rfind(r.sentence, 0), 0u) << page_served.body;
  }
  // With no files even the fallback to index.html finds nothing, so the root address gives 404.
  const EmbeddedFrontEnd empty{{}, "", "", ""};
  const PageServer none{&empty, PolicyOrigins{}, AppOrigins{}};
  EXPECT_EQ(serve_page(none, "velmo://localhost/", "/").status, 404);
}

}  // namespace
}  // namespace velmo::shell
