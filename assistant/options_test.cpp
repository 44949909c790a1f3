// The command line: defaults, the data directory, and refusals.
#include "assistant/options.h"

#include <gtest/gtest.h>

#include <map>

namespace velmo::assistant {
namespace {

std::map<std::string, std::string> g_env;
const char* fake_env(const char* name) {
  auto found = g_env.find(name);
  return found == g_env.end() ? nullptr : found->second.c_str();
}

TEST(Options, DefaultsFollowXdg) {
  g_env = {{"HOME", "/home/ada"}};
  auto options = parse_options({}, fake_env);
  ASSERT_TRUE(options);
  EXPECT_EQ(options.value().host, "127.0.0.1");
  EXPECT_EQ(options.value().port, 8765);
  EXPECT_EQ(options.value().access_minutes, 15);
  EXPECT_EQ(options.value().data_dir, "/home/ada/.local/share/velmo-assistant");
  EXPECT_EQ(options.value().action, Action::Serve);
  g_env["XDG_DATA_HOME"] = "/data";
  EXPECT_EQ(parse_options({}, fake_env).value().data_dir, "/data/velmo-assistant");
}

TEST(Options, ReadsEveryOption) {
  auto options = parse_options({"--port",           "0",
                                "--data-dir",       "/d",
                                "--web-root",       "/w",
                                "--access-minutes", "1",
                                "--allow-origin",   "https://a.example",
                                "--import-cv",      "cv.pdf",
                                "--user",           "x@y.z",
                                "--llm-url",        "http://127.0.0.1:11434/v1",
                                "--llm-model",      "llama3.2",
                                "--llm-seconds",    "2"},
                               fake_env);
  ASSERT_TRUE(options) << options.error();
  EXPECT_EQ(options.value().port, 0);
  EXPECT_EQ(options.value().data_dir, "/d");
  EXPECT_EQ(options.value().web_root, "/w");
  EXPECT_EQ(options.value().access_minutes, 1);
  EXPECT_EQ(options.value().allowed_origins, std::vector<std::string>{"https://a.example"});
  EXPECT_EQ(options.value().action, Action::ImportCv);
  EXPECT_EQ(options.value().email, "x@y.z");
  EXPECT_EQ(options.value().llm_url, "http://127.0.0.1:11434/v1");
  EXPECT_EQ(options.value().llm_model, "llama3.2");
  EXPECT_EQ(options.value().llm_seconds, 2);
  EXPECT_EQ(parse_options({}, fake_env).value().llm_url, "");  // off by default
  EXPECT_EQ(parse_options({"--version"}, fake_env).value().action, Action::Version);
}

TEST(Options, RefusalsNameTheOption) {
  for (std::vector<std::string> args :
       std::vector<std::vector<std::string>>{{"--port"},
                                             {"--port", "70000"},
                                             {"--port", "12ab"},
                                             {"--access-minutes", "0"},
                                             {"--add-user"},
                                             {"--password", "x"},
                                             {"--data-dir", ""},
                                             {"--llm-url", "https://a.example/v1"},
                                             {"--llm-url", "localhost:8080"},
                                             {"--llm-seconds", "0"}}) {
    auto options = parse_options(args, fake_env);
    ASSERT_FALSE(options) << args[0];
    EXPECT_NE(options.error().find(args[0]), std::string::npos) << options.error();
  }
}

}  // namespace
}  // namespace velmo::assistant
