// The console, the floating panel and the phone view each poll their session every 2 s: how fast
// is one fetch of a session with 200 lines and 50 answers, and how many does one core serve?
// The server runs in this process pinned to CPU 0; clients run on the other CPUs over loopback.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sched.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "assistant/accounts.h"
#include "assistant/http_server.h"
#include "assistant/sessions.h"
#include "assistant/tokens.h"

namespace va = velmo::assistant;

namespace {

struct Service {
  std::string dir;
  std::unique_ptr<va::Store> store;
  std::unique_ptr<va::AssistantServer> server;
  std::thread thread;
  int port = 0;
  std::string token;
  std::string path;
};

void pin_to(int first_cpu, int last_cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int cpu = first_cpu; cpu <= last_cpu; ++cpu) CPU_SET(cpu, &set);
  sched_setaffinity(0, sizeof set, &set);
}

Service& service() {
  static Service* s = [] {
    auto* s = new Service;
    char pattern[] = "/tmp/velmo-assistant-bench-XXXXXX";
    s->dir = mkdtemp(pattern);
    (void)va::init_crypto();
    s->store = std::move(va::Store::open(s->dir + "/velmo-assistant.sqlite3")).value();
    auto user = va::add_user(*s->store, "bench@example.com", "bench password").value();
    std::int64_t session_id = s->store->with([&](va::Db& db) {
      va::Session session;
      session.user_id = user.id;
      session.title = "Senior Engineer · Brightwater";
      session.mode = "non-coding";
      session.language = "en";
      session.client = "desktop";
      session.created_at = va::now_ms();
      std::int64_t id = va::insert_session(db, session);
      db.transaction([&] {
        for (int i = 0; i < 200; ++i) {
          auto line =
              va::insert_line(db, id, i % 2 ? "user" : "interviewer",
                              "Can you tell me about a time you improved the reliability of a service, "
                              "line " +
                                  std::to_string(i) + "?",
                              i % 2 == 0);
          if (i % 4 == 0) {
            va::insert_answer(db, id, line.id, line.message,
                              std::string("At Brightwater I led the rewrite of the tracking service. ") +
                                  std::string(400, 'x'));
          }
        }
      });
      s->token = va::issue_tokens(db, user.id, 3600 * 1000).access_token;
      return id;
    });
    s->path = "/api/v1/velmo/console/sessions/" + std::to_string(session_id);
    // The server and its worker threads inherit this thread's CPU; then the clients move away.
    if (!std::getenv("VELMO_BENCH_NO_PIN")) pin_to(0, 0);
    va::ServiceConfig config;
    config.data_dir = s->dir;
    config.access_lifetime_ms = 3600 * 1000;
    s->server = std::make_unique<va::AssistantServer>(*s->store, config);
    s->port = s->server->bind("127.0.0.1", 0).value();
    s->thread = std::thread([s] { s->server->run(); });
    pin_to(1, static_cast<int>(std::thread::hardware_concurrency()) - 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return s;
  }();
  return *s;
}

void fetch(benchmark::State& state) {
  Service& s = service();
  httplib::Client client("127.0.0.1", s.port);
  client.set_keep_alive(true);
  // As a browser asks: the reply must not be compressed on loopback.
  httplib::Headers headers{{"Authorization", "Bearer " + s.token}, {"Accept-Encoding", "gzip, deflate, br"}};
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto res = client.Get(s.path, headers);
    if (!res || res->status != 200) {
      state.SkipWithError("fetch failed");
      break;
    }
    bytes = res->body.size();
  }
  state.counters["reply_bytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

// One client, one request at a time: the time of one poll.
BENCHMARK(fetch)
    ->Name("session_fetch_200_lines_50_answers/latency")
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
// Four clients at once against the one-CPU server: items_per_second is requests served a second.
BENCHMARK(fetch)
    ->Name("session_fetch_200_lines_50_answers/one_core")
    ->UseRealTime()
    ->Threads(4)
    ->MinTime(3.0);

BENCHMARK_MAIN();
