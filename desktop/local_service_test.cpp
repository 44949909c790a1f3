// Starting the service beside the app: which origins count as this machine's, and a stand-in
// velmo-assistant (a script) to see what the app runs, when, and what it says when that fails.
#include "desktop/local_service.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace velmo::desktop {
namespace {

namespace fs = std::filesystem;

TEST(LocalService, OnlyLoopbackHttpOriginsNameAServiceToStart) {
  struct Case {
    const char* origin;
    const char* host;  // nullptr: nothing to start
    int port;
  };
  for (const Case& c :
       {Case{"http://localhost:8765", "127.0.0.1", 8765}, Case{"http://127.0.0.1:9000", "127.0.0.1", 9000},
        Case{"http://[::1]:8765", "::1", 8765}, Case{"http://LOCALHOST", "127.0.0.1", 80},
        Case{"https://localhost:8765", nullptr, 0}, Case{"https://api.velmo.example", nullptr, 0},
        Case{"http://192.168.1.5:8765", nullptr, 0}, Case{"http://localhost:99999", nullptr, 0},
        Case{"http://user@localhost:8765", nullptr, 0}, Case{"", nullptr, 0}}) {
    const auto service = local_service(c.origin);
    // A refused origin has no service to look into, so the case ends before the dereferences
    // below.
    if (!c.host) {
      EXPECT_FALSE(service) << c.origin;
      continue;
    }
    ASSERT_TRUE(service) << c.origin;
    EXPECT_EQ(service->host, c.host) << c.origin;
    EXPECT_EQ(service->port, c.port) << c.origin;
  }
}

// A listening socket on a free loopback port, closed with the object.
struct Listener {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  int port = 0;
  Listener() {
    // The zeroed address leaves the port at 0, which makes bind pick a free one; getsockname then
    // writes the chosen port back into the same struct.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    const bool ready = ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 && ::listen(fd, 4) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    EXPECT_TRUE(ready) << "no loopback port to listen on";
    port = ntohs(address.sin_port);
  }
  ~Listener() { ::close(fd); }
};

// The temporary closes its socket once the port has been copied out, so nothing of the test's own
// listens on the returned number.
int free_port() { return Listener().port; }

class BesideTheApp : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so the pattern has to be a writable array and not a
    // string literal.
    char pattern[] = "/tmp/velmo-local-service-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // With an error code, remove_all reports a failed removal there instead of throwing out of the
    // teardown.
    std::error_code error;
    fs::remove_all(dir_, error);
  }
  // A velmo-assistant that writes down its arguments, then runs `then`.
  void install_service(const std::string& then) {
    const fs::path program = dir_ / "velmo-assistant";
    // The temporary stream is flushed and closed at the end of the statement, so the script is
    // complete before anything runs it. Each argument goes on a line of its own, which keeps their
    // borders visible in the args file.
    std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << (dir_ / "args").string() << "'\n"
                           << then << "\n";
    fs::permissions(program, fs::perms::owner_all);
  }
  // Gives an empty string when the script never ran, since there is then no file to read.
  std::string args() const {
    std::ifstream in(dir_ / "args");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // No file is created at this path; it only tells the code under test which folder to look in.
  fs::path app() const { return dir_ / "velmo"; }
  fs::path dir_;
};

// The arguments are --port, the number and --lan-switch, so "$2" in the script is the port number,
// which python sees as sys.argv[1].
TEST_F(BesideTheApp, StartsTheServiceOnTheOriginsPortAndWaitsUntilItAnswers) {
  // Stands in for the service: listens on the port it is given, takes one connection and ends.
  install_service(
      "exec python3 -c 'import socket,sys; s=socket.socket(); s.bind((\"127.0.0.1\", int(sys.argv[1]))); "
      "s.listen(); s.accept()' \"$2\"");
  const LocalService service{"127.0.0.1", free_port()};
  const auto started = ensure_local_service(service, app());
  ASSERT_TRUE(started) << started.error();
  EXPECT_EQ(started.value(), ServiceStart::started);
  EXPECT_EQ(args(), "--port\n" + std::to_string(service.port) + "\n--lan-switch\n");
}

TEST_F(BesideTheApp, LeavesAServiceThatAlreadyAnswersAlone) {
  install_service("exit 0");
  // Has to live past the call below, as its destructor closes the port that must answer.
  const Listener running;
  const auto started = ensure_local_service({"127.0.0.1", running.port}, app());
  ASSERT_TRUE(started) << started.error();
  EXPECT_EQ(started.value(), ServiceStart::already_answering);
  // The script writes this file first thing, so its absence shows that it was not run.
  EXPECT_FALSE(fs::exists(dir_ / "args"));
}

TEST_F(BesideTheApp, WithoutAServiceBesideItStartsNothing) {
  const auto started = ensure_local_service({"127.0.0.1", free_port()}, app());
  ASSERT_TRUE(started) << started.error();
  EXPECT_EQ(started.value(), ServiceStart::none_beside_app);
}

// The script exits with 1 without ever listening. The error must say so and name the full path of
// the program to start by hand.
TEST_F(BesideTheApp, AServiceThatEndsAtOnceIsReportedWithWhatToDo) {
  install_service("echo 'port taken' >&2; exit 1");
  const auto started = ensure_local_service({"127.0.0.1", free_port()}, app());
  ASSERT_FALSE(started);
  EXPECT_NE(started.error().find("ended before it answered"), std::string::npos) << started.error();
  EXPECT_NE(started.error().find("Start " + (dir_ / "velmo-assistant").string() + " in a terminal"),
            std::string::npos)
      << started.error();
}

}  // namespace
}  // namespace velmo::desktop
