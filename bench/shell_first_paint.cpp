// Start to first paint and idle memory of two programs, side by side in one run: Velmo and the
// bare WebKitGTK window (shell_bare_window). Measured from outside, the same way for both.
//
//   shell_first_paint --bare PATH --velmo PATH [--runs N] [--idle SECONDS]
//
// Each run forks the program (the clock starts just before the fork), finds its top-level
// window by _NET_WM_PID on the X server, and polls five points of the window (centre and the
// four quarter points) about every half millisecond. First paint is the first poll at which all
// five show the colour the page paints first (#f4f7fb, Velmo's light background, or #020926,
// its dark one; the bare page paints #f4f7fb): before that the window shows GTK's and the web
// view's white. Polling five pixels costs the X server next to nothing, which a full-window
// grab every millisecond would not. For Velmo it then grabs the whole window every 10 ms until
// a pixel differs from the background: first content, the moment its first screen is drawn.
//
// After first paint the program idles for --idle seconds; then the private memory of it and of
// every process descended from it (WebKitWebProcess, WebKitNetworkProcess) is summed from
// /proc/PID/smaps_rollup: Private_Clean + Private_Dirty (memory no other process shares) and
// Pss. Runs alternate bare, Velmo, bare, ... after one discarded warm-up run of each, so both
// meet the same load and a warm page cache. Each program gets its own XDG home under /tmp.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

long long monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

double ms_between(long long from_ns, long long to_ns) { return static_cast<double>(to_ns - from_ns) / 1e6; }

int ignore_x_errors(Display*, XErrorEvent*) { return 0; }  // a window may vanish or not be viewable yet

struct Memory {
  long long private_kb = 0;
  long long pss_kb = 0;
  std::map<std::string, long long> private_by_name;  // process name -> kB
};

struct Run {
  std::optional<double> first_paint_ms;
  std::optional<double> first_content_ms;
  std::optional<double> self_reported_ms;  // the bare window's own after-paint, for comparison
  Memory memory;
};

std::vector<pid_t> descendants_and_self(pid_t root) {
  std::multimap<pid_t, pid_t> children;
  if (DIR* proc = opendir("/proc")) {
    while (dirent* entry = readdir(proc)) {
      const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
      if (pid <= 0) continue;
      std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
      std::string text((std::istreambuf_iterator<char>(stat)), {});
      const auto close = text.rfind(')');  // the name may hold spaces and brackets
      if (close == std::string::npos) continue;
      std::istringstream rest(text.substr(close + 2));
      char state = 0;
      pid_t parent = 0;
      rest >> state >> parent;
      children.emplace(parent, pid);
    }
    closedir(proc);
  }
  std::vector<pid_t> all{root};
  for (size_t i = 0; i < all.size(); ++i) {
    auto [begin, end] = children.equal_range(all[i]);
    for (auto it = begin; it != end; ++it) all.push_back(it->second);
  }
  return all;
}

Memory measure_memory(pid_t root) {
  Memory memory;
  for (pid_t pid : descendants_and_self(root)) {
    const std::string dir = "/proc/" + std::to_string(pid);
    std::string name;
    std::getline(std::ifstream(dir + "/comm"), name);
    std::ifstream rollup(dir + "/smaps_rollup");
    long long private_kb = 0;
    for (std::string line; std::getline(rollup, line);) {
      std::istringstream fields(line);
      std::string key;
      long long kb = 0;
      fields >> key >> kb;
      if (key == "Private_Clean:" || key == "Private_Dirty:") private_kb += kb;
      if (key == "Pss:") memory.pss_kb += kb;
    }
    memory.private_kb += private_kb;
    memory.private_by_name[pid == root ? "UI process" : name] += private_kb;
  }
  return memory;
}

class XScreen {
 public:
  XScreen() : display_(XOpenDisplay(nullptr)) {
    if (display_ == nullptr) {
      std::fprintf(stderr, "shell_first_paint needs an X server: run it through scripts/with-xvfb.sh.\n");
      std::exit(2);
    }
    XSetErrorHandler(ignore_x_errors);
    pid_atom_ = XInternAtom(display_, "_NET_WM_PID", False);
  }
  ~XScreen() { XCloseDisplay(display_); }

  // A viewable top-level window of at least 400 x 300 whose _NET_WM_PID is `pid`.
  std::optional<Window> window_of(pid_t pid) {
    Window root_return = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    std::optional<Window> found;
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root_return, &parent, &children, &count))
      return found;
    for (unsigned i = 0; i < count && !found; ++i) {
      XWindowAttributes attributes{};
      if (!XGetWindowAttributes(display_, children[i], &attributes)) continue;
      if (attributes.map_state != IsViewable || attributes.width < 400 || attributes.height < 300) continue;
      Atom type = 0;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(display_, children[i], pid_atom_, 0, 1, False, XA_CARDINAL, &type, &format,
                             &items, &after, &data) == Success &&
          data != nullptr) {
        if (items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid)
          found = children[i];
        XFree(data);
      }
    }
    if (children) XFree(children);
    return found;
  }

  // The colour at the five sample points, or nothing when the window cannot be read yet.
  std::optional<unsigned long> uniform_colour(Window window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, window, &attributes)) return std::nullopt;
    const int w = attributes.width, h = attributes.height;
    const int points[5][2] = {
        {w / 2, h / 2}, {w / 4, h / 4}, {3 * w / 4, h / 4}, {w / 4, 3 * h / 4}, {3 * w / 4, 3 * h / 4}};
    std::optional<unsigned long> colour;
    for (const auto& point : points) {
      XImage* image = XGetImage(display_, window, point[0], point[1], 1, 1, AllPlanes, ZPixmap);
      if (image == nullptr) return std::nullopt;
      const unsigned long pixel = XGetPixel(image, 0, 0) & 0xffffff;
      XDestroyImage(image);
      if (colour && *colour != pixel) return std::nullopt;
      colour = pixel;
    }
    return colour;
  }

  // Whether any pixel of the window differs from `background`.
  bool has_content(Window window, unsigned long background) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, window, &attributes)) return false;
    XImage* image =
        XGetImage(display_, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    bool found = false;
    for (int y = 0; y < image->height && !found; y += 2) {
      for (int x = 0; x < image->width && !found; x += 2)
        found = (XGetPixel(image, x, y) & 0xffffff) != background;
    }
    XDestroyImage(image);
    return found;
  }

 private:
  Display* display_;
  Atom pid_atom_;
};

bool is_page_colour(unsigned long colour) { return colour == 0xf4f7fb || colour == 0x020926; }

struct Child {
  pid_t pid = -1;
  int out = -1;  // its stdout
};

Child launch(const std::string& path, const fs::path& home, long long since_ns, bool pass_since) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) std::exit(3);
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    dup2(pipe_fds[1], STDOUT_FILENO);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    const std::string since = std::to_string(since_ns);
    if (pass_since) {
      execl(path.c_str(), path.c_str(), "--since", since.c_str(), static_cast<char*>(nullptr));
    } else {
      execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
    }
    _exit(127);
  }
  close(pipe_fds[1]);
  fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK);
  return Child{pid, pipe_fds[0]};
}

void end(const Child& child) {
  const auto family = descendants_and_self(child.pid);
  kill(child.pid, SIGTERM);
  const auto limit = Clock::now() + std::chrono::seconds(3);
  int status = 0;
  while (waitpid(child.pid, &status, WNOHANG) == 0) {
    if (Clock::now() > limit) {
      kill(child.pid, SIGKILL);
      waitpid(child.pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The web processes end with their UI process; any that linger are ended by their own id.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  for (pid_t pid : family) {
    if (pid != child.pid) kill(pid, SIGKILL);
  }
  close(child.out);
}

std::optional<double> read_self_report(int fd) {
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  const auto at = text.find("after-paint ");
  if (at == std::string::npos) return std::nullopt;
  return std::atof(text.c_str() + at + 12);
}

Run run_once(XScreen& screen, const std::string& path, const fs::path& home, bool bare, int idle_s) {
  Run run;
  const long long start = monotonic_ns();
  const Child child = launch(path, home, start, bare);
  const auto limit = Clock::now() + std::chrono::seconds(30);
  std::optional<Window> window;
  unsigned long background = 0;
  while (Clock::now() < limit) {
    if (!window) window = screen.window_of(child.pid);
    if (window) {
      const auto colour = screen.uniform_colour(*window);
      if (colour && is_page_colour(*colour)) {
        run.first_paint_ms = ms_between(start, monotonic_ns());
        background = *colour;
        break;
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  if (!run.first_paint_ms) {
    std::fprintf(stderr, "%s showed no first paint within 30 s.\n", path.c_str());
    end(child);
    return run;
  }
  const long long painted = monotonic_ns();
  if (!bare) {
    const auto content_limit = Clock::now() + std::chrono::seconds(std::max(idle_s, 20));
    while (Clock::now() < content_limit) {
      if (screen.has_content(*window, background)) {
        run.first_content_ms = ms_between(start, monotonic_ns());
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  const long long idle_until = painted + static_cast<long long>(idle_s) * 1000000000LL;
  while (monotonic_ns() < idle_until) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  run.memory = measure_memory(child.pid);
  if (bare) run.self_reported_ms = read_self_report(child.out);
  end(child);
  return run;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Series {
  std::vector<double> paint, content, self, private_mb, pss_mb;
  std::map<std::string, std::vector<double>> by_name;
  void add(const Run& run) {
    if (run.first_paint_ms) paint.push_back(*run.first_paint_ms);
    if (run.first_content_ms) content.push_back(*run.first_content_ms);
    if (run.self_reported_ms) self.push_back(*run.self_reported_ms);
    if (run.first_paint_ms) {
      private_mb.push_back(static_cast<double>(run.memory.private_kb) / 1024.0);
      pss_mb.push_back(static_cast<double>(run.memory.pss_kb) / 1024.0);
      for (const auto& [name, kb] : run.memory.private_by_name)
        by_name[name].push_back(static_cast<double>(kb) / 1024.0);
    }
  }
};

std::string figure(const std::vector<double>& values, const char* unit, int decimals = 0) {
  if (values.empty()) return "-";
  char text[64];
  std::snprintf(text, sizeof text, "%.*f %s", decimals, median(values), unit);
  return text;
}

std::string ratio(const std::vector<double>& velmo, const std::vector<double>& bare) {
  if (velmo.empty() || bare.empty() || median(bare) <= 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2fx", median(velmo) / median(bare));
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  std::string bare_path, velmo_path;
  int runs = 7, idle_s = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    if (key == "--bare")
      bare_path = argv[i + 1];
    else if (key == "--velmo")
      velmo_path = argv[i + 1];
    else if (key == "--runs")
      runs = std::max(1, std::atoi(argv[i + 1]));
    else if (key == "--idle")
      idle_s = std::max(1, std::atoi(argv[i + 1]));
  }
  if (bare_path.empty() || velmo_path.empty()) {
    std::fprintf(stderr, "Usage: shell_first_paint --bare PATH --velmo PATH [--runs N] [--idle SECONDS]\n");
    return 64;
  }
  XScreen screen;
  const fs::path homes = fs::temp_directory_path() / ("velmo-first-paint-" + std::to_string(getpid()));
  const fs::path bare_home = homes / "bare", velmo_home = homes / "velmo";
  for (const auto& home : {bare_home, velmo_home}) {
    for (const char* sub : {"data", "cache", "config"}) fs::create_directories(home / sub);
  }

  run_once(screen, bare_path, bare_home, true, 1);  // warm-up: page cache, font cache, site data
  run_once(screen, velmo_path, velmo_home, false, 1);
  Series bare, velmo;
  for (int i = 0; i < runs; ++i) {
    const Run b = run_once(screen, bare_path, bare_home, true, idle_s);
    const Run v = run_once(screen, velmo_path, velmo_home, false, idle_s);
    std::fprintf(
        stderr,
        "run %d: bare paint %.1f ms (own %.1f), %lld kB | velmo paint %.1f ms, content %.1f ms, %lld kB\n",
        i + 1, b.first_paint_ms.value_or(-1), b.self_reported_ms.value_or(-1), b.memory.private_kb,
        v.first_paint_ms.value_or(-1), v.first_content_ms.value_or(-1), v.memory.private_kb);
    bare.add(b);
    velmo.add(v);
  }
  fs::remove_all(homes);

  std::printf(
      "Start to first paint and idle memory, medians of %d runs each (idle %d s after first paint):\n\n",
      runs, idle_s);
  std::printf("| Figure | Bare WebKitGTK window | Velmo | Velmo / bare |\n|---|---|---|---|\n");
  std::printf("| start to first paint (seen on the X server) | %s | %s | %s |\n",
              figure(bare.paint, "ms").c_str(), figure(velmo.paint, "ms").c_str(),
              ratio(velmo.paint, bare.paint).c_str());
  std::printf("| start to first paint (bare window's own after-paint) | %s | | |\n",
              figure(bare.self, "ms").c_str());
  std::printf("| start to first content (first screen drawn) | | %s | |\n",
              figure(velmo.content, "ms").c_str());
  std::printf("| private memory, all processes (Private_Clean + Private_Dirty) | %s | %s | %s |\n",
              figure(bare.private_mb, "MB", 1).c_str(), figure(velmo.private_mb, "MB", 1).c_str(),
              ratio(velmo.private_mb, bare.private_mb).c_str());
  std::printf("| Pss, all processes | %s | %s | %s |\n", figure(bare.pss_mb, "MB", 1).c_str(),
              figure(velmo.pss_mb, "MB", 1).c_str(), ratio(velmo.pss_mb, bare.pss_mb).c_str());
  std::set<std::string> names;
  for (const auto& [name, values] : bare.by_name) names.insert(name);
  for (const auto& [name, values] : velmo.by_name) names.insert(name);
  for (const auto& name : names) {
    std::printf("| private memory: %s | %s | %s | %s |\n", name.c_str(),
                figure(bare.by_name[name], "MB", 1).c_str(), figure(velmo.by_name[name], "MB", 1).c_str(),
                ratio(velmo.by_name[name], bare.by_name[name]).c_str());
  }
  return bare.paint.empty() || velmo.paint.empty() ? 1 : 0;
}
