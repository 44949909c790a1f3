// velmo-assistant: Velmo's assistant service on loopback.
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <thread>

#include "assistant/accounts.h"
#include "assistant/cvs.h"
#include "assistant/http_server.h"
#include "assistant/lan_address.h"
#include "assistant/options.h"
#include "assistant/reports.h"
#include "assistant/speech/speech_model.h"
#include "assistant/text_extract.h"
#include "common/program_path.h"

namespace va = velmo::assistant;

namespace {

const char* read_environment(const char* name) { return std::getenv(name); }

// The thread that waits for SIGINT and SIGTERM. Threads that a library starts before main()
// (OpenBLAS starts its workers when it is loaded) do not block those signals, and one of them may
// be the thread the kernel hands the signal to: the handler passes it on to the waiting thread.
pthread_t stop_waiter;
std::atomic<bool> stop_waiter_set = false;
extern "C" void pass_stop_signal_on(int signal) {
  if (stop_waiter_set.load()) pthread_kill(stop_waiter, signal);
}

int fail(const std::string& message) {
  std::cerr << "velmo-assistant: " << message << "\n";
  return 1;
}

int add_user(va::Store& store, const va::Options& options) {
  std::string password;
  // Typed at a terminal, the password is not shown; piped in, it is read as it comes.
  termios saved{};
  bool terminal = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (terminal) {
    std::cerr << "Password for " << options.email << ": " << std::flush;
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  std::getline(std::cin, password);
  if (terminal) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::cerr << "\n";
  }
  if (!password.empty() && password.back() == '\r') password.pop_back();
  auto user = va::add_user(store, options.email, password);
  if (!user) return fail(user.error());
  std::cout << "velmo-assistant: added the account " << user.value().email << "\n";
  return 0;
}

int import_cv(va::Store& store, const va::Options& options) {
  std::ifstream in(options.cv_file, std::ios::binary);
  if (!in) return fail("Could not open " + options.cv_file + ". Check the file name.");
  std::ostringstream bytes;
  bytes << in.rdbuf();
  std::filesystem::path path(options.cv_file);
  auto text = va::extract_text(path.filename().string(), bytes.str());
  if (!text) return fail(text.error());
  std::string email = options.email.empty() ? std::string(va::kDemoEmail) : options.email;
  bool imported = store.with([&](va::Db& db) {
    auto user = va::find_user_by_email(db, email);
    if (!user) return false;
    db.transaction([&] { va::add_cv(db, user->id, path.stem().string(), text.value(), std::nullopt); });
    return true;
  });
  if (!imported) return fail("There is no account " + email + ". Add it first with --add-user.");
  std::cout << "velmo-assistant: imported " << path.filename().string() << " as the primary CV of " << email
            << "\n";
  return 0;
}

// Where the app started the service, the app may turn --lan on or off: the service checks that
// it can listen on the network, stops, and main() starts it again with the other setting.
std::function<velmo::Status(bool)> lan_switch(const va::Options& options, va::AssistantServer*& running,
                                              int& port, std::optional<bool>& restart_lan) {
  if (!options.lan_switch) return nullptr;
  return [&options, &running, &port, &restart_lan](bool lan) -> velmo::Status {
    if (lan) {
      auto address = options.lan_address.empty() ? va::find_lan_address()
                                                 : velmo::Result<std::string>::ok(options.lan_address);
      if (!address) return velmo::Status::fail(address.error());
      if (auto free = va::can_listen_on(address.value(), port); !free) return free;
    }
    restart_lan = lan;
    if (running) running->stop();
    return velmo::ok_status();
  };
}

// The speech model comes from the Hugging Face hub (or HF_ENDPOINT) once, into the models folder.
void set_up_models(const va::Options& options) {
  va::use_model_downloads(
      std::make_shared<va::ModelDownloads>(options.models_dir, va::hub_endpoint_from_environment()));
}

int download_models(const va::Options& options) {
  set_up_models(options);
  const auto& spec = va::speech_model_spec();
  auto downloads = va::model_downloads();
  downloads->start(spec);
  int shown = -1;
  for (;;) {
    auto progress = va::wait_for(*downloads, spec, std::chrono::milliseconds(500));
    if (progress.state == va::ModelState::Failed) return fail(progress.error);
    if (progress.state == va::ModelState::Ready) break;
    if (progress.percent() != shown && progress.state == va::ModelState::Downloading) {
      shown = progress.percent();
      std::cout << "velmo-assistant: " << downloads->sentence(spec) << std::endl;
    }
  }
  std::cout << "velmo-assistant: the speech model " << spec.repo << " is in "
            << downloads->file_path(spec, "").string() << std::endl;
  return 0;
}

int serve(va::Store& store, const va::Options& options, const va::DemoAccount& demo,
          std::optional<bool>& restart_lan) {
  // SIGINT and SIGTERM are taken by one thread that stops the server; the others never see them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  va::ServiceConfig config;
  config.data_dir = options.data_dir;
  config.web_root = options.web_root.empty() ? va::default_web_root(velmo::program_path()) : options.web_root;
  config.guide_media =
      options.guide_media.empty() ? va::default_guide_media(velmo::program_path()) : options.guide_media;
  config.access_lifetime_ms = static_cast<std::int64_t>(options.access_minutes) * 60 * 1000;
  config.extra_origins = options.allowed_origins;
  config.language_model = {options.llm_url, options.llm_model, options.llm_seconds * 1000};
  va::AssistantServer* running = nullptr;
  int bound_port = 0;
  config.restart_with_lan = lan_switch(options, running, bound_port, restart_lan);
  set_up_models(options);
  // At the first start the model is fetched now, not at the first utterance of an interview.
  va::speech_model_status();
  va::AssistantServer server(store, config);
  auto port = server.bind(options.host, options.port);
  if (!port) return fail(port.error());
  running = &server;
  bound_port = port.value();
  std::string lan_line;
  if (options.lan) {
    auto address = options.lan_address.empty() ? va::find_lan_address()
                                               : velmo::Result<std::string>::ok(options.lan_address);
    if (auto listening = server.bind_lan(address); !listening) {
      std::cerr << "velmo-assistant: " << listening.error() << " It listens on this computer only.\n";
    } else {
      lan_line = "velmo-assistant: also listening on http://" + address.value() + ":" +
                 std::to_string(port.value()) +
                 " (--lan): every device on your network can open the web app and its sign-in page, over "
                 "unencrypted HTTP.\n";
    }
  }

  if (!demo.created && std::filesystem::exists(demo.password_file)) {
    std::cout << "velmo-assistant: demo account " << demo.email << ", password in " << demo.password_file
              << "\n";
  }
  std::string shown_host = options.host == "127.0.0.1" ? "localhost" : options.host;
  std::cout << "velmo-assistant: listening on http://" << shown_host << ":" << port.value() << " (data in "
            << options.data_dir << ")" << std::endl;
  std::cout << lan_line << std::flush;

  std::atomic<bool> served = false;
  std::atomic<bool> signalled = false;
  std::thread stopper([&] {
    int received = 0;
    sigwait(&stop_signals, &received);
    if (!served) signalled = true;
    server.stop();
  });
  stop_waiter = stopper.native_handle();
  stop_waiter_set = true;
  struct sigaction pass_on {};
  pass_on.sa_handler = pass_stop_signal_on;
  sigemptyset(&pass_on.sa_mask);
  sigaction(SIGINT, &pass_on, nullptr);
  sigaction(SIGTERM, &pass_on, nullptr);
  server.run();
  served = true;
  // The server also ends when its socket fails; wake the stopper so it can be joined.
  // The stopper waits for SIGTERM in sigwait(), so this signal is what it waits for, not a kill.
  pthread_kill(stopper.native_handle(), SIGTERM);  // NOLINT(bugprone-bad-signal-to-kill-thread)
  stopper.join();
  stop_waiter_set = false;
  // Whoever sent a signal wants the service to end: a restart under way is called off.
  if (signalled) restart_lan.reset();
  return 0;
}

int run(int argc, char** argv, std::optional<bool>& restart_lan) {
  auto options = va::parse_options(std::vector<std::string>(argv + 1, argv + argc), read_environment);
  if (!options) return fail(options.error());
  if (options.value().action == va::Action::Help) {
    std::cout << va::usage();
    return 0;
  }
  if (options.value().action == va::Action::Version) {
    std::cout << va::version_line() << "\n";
    return 0;
  }
  if (options.value().action == va::Action::ReadPdf)
    return va::read_pdf_for_helper(options.value().pdf_file, std::cout);
  if (options.value().action == va::Action::DownloadModels) return download_models(options.value());
  // Uploaded and imported PDFs are read by this same program in a helper process of its own.
  std::error_code no_link;
  if (auto self = std::filesystem::read_symlink("/proc/self/exe", no_link); !no_link)
    va::read_pdfs_with(self);
  if (auto ok = va::init_crypto(); !ok) return fail(ok.error());
  if (auto ok = va::make_data_dir(options.value().data_dir); !ok) return fail(ok.error());
  auto store = va::Store::open(options.value().data_dir + "/velmo-assistant.sqlite3");
  if (!store) return fail(store.error());
  auto demo = va::ensure_demo_account(*store.value(), options.value().data_dir);
  if (!demo) return fail(demo.error());
  if (demo.value().created) {
    std::cout << "velmo-assistant: created the demo account " << demo.value().email << "; its password is in "
              << demo.value().password_file << "\n";
  }

  switch (options.value().action) {
    case va::Action::AddUser:
      return add_user(*store.value(), options.value());
    case va::Action::ImportCv:
      return import_cv(*store.value(), options.value());
    case va::Action::ListReports:
      store.value()->with([&](va::Db& db) { va::print_reports(db, options.value().data_dir, std::cout); });
      return 0;
    default:
      return serve(*store.value(), options.value(), demo.value(), restart_lan);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Request bodies of up to 12 MB are buffered while they are counted, on any of up to 256
  // connection threads. glibc would serve such buffers from per-thread arenas once a few had
  // been freed, and keep every arena's high-water mark: under a stream of oversized bodies the
  // service grew past 800 MB. Large buffers are mapped and unmapped on their own instead, and
  // the threads share a few arenas.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  mallopt(M_ARENA_MAX, 4);
  std::optional<bool> restart_lan;
  int code = run(argc, argv, restart_lan);
  if (!restart_lan) return code;
  // Everything of the first run (sockets, the database) is closed by now: the same process
  // starts again, so whoever started it (and waits for it, or stops it) keeps the same one.
  auto args = va::with_lan(std::vector<std::string>(argv + 1, argv + argc), *restart_lan);
  std::vector<char*> exec_args{argv[0]};
  for (auto& arg : args) exec_args.push_back(arg.data());
  exec_args.push_back(nullptr);
  std::cout << "velmo-assistant: restarting " << (*restart_lan ? "with" : "without") << " --lan" << std::endl;
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_UNBLOCK, &all, nullptr);
  ::execv("/proc/self/exe", exec_args.data());
  return fail(std::string("Could not restart (") + std::strerror(errno) + "). Start Velmo again.");
}
