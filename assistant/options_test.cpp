// The command line: defaults, the data directory, and refusals.
#include "assistant/options.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include <map>

namespace velmo::assistant {
namespace {

// parse_options takes a plain function pointer, which can't carry captured state, so the table is
// a global. Tests that depend on it set it first.
std::map<std::string, std::string> g_env;
// Gives nullptr for an unset name, as getenv does. The pointer stays good only until that entry
// changes.
const char* fake_env(const char* name) {
  auto found = g_env.find(name);
  return found == g_env.end() ? nullptr : found->second.c_str();
}

TEST(Options, DefaultsFollowXdg) {
  // Replaces the whole table, so no XDG_DATA_HOME from another test remains.
  g_env = {{"HOME", "/home/ada"}};
  auto options = parse_options({}, fake_env);
  ASSERT_TRUE(options);
  EXPECT_EQ(options.value().host, "127.0.0.1");
  EXPECT_EQ(options.value().port, 8765);
  EXPECT_EQ(options.value().access_minutes, 15);
  EXPECT_EQ(options.value().data_dir, "/home/ada/.local/share/velmo-assistant");
  EXPECT_EQ(options.value().action, Action::Serve);
  // HOME is still set, so this shows that XDG_DATA_HOME takes precedence.
  g_env["XDG_DATA_HOME"] = "/data";
  EXPECT_EQ(parse_options({}, fake_env).value().data_dir, "/data/velmo-assistant");
}

TEST(Options, ReadsEveryOption) {
  // 0 and 1 are the lowest values accepted for --port and --access-minutes, so the lower bounds
  // are tested here as well.
  auto options = parse_options({"--port",           "0",
                                "--data-dir",       "/d",
                                "--web-root",       "/w",
                                "--guide-media",    "/g",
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
  EXPECT_EQ(options.value().guide_media, "/g");
  EXPECT_EQ(options.value().access_minutes, 1);
  EXPECT_EQ(options.value().allowed_origins, std::vector<std::string>{"https://a.example"});
  // --user follows --import-cv and sets only the email, so the action is still the import.
  EXPECT_EQ(options.value().action, Action::ImportCv);
  EXPECT_EQ(options.value().email, "x@y.z");
  EXPECT_EQ(options.value().llm_url, "http://127.0.0.1:11434/v1");
  EXPECT_EQ(options.value().llm_model, "llama3.2");
  EXPECT_EQ(options.value().llm_seconds, 2);
  EXPECT_EQ(parse_options({}, fake_env).value().llm_url, "");  // off by default
  EXPECT_EQ(parse_options({"--version"}, fake_env).value().action, Action::Version);
}

// The first word of each row is the option at fault, and the message has to contain it. The rows
// cover a missing, empty, out-of-range or half-numeric value, an unknown option, and addresses
// that are not plain http. All fail before the data folder's default is worked out, so g_env
// doesn't matter.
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

TEST(Options, LanOptionsAndTheirRestart) {
  auto options = parse_options({"--lan", "--lan-address", "127.0.0.2", "--lan-switch"}, fake_env);
  ASSERT_TRUE(options) << options.error();
  EXPECT_TRUE(options.value().lan);
  EXPECT_EQ(options.value().lan_address, "127.0.0.2");
  EXPECT_TRUE(options.value().lan_switch);
  EXPECT_FALSE(parse_options({}, fake_env).value().lan);  // loopback only unless asked
  EXPECT_FALSE(parse_options({"--lan-address"}, fake_env));

  using Args = std::vector<std::string>;
  // A value that reads "--lan" belongs to its option and stays.
  const Args given = {"--port", "0", "--lan", "--web-root", "--lan", "--lan-switch"};
  // "--port" carries "0" along, the bare "--lan" goes, and "--web-root" carries the second "--lan"
  // along. "--lan-switch" stays because whole arguments are compared, not prefixes.
  EXPECT_EQ(with_lan(given, false), (Args{"--port", "0", "--web-root", "--lan", "--lan-switch"}));
  // The switch moves to the end instead of keeping its place.
  EXPECT_EQ(with_lan(given, true), (Args{"--port", "0", "--web-root", "--lan", "--lan-switch", "--lan"}));
  EXPECT_EQ(with_lan({"--lan-switch"}, true), (Args{"--lan-switch", "--lan"}));
}

TEST(DataDir, AFolderItMakesIsPrivateAndAGivenOneKeepsItsMode) {
  // mkdtemp writes the final name over the X's, so this must be a writable array.
  char pattern[] = "/tmp/velmo-data-dir-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  // mkdtemp makes the folder with mode 0700, so it is opened up first to give the test a mode
  // worth keeping.
  const std::string shared = pattern;
  ::chmod(shared.c_str(), 0755);  // say, a home folder given as --data-dir
  // Sets the mask for the rest of the test process too, not just for this call.
  ASSERT_TRUE(make_data_dir(shared));
  struct stat info {};
  ASSERT_EQ(::stat(shared.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);

  // Neither velmo nor data exists yet, so both are created. The usual 0777 less the mask 077
  // leaves 0700.
  const std::string own = shared + "/velmo/data";
  ASSERT_TRUE(make_data_dir(own));
  ASSERT_EQ(::stat(own.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // What the service writes there is private whatever the folder's mode.
  std::ofstream(shared + "/file") << "x";
  ASSERT_EQ(::stat((shared + "/file").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0077, 0u);
  std::error_code error;
  // With an error argument a failed clean-up doesn't throw, so it can't fail the test.
  std::filesystem::remove_all(shared, error);
}

// An installed service serves the web app and the guide's media installed beside it; one run
// from the build tree serves the tree's own.
TEST(InstalledFiles, WhatIsInstalledBesideTheProgramComesFirst) {
  char pattern[] = "/tmp/velmo-web-root-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path prefix = pattern;
  // The program file is never created: only its path is used to find the prefix.
  const std::filesystem::path program = prefix / "bin" / "velmo-assistant";
  // Nothing is installed yet, so this is the build's path. Only its ending is compared, as the
  // folder above it differs between machines.
  EXPECT_TRUE(default_web_root(program).ends_with("web/dist")) << default_web_root(program);
  EXPECT_EQ(default_guide_media(program), VELMO_TEST_BUILD_GUIDE_MEDIA);
  // An empty share/velmo/guide-media (a package built without the media) is not taken either.
  std::filesystem::create_directories(prefix / "share/velmo/guide-media");
  EXPECT_EQ(default_guide_media(program), VELMO_TEST_BUILD_GUIDE_MEDIA);

  std::filesystem::create_directories(prefix / "share/velmo/web");
  // index.html is the marker looked for; the web folder alone would not be enough.
  std::ofstream(prefix / "share/velmo/web/index.html") << "<!doctype html>";
  // For the media the marker is the videos folder itself, which may be empty.
  std::filesystem::create_directories(prefix / "share/velmo/guide-media/velmo/videos");
  EXPECT_EQ(default_web_root(program), (prefix / "share/velmo/web").string());
  EXPECT_EQ(default_guide_media(program), (prefix / "share/velmo/guide-media").string());
  std::error_code error;
  std::filesystem::remove_all(prefix, error);
}

}  // namespace
}  // namespace velmo::assistant
