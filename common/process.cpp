#include "common/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>

extern char** environ;

namespace velmo {
namespace {

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// The process's environment for a helper, with OpenBLAS held to one thread. Debian's FFmpeg links
// the system BLAS, which is OpenBLAS wherever OpenBLAS is installed; at start-up it sets up a
// thread and its buffers for every core, which alone can pass a helper's memory limit.
std::vector<std::string> helper_environment() {
  constexpr std::string_view kBlasThreads = "OPENBLAS_NUM_THREADS=";
  std::vector<std::string> out;
  for (char** e = environ; *e != nullptr; ++e) {
    if (!std::string_view(*e).starts_with(kBlasThreads)) out.emplace_back(*e);
  }
  out.emplace_back(std::string(kBlasThreads) + "1");
  return out;
}

}  // namespace

Result<std::string> run_and_capture(const std::vector<std::string>& argv, const ProcessLimits& limits) {
  using R = Result<std::string>;
  if (argv.empty()) return R::fail("No program was named to run.");
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0)
    return R::fail(std::string("Could not create a pipe: ") + std::strerror(errno));
  Fd read_end{fds[0]};
  Fd write_end{fds[1]};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, write_end.fd, STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  auto environment = helper_environment();
  std::vector<char*> env;
  env.reserve(environment.size() + 1);
  for (auto& e : environment) env.push_back(e.data());
  env.push_back(nullptr);

  pid_t pid = 0;
  const int spawn_error = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawn_error != 0)
    return R::fail("Could not start " + argv[0] + ": " + std::strerror(spawn_error) + ".");
  ::close(write_end.fd);
  write_end.fd = -1;
  // The spawn returns once the program is executing, before it has done any work of its own.
  const rlimit memory{limits.memory_bytes, limits.memory_bytes};
  const rlimit processor{static_cast<rlim_t>(limits.seconds), static_cast<rlim_t>(limits.seconds) + 1};
  ::prlimit(pid, RLIMIT_DATA, &memory, nullptr);  // written memory; reservations (a JVM's) do not count
  ::prlimit(pid, RLIMIT_CPU, &processor, nullptr);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limits.seconds);
  std::string output;
  std::string refusal;
  char buffer[8192];
  for (;;) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      refusal = argv[0] + " took longer than " + std::to_string(limits.seconds) +
                " seconds and was stopped. Try a smaller file.";
      break;
    }
    pollfd ready{read_end.fd, POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled == 0) continue;  // the deadline is checked above
    const ssize_t n = ::read(read_end.fd, buffer, sizeof buffer);
    if (n > 0) {
      output.append(buffer, static_cast<std::size_t>(n));
      if (output.size() > limits.output_bytes) {
        refusal = argv[0] + " wrote more than " + std::to_string(limits.output_bytes >> 20) +
                  " MB and was stopped. Try a smaller file.";
        break;
      }
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  if (!refusal.empty()) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!refusal.empty()) return R::fail(refusal);
  if (WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL)) {
    return R::fail(argv[0] + " used more than " + std::to_string(limits.seconds) +
                   " seconds of processor time and was stopped. Try a smaller file.");
  }
  return R::ok(std::move(output));
}

}  // namespace velmo
