#pragma once
// A PulseAudio daemon of a test's own, for the tests that kill the server mid-capture and must
// not take the shared harness daemon down with it. It has one null sink, "Scratch output",
// and nothing else, so its default source is that sink's monitor.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "audio/pulse_connection.h"

namespace velmo::audio::testing {

class ScratchPulseServer {
 public:
  ScratchPulseServer() {
    char pattern[] = "/tmp/velmo-scratch-pulse.XXXXXX";
    dir_ = mkdtemp(pattern);
    std::filesystem::create_directories(dir_ + "/runtime");
    std::filesystem::create_directories(dir_ + "/home");
  }
  ~ScratchPulseServer() {
    kill();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  std::string address() const { return "unix:" + dir_ + "/runtime/native"; }

  // Starts the daemon (again) on the same address and waits until it answers.
  bool start() {
    pid_ = fork();
    if (pid_ == 0) {
      std::string log = dir_ + "/daemon.log";
      freopen(log.c_str(), "a", stdout);
      freopen(log.c_str(), "a", stderr);
      setenv("HOME", (dir_ + "/home").c_str(), 1);
      setenv("XDG_RUNTIME_DIR", (dir_ + "/runtime").c_str(), 1);
      setenv("PULSE_RUNTIME_PATH", (dir_ + "/runtime").c_str(), 1);
      setenv("PULSE_STATE_PATH", (dir_ + "/home").c_str(), 1);
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
      // Without a display either: D-Bus would otherwise find the session bus through the X
      // server, where the harness daemon already holds PulseAudio's bus name.
      unsetenv("DISPLAY");
      std::string protocol =
          "module-native-protocol-unix auth-anonymous=1 socket=" + dir_ + "/runtime/native";
      execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
             "-L", protocol.c_str(), "-L",
             "module-null-sink sink_name=scratch sink_properties='device.description=\"Scratch output\"'",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 100; ++i) {
      if (PulseConnection::open(address())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // Kills the daemon outright, as a crash would.
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    std::error_code ignored;
    std::filesystem::remove(dir_ + "/runtime/native", ignored);
  }

 private:
  std::string dir_;
  pid_t pid_ = -1;
};

}  // namespace velmo::audio::testing
