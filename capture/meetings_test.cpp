#include "capture/meetings.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace velmo::capture {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

TEST(MeetingsInProcessList, ExactNamesAfterTheLastSlashSortedOnce) {
  struct Case {
    std::string output;
    Names expected;
  };
  const Case cases[] = {
      {"COMM\n/Applications/zoom.us.app/Contents/MacOS/zoom.us\n"
       "/Applications/zoom.us.app/Contents/Frameworks/CptHost.app/Contents/MacOS/CptHost\n",
       {"Zoom"}},
      {"COMM\nMSTeams\n/Applications/Microsoft Teams (work or school).app/Contents/MacOS/Microsoft Teams "
       "(work or "
       "school)\n",
       {"Microsoft Teams"}},
      {"COMM\n/Applications/Webex.app/Contents/MacOS/Webex\n/Applications/Zoom.app/zoom.us\n"
       "/Applications/Microsoft Teams.app/Contents/MacOS/Microsoft Teams\n",
       {"Microsoft Teams", "Webex", "Zoom"}},
      {"zoom.us \n\n", {"Zoom"}},                           // a trailing blank, then an empty line
      {"zoom.us\r\n", {"Zoom"}},                            //
      {"Zoom.us\nZOOM\nCOMM\nCOMMAND\n", {}},               // case matters; the header is no app
      {"COMMAND\nsystemd\nzoom\nzoom-helper\n", {"Zoom"}},  // Linux `ps`: bare command names
      {"Cisco Webex Meetings", {"Webex"}},                  // the last line needs no line feed
      {"\xff\xfe/zoom.us\nzoom.us\xff\n", {"Zoom"}},        // bad bytes are replaced, never matched
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(meetings_in_process_list(c.output), c.expected) << c.output;
}

// Puts a directory first on PATH for one test and takes it away again.
class PathDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    saved_path_ = path != nullptr ? path : "";
    char pattern[] = "/tmp/velmo-ps-XXXXXX";
    dir_ = ::mkdtemp(pattern);
  }
  void TearDown() override {
    ::setenv("PATH", saved_path_.c_str(), 1);
    fs::remove_all(dir_);
  }
  void use_only_dir() { ::setenv("PATH", dir_.c_str(), 1); }
  void put_dir_first() { ::setenv("PATH", (dir_.string() + ":" + saved_path_).c_str(), 1); }
  void write_executable(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name) << text;
    fs::permissions(dir_ / name, fs::perms::owner_all);
  }

  std::string saved_path_;
  fs::path dir_;
};

TEST_F(PathDirectory, RunsPsWithItsArgumentsFromThePath) {
  // Answers only to the expected arguments, like a real listing: header, full paths, a blank line.
  write_executable("ps",
                   "#!/bin/sh\n"
                   "[ \"$1\" = -axo ] && [ \"$2\" = comm ] && [ $# -eq 2 ] || exit 1\n"
                   "printf 'COMM\\n/sbin/launchd\\n/Applications/zoom.us.app/Contents/MacOS/zoom.us\\n"
                   "/Applications/Webex.app/Contents/MacOS/Webex\\n/Applications/Zoom/CptHost\\n\\n'\n"
                   "exit 3\n");
  put_dir_first();
  EXPECT_EQ(detect_active_meetings_now(), (Names{"Webex", "Zoom"}));
}

TEST_F(PathDirectory, MissingPsMeansNoMeetings) {
  use_only_dir();
  EXPECT_EQ(detect_active_meetings_now(), Names{});
}

TEST_F(PathDirectory, FindsZoomsLinuxClientWithTheRealPs) {
  // A running program whose command name is "zoom", as Zoom's Linux client shows up.
  fs::copy_file("/bin/sleep", dir_ / "zoom");
  const std::string program = (dir_ / "zoom").string();
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("30"), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
  const Names found = detect_active_meetings_now();
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  EXPECT_NE(std::find(found.begin(), found.end(), "Zoom"), found.end());
}

}  // namespace
}  // namespace velmo::capture
