// The bridge between Velmo's pages and its native side, with the real GtkShell, WebKitGTK and an
// X server (run it through scripts/with-xvfb.sh):
//
//   shell_bridge_bench [--calls N] [--events N]
//
// Command round trip: the page awaits window.velmoShell.invoke N times in a row and times each
// call with performance.now(), from the call to its resolved promise; once for is_hidden (answered
// on the main thread) and once for is_panel_open (a task on the worker pool, the path of every
// other command).
//
// Broadcast: the main window and the answer panel both listen to an event; a 22 kB payload is
// emitted N times, 20 ms apart, once from the main thread and once from another thread (as audio
// and transcripts are). The time of one broadcast runs from just before emit_json to the later of
// the two pages' handlers, each stamped with performance.timeOrigin + performance.now() against
// the system clock read before the emit. As a check that needs no page clock, each handler also
// calls a bench command that notes its arrival natively: emit to both arrivals is the broadcast
// plus one trip from page to native, an upper bound.
#include <gtk/gtk.h>
#include <time.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell/capture_hidden.h"
#include "shell/gio_opener.h"
#include "shell/gtk_shell.h"
#include "shell/main_window.h"
#include "shell/panel.h"
#include "shell/test_front_end.h"

namespace velmo::shell {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Iterates the real main loop, blocking between events as the app's loop does; a 1 ms timer
// keeps the deadline honest when nothing arrives.
bool run_until(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  const auto end = Clock::now() + limit;
  const guint tick = g_timeout_add(
      1, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool ok = true;
  while (!done()) {
    if (Clock::now() > end) {
      ok = false;
      break;
    }
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(tick);
  return ok;
}

void run_for(std::chrono::milliseconds span) {
  const auto end = Clock::now() + span;
  run_until([&] { return Clock::now() >= end; });
}

struct JsAnswer {
  bool done = false;
  std::string text;
};

void on_js_done(GObject* view, GAsyncResult* result, gpointer data) {
  auto* answer = static_cast<JsAnswer*>(data);
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value) {
    gchar* json = jsc_value_is_undefined(value) ? g_strdup("null") : jsc_value_to_json(value, 0);
    answer->text = json ? json : "null";
    g_free(json);
    g_object_unref(value);
  } else {
    answer->text = std::string("error: ") + (error ? error->message : "");
    if (error) g_error_free(error);
  }
  answer->done = true;
}

std::string run_js(WebKitWebView* view, const std::string& body, const char* world = nullptr) {
  JsAnswer answer;
  webkit_web_view_call_async_javascript_function(view, body.c_str(), -1, nullptr, world, nullptr, nullptr,
                                                 on_js_done, &answer);
  if (!run_until([&] { return answer.done; })) {
    std::fprintf(stderr, "The page did not answer: %s\n", body.c_str());
    std::exit(1);
  }
  return answer.text;
}

std::vector<double> numbers(const std::string& json_array) {
  const auto parsed = nlohmann::json::parse(json_array, nullptr, false);
  std::vector<double> values;
  if (parsed.is_array()) {
    for (const auto& v : parsed) values.push_back(v.is_number() ? v.get<double>() : -1);
  }
  return values;
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t at = std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())));
  return values[at];
}

void print_row(const char* what, const std::vector<double>& ms) {
  std::printf("| %s | %.3f ms | %.3f ms | %.3f ms | %zu |\n", what, percentile(ms, 0.5), percentile(ms, 0.9),
              percentile(ms, 0.99), ms.size());
}

double wall_ms() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// About 22 kB of JSON, shaped like an answer the panel shows.
std::string answer_payload(int n, size_t text_size = 21800) {
  std::string prose;
  const std::string sentence =
      "In my last role I led the move of our billing service to an event-driven design, which cut "
      "invoice latency from hours to seconds and let the team ship weekly. ";
  while (prose.size() < text_size) prose += sentence;
  prose.resize(text_size);
  return nlohmann::json{
      {"n", n}, {"sessionId", "bench-session"}, {"questionId", "q-" + std::to_string(n)}, {"text", prose}}
      .dump();
}

const char* kListenJs = R"(
window.stamps = []; window.lengths = [];
window.velmoShell.listen('bench-answer', (p) => {
  window.stamps.push(performance.timeOrigin + performance.now());
  window.lengths.push(p.text.length);
  window.velmoShell.invoke('bench_seen', {page: PAGE, n: p.n});
});
return true;)";

}  // namespace

int bench_main(int calls, int events) {
  GtkApplication* app = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
  if (!g_application_register(G_APPLICATION(app), nullptr, nullptr)) return 1;
  g_application_hold(G_APPLICATION(app));

  const fs::path home = fs::path(g_getenv("XDG_DATA_HOME")).parent_path();
  GioOpener opener;
  GtkShellOptions options;
  options.front_end = &testing::make_test_front_end(
      {{"index.html", "<!doctype html><html><head><title>bench</title></head><body>bench</body></html>"}});
  options.policy_origins =
      PolicyOrigins{"http://localhost:8765", "https://www.korvane.example", "https://korvane.example", ""};
  options.link_settings = LinkPolicySettings{"korvane.example", kEmbeddedScheme, {"localhost"}, ""};
  options.opener = &opener;
  options.data_dir = (home / "data" / "velmo").string();
  options.cache_dir = (home / "cache" / "velmo").string();
  GtkShell shell(app, options);
  init_capture_hidden(shell);

  // bench_seen notes when a page's handler reached native code: key "main:n" or "panel:n".
  std::mutex seen_mutex;
  std::map<std::string, Clock::time_point> seen;
  CommandTable table = CommandTable::with_placeholders();
  register_capture_hidden_commands(table, shell);
  register_panel_commands(table, shell, shell);
  table.add("bench_seen", CommandThread::main, [&](const nlohmann::json& args) -> Result<nlohmann::json> {
    const auto now = Clock::now();
    std::lock_guard lock(seen_mutex);
    seen[args.value("page", "") + ":" + std::to_string(args.value("n", -1))] = now;
    return Result<nlohmann::json>::ok(nullptr);
  });
  WorkerPool pool(std::max(4u, std::thread::hardware_concurrency()));
  WorkerPool blocking_pool(2, WorkerPool::Growth::on_demand);
  Dispatcher dispatcher(std::move(table), pool, blocking_pool);
  shell.set_dispatcher(&dispatcher);

  if (!open_main(shell)) return 1;
  WebKitWebView* main_view = shell.web_view("main");
  const auto bridge_ready = [](WebKitWebView* view) {
    return run_until([&] {
      return run_js(view, "return document.readyState + typeof window.velmoShell;") == "\"completeobject\"";
    });
  };
  if (!bridge_ready(main_view)) return 1;

  std::printf("## Bridge (in-process GtkShell, test front end)\n\n");
  const std::string resolution = run_js(main_view, R"(
    let smallest = Infinity, last = performance.now();
    for (let i = 0; i < 200000; i++) { const t = performance.now(); if (t > last) { smallest = Math.min(smallest, t - last); last = t; } }
    return smallest;)");
  std::printf("performance.now() step in the page: %s ms\n\n", resolution.c_str());

  // performance.now() steps in whole milliseconds in WebKitGTK, so calls are timed in batches of
  // 50 in a row: the figure per call is a batch's time over 50, the median over the batches.
  std::printf(
      "| Command round trip, invoke to resolved promise (per call, batches of 50) | median | p90 | p99 | "
      "batches |\n"
      "|---|---|---|---|---|\n");
  for (const char* command : {"is_hidden", "is_panel_open"}) {
    const std::string script = "const batches = " + std::to_string(std::max(1, calls / 50)) +
                               ", times = [];"
                               "for (let i = 0; i < 200; i++) await window.velmoShell.invoke('" +
                               command +
                               "');"
                               "for (let b = 0; b < batches; b++) { const t = performance.now();"
                               " for (let i = 0; i < 50; i++) await window.velmoShell.invoke('" +
                               command +
                               "');"
                               " times.push((performance.now() - t) / 50); }"
                               "return times;";
    const auto times = numbers(run_js(main_view, script));
    const std::string label = std::string("`") + command + "` (" +
                              (std::string(command) == "is_hidden" ? "main thread" : "worker pool") + ")";
    print_row(label.c_str(), times);
  }
  {
    // The same call posted straight from the bridge's own script world: WebKit's message
    // round trip and the dispatcher alone, without the page-side bridge's two DOM events.
    const std::string script =
        "const post = () => window.webkit.messageHandlers.velmo.postMessage("
        "JSON.stringify({id: 1, kind: 'invoke', command: 'is_hidden', args: {}}));"
        "const batches = " +
        std::to_string(std::max(1, calls / 50)) +
        ", times = [];"
        "for (let i = 0; i < 200; i++) await post();"
        "for (let b = 0; b < batches; b++) { const t = performance.now();"
        " for (let i = 0; i < 50; i++) await post(); times.push((performance.now() - t) / 50); }"
        "return times;";
    print_row("for comparison, `is_hidden` posted straight to WebKit's message handler",
              numbers(run_js(main_view, script, "velmo-bridge")));
  }

  if (run_js(main_view, "return await window.velmoShell.invoke('open_panel', {sessionId: 'bench'});") !=
      "null")
    return 1;
  WebKitWebView* panel_view = nullptr;
  run_until([&] { return (panel_view = shell.web_view("panel")) != nullptr; });
  if (panel_view == nullptr || !bridge_ready(panel_view)) return 1;
  for (auto [view, page] : {std::pair{main_view, "'main'"}, std::pair{panel_view, "'panel'"}}) {
    std::string js = kListenJs;
    js.replace(js.find("PAGE"), 4, page);
    run_js(view, js);
  }

  const std::string sample = answer_payload(0);
  std::printf(
      "\n| Broadcast of a %zu-byte event to main + panel | median | p90 | p99 | events "
      "|\n|---|---|---|---|---|\n",
      sample.size());
  int next = 0;
  struct Case {
    bool from_main;
    size_t text;
    const char* label;
  };
  for (const Case& c :
       {Case{true, 21800, "emit on the main thread"}, Case{false, 21800, "emit on another thread"},
        Case{true, 20, "for comparison, a 100-byte event from the main thread"}}) {
    const bool from_main = c.from_main;
    std::vector<double> wall_starts;
    std::vector<Clock::time_point> starts;
    const int first = next;
    for (int i = 0; i < events + 10; ++i, ++next) {
      std::string payload = answer_payload(next, c.text);
      if (from_main) {
        wall_starts.push_back(wall_ms());
        starts.push_back(Clock::now());
        shell.emit_json("bench-answer", std::move(payload));
      } else {
        std::thread([&] {
          wall_starts.push_back(wall_ms());
          starts.push_back(Clock::now());
          shell.emit_json("bench-answer", std::move(payload));
        }).join();
      }
      run_for(std::chrono::milliseconds(20));
    }
    run_for(std::chrono::milliseconds(200));
    const auto main_stamps = numbers(run_js(main_view, "return window.stamps;"));
    const auto panel_stamps = numbers(run_js(panel_view, "return window.stamps;"));
    const auto main_lengths = numbers(run_js(main_view, "return window.lengths;"));
    std::vector<double> broadcast, upper;
    for (int i = 10; i < events + 10; ++i) {  // the first ten warm up
      const size_t at = static_cast<size_t>(first) + static_cast<size_t>(i);
      if (at >= main_stamps.size() || at >= panel_stamps.size() ||
          main_lengths[at] < static_cast<double>(c.text)) {
        std::fprintf(stderr, "Event %zu did not reach both pages.\n", at);
        return 1;
      }
      broadcast.push_back(std::max(main_stamps[at], panel_stamps[at]) - wall_starts[static_cast<size_t>(i)]);
      std::lock_guard lock(seen_mutex);
      const auto m = seen.find("main:" + std::to_string(at));
      const auto p = seen.find("panel:" + std::to_string(at));
      if (m != seen.end() && p != seen.end()) {
        upper.push_back(std::chrono::duration<double, std::milli>(std::max(m->second, p->second) -
                                                                  starts[static_cast<size_t>(i)])
                            .count());
      }
    }
    print_row((std::string(c.label) + ", to both handlers run (page clocks, 1 ms steps)").c_str(), broadcast);
    print_row((std::string(c.label) + ", to both handlers' calls back natively (upper bound)").c_str(),
              upper);
  }
  return 0;
}

}  // namespace velmo::shell

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  int calls = 2000, events = 200;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "--calls") calls = std::max(10, std::atoi(argv[i + 1]));
    if (std::string(argv[i]) == "--events") events = std::max(10, std::atoi(argv[i + 1]));
  }
  const fs::path home = fs::temp_directory_path() / ("velmo-bridge-bench-" + std::to_string(getpid()));
  for (const char* sub : {"data", "config", "cache"}) fs::create_directories(home / sub);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "shell_bridge_bench needs an X server: run it through scripts/with-xvfb.sh.\n");
    return 2;
  }
  const int status = velmo::shell::bench_main(calls, events);
  std::fflush(stdout);
  fs::remove_all(home);
  std::quick_exit(status);  // the shell's worker threads end with the process
}
