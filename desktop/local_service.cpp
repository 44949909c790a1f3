/*
 * Decides whether the API origin is a service on this machine and, if nothing answers there,
 * starts the program installed beside the app and waits for it. local_service reduces the origin
 * to a loopback address and port; ensure_local_service tries that address through answers, spawns
 * the child, then polls both port and child until one settles it or time runs out. On Linux the
 * child's end is tied to the thread that forked it, so the call belongs on a thread that lives as
 * long as the app.
 */
#include "desktop/local_service.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "common/url.h"

namespace velmo::desktop {
namespace {

namespace fs = std::filesystem;

constexpr const char* kServiceProgram = "velmo-assistant";

// Runs `argv` as a child that receives SIGTERM when the app ends, however it ends.
Result<pid_t> spawn_tied_to_app(const std::vector<std::string>& argv) {
  // Built before the fork, because allocating in the child of a threaded process can deadlock. The
  // pointers borrow from `argv`.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // Read before the fork, so the child can notice that it was handed to another parent: a death
  // that came before prctl sends no signal.
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) return Result<pid_t>::fail(std::strerror(errno));
  if (pid == 0) {
    // Only async-signal-safe calls from here to exec.
#ifdef __linux__
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
    if (::getppid() != parent) ::_exit(0);  // the app ended before the line above
    const int null = ::open("/dev/null", O_RDONLY);
    if (null >= 0) ::dup2(null, STDIN_FILENO);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  // A failed exec is not seen here; the child exits with 127 and the waitpid in
  // ensure_local_service finds it.
  return Result<pid_t>::ok(pid);
}

}  // namespace

std::optional<LocalService> local_service(std::string_view api_origin) {
  const auto url = parse_url(api_origin);
  if (!url || url->scheme != "http" || url->has_user_info) return std::nullopt;
  LocalService service;
  if (url->host == "localhost" || url->host == "127.0.0.1") {
    // A numeric address is needed because inet_pton does not resolve names.
    service.host = "127.0.0.1";
  } else if (url->host == "::1") {
    service.host = "::1";
  } else {
    return std::nullopt;
  }
  service.port = 80;
  if (!url->port.empty()) {
    const char* end = url->port.data() + url->port.size();
    auto [at, error] = std::from_chars(url->port.data(), end, service.port);
    // from_chars stops at the first character that is no digit, so `at` must have reached the end:
    // "80x" is refused, as are 0 and 65536.
    if (error != std::errc() || at != end || service.port < 1 || service.port > 65535) return std::nullopt;
  }
  return service;
}

bool answers(const LocalService& service) {
  const bool v6 = service.host.find(':') != std::string::npos;
  const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  int connected = -1;
  if (v6) {
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(static_cast<std::uint16_t>(service.port));
    ::inet_pton(AF_INET6, service.host.c_str(), &address.sin6_addr);
    connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  } else {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(service.port));
    ::inet_pton(AF_INET, service.host.c_str(), &address.sin_addr);
    connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  ::close(fd);
  // A completed connection is enough: nothing is sent, so whatever listens on the port counts as
  // answering.
  return connected == 0;
}

Result<ServiceStart> ensure_local_service(const LocalService& service, const fs::path& app_program,
                                          int wait_ms) {
  using R = Result<ServiceStart>;
  if (answers(service)) return R::ok(ServiceStart::already_answering);
  const fs::path program = app_program.parent_path() / kServiceProgram;
  // With an empty app path the program would be a bare file name, looked up in the current
  // directory. Finding no executable is a success with its own value, not a failure.
  if (app_program.empty() || ::access(program.c_str(), X_OK) != 0)
    return R::ok(ServiceStart::none_beside_app);

  const std::string port = std::to_string(service.port);
  std::vector<std::string> argv{program.string(), "--port", port};
  // For ::1 and port 8000 the arguments become --port 8000 --host ::1.
  if (service.host != "127.0.0.1") argv.insert(argv.end(), {"--host", service.host});
  // The app started it, so the app's pairing dialog may restart it with or without --lan.
  argv.emplace_back("--lan-switch");
  const auto child = spawn_tied_to_app(argv);
  // Every failure ends with what to do about it.
  auto failed = [&program](std::string what) {
    what += " Start ";
    what += program.string();
    what += " in a terminal to see why, then start Velmo again.";
    return R::fail(what);
  };
  if (!child) return failed("Velmo could not start its assistant service (" + child.error() + ").");

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  while (!answers(service)) {
    int status = 0;
    // WNOHANG gives 0 while the child runs and its pid once it has ended, so an early exit is
    // reported without waiting for the deadline.
    if (::waitpid(child.value(), &status, WNOHANG) == child.value()) {
      return failed("Velmo's assistant service ended before it answered on port " + port + ".");
    }
    // The child is left running, so it may still answer later.
    if (std::chrono::steady_clock::now() >= deadline) {
      return failed("Velmo's assistant service did not answer on port " + port +
                    " in time; signing in works once it does.");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return R::ok(ServiceStart::started);
}

}  // namespace velmo::desktop
