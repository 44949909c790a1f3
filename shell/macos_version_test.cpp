/*
 * Tests the parser on fixed strings, and the whole call against a small shell script named
 * sw_vers. The fixture points PATH at its own folder, so macos_major finds the script or nothing
 * at all, whatever the machine has installed.
 */
#include "shell/macos_version.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace velmo::shell {
namespace {

TEST(MacosVersion, ParsesTheMajorNumber) {
  struct Case {
    std::string_view text;
    std::uint32_t major;
  };
  // 4294967295 is the largest value that fits and the next number up gives 0. The last two rows
  // are broken UTF-8.
  for (const auto& [text, major] : std::vector<Case>{
           {"13.6.7\n", 13},
           {"26.0.1", 26},
           {"14.4.1", 14},
           {"  15 \n", 15},
           {"+12.1", 12},
           {"", 0},
           {"abc", 0},
           {"-13.1", 0},
           {"13a.1", 0},
           {"4294967296.0", 0},
           {"4294967295", 4294967295u},
           {"\xff\xfe", 0},
           {"1\xe2\x82", 0},
       }) {
    EXPECT_EQ(parse_major_version(text), major) << text;
  }
}

class StandInTool : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folders.
    dir_ = std::filesystem::temp_directory_path() / ("velmo-sw-vers-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
  }
  void TearDown() override {
    ::setenv("PATH", old_path_.c_str(), 1);
    std::filesystem::remove_all(dir_);
  }
  void install(const std::string& output) {
    const auto tool = dir_ / "sw_vers";
    // The script exits with 3 unless its first argument is the expected one, so a wrong call fails
    // too. Its printf turns the "\\n" passed by the test into a line break.
    std::ofstream(tool) << "#!/bin/sh\n[ \"$1\" = -productVersion ] || exit 3\nprintf '" << output << "'\n";
    ::chmod(tool.c_str(), 0755);
    ::setenv("PATH", dir_.c_str(), 1);
  }
  std::filesystem::path dir_;
  std::string old_path_;
};

TEST_F(StandInTool, ReadsTheToolOnThePath) {
  install("13.6.7\\n");
  EXPECT_EQ(macos_major(), 13u);
}

TEST_F(StandInTool, AnswersZeroWithoutTheTool) {
  ::setenv("PATH", dir_.c_str(), 1);  // an empty folder
  EXPECT_EQ(macos_major(), 0u);
}

}  // namespace
}  // namespace velmo::shell
