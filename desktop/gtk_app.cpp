#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "common/program_path.h"
#include "common/version.h"
#include "desktop/app.h"
#include "desktop/app_settings.h"
#include "desktop/local_service.h"
#include "desktop/subsystems.h"
#include "shell/capture_hidden.h"
#include "shell/gdk_backend.h"
#include "shell/gio_opener.h"
#include "shell/gtk_shell.h"
#if VELMO_HAVE_AUDIO
#include "audio/audio_state.h"
#include "audio/platform_host.h"
#endif
#if VELMO_HAVE_CAPTURE
#include "capture/capture_host.h"
#endif

namespace velmo::desktop {

using shell::CommandTable;
using shell::Dispatcher;
using shell::embedded_front_end;
using shell::GioOpener;
using shell::GtkShell;
using shell::GtkShellOptions;
using shell::init_capture_hidden;
using shell::WorkerPool;
namespace {

struct App {
  GioOpener opener;
  bool automation = false;
  std::unique_ptr<GtkShell> shell;
  std::unique_ptr<Subsystems> parts;
  std::unique_ptr<WorkerPool> pool;
  std::unique_ptr<WorkerPool> blocking_pool;
  std::unique_ptr<Dispatcher> dispatcher;
  std::string failure;
};

std::string user_dir(const char* base) { return std::string(base) + "/velmo"; }

void on_activate(GtkApplication* gtk_app, gpointer data) {
  auto* app = static_cast<App*>(data);
  if (app->shell) {
    // Velmo was started again: this one's main window comes forward, and the new start ends.
    if (!app->shell->automated()) {
      if (const Status shown = present_main_window(*app->parts); !shown) {
        std::fprintf(stderr, "Velmo could not show its window again: %s\n", shown.error().c_str());
      }
    }
    return;
  }

  GtkShellOptions options;
  options.front_end = &embedded_front_end();
  options.policy_origins = policy_origins();
  options.link_settings = link_settings();
  options.opener = &app->opener;
  options.data_dir = user_dir(g_get_user_data_dir());
  options.cache_dir = user_dir(g_get_user_cache_dir());
  options.dev_server = app_origins().dev_server;
  options.automation = app->automation;
  app->shell = std::make_unique<GtkShell>(gtk_app, std::move(options));
  GtkShell& shell = *app->shell;

  init_capture_hidden(shell);
  // One registry and one host each for the whole process, deliberately never destroyed: capture
  // threads are detached and may still be releasing their streams while the process exits.
  app->parts = std::make_unique<Subsystems>(Subsystems{.windows = shell, .events = shell});
#if VELMO_HAVE_AUDIO
  app->parts->audio_state = new audio::AudioState();
  app->parts->audio_host = audio::make_platform_audio_host().release();
#endif
#if VELMO_HAVE_CAPTURE
  const auto session =
      capture::detect_display_session(capture::session_signals_from_environment(shell::gdk_backend_name()));
  app->parts->capture_host = capture::make_platform_capture_host(session).release();
#endif
  CommandTable table = register_commands(*app->parts);
  app->pool = std::make_unique<WorkerPool>(std::max(4u, std::thread::hardware_concurrency()));
  app->blocking_pool = std::make_unique<WorkerPool>(2, WorkerPool::Growth::on_demand);
  app->dispatcher = std::make_unique<Dispatcher>(std::move(table), *app->pool, *app->blocking_pool);
  shell.set_dispatcher(app->dispatcher.get());

  if (shell.automated()) {
    shell.set_automation_main_window([parts = app->parts.get()] { return main_window(*parts); });
    // Alive until the automation session asks for the main window, which then holds it.
    g_application_hold(G_APPLICATION(gtk_app));
    return;
  }
  const Status opened = open_main_window(*app->parts);
  if (!opened) {
    app->failure = opened.error();
    g_application_quit(G_APPLICATION(gtk_app));
  }
}

}  // namespace

int run(int argc, char** argv) {
  // The program takes no command line. The one exception is WebKitWebDriver, which starts it
  // with --automation to drive its main window; only then is WebKit's automation allowed.
  auto* app = new App();  // lives until the process ends, with the worker threads it owns
  app->automation = started_for_automation(argc, argv);

  // One Velmo a desktop session: started again, it brings the running one's main window forward
  // and ends, rather than a second app leaning on the service the first one started and ends
  // with it. Each of WebKitWebDriver's sessions gets a process of its own. Without a session bus
  // GLib makes every start independent.
  GtkApplication* gtk_app =
      gtk_application_new(kAppId, app->automation ? G_APPLICATION_NON_UNIQUE : G_APPLICATION_DEFAULT_FLAGS);
  GError* error = nullptr;
  if (!g_application_register(G_APPLICATION(gtk_app), nullptr, &error)) {
    std::fprintf(stderr, "Velmo could not start: %s. Log out and in again, then start Velmo again.\n",
                 error->message);
    g_error_free(error);
    return 1;
  }
  const bool already_running = g_application_get_is_remote(G_APPLICATION(gtk_app));

  // Installed, the app brings its own service up before its first screen needs it. Started from
  // the main thread before any window, the service is a plain child that ends with the app.
  const auto service = local_service(policy_origins().api);
  if (service && !already_running) {
    if (const auto started = ensure_local_service(*service, program_path()); !started) {
      std::fprintf(stderr, "%s\n", started.error().c_str());
    }
  }

  // Its windows show the icon its desktop entry names.
  gtk_window_set_default_icon_name(kAppId);
  g_signal_connect(gtk_app, "activate", G_CALLBACK(on_activate), app);
  char* no_arguments[] = {argv[0], nullptr};
  // Already running: this asks the running Velmo to show its window, and returns at once.
  const int status = g_application_run(G_APPLICATION(gtk_app), 1, no_arguments);
  if (already_running) std::printf("Velmo is already running; its window is shown.\n");
  if (!app->failure.empty()) {
    std::fprintf(stderr, "Velmo could not start: running the application failed: %s\n", app->failure.c_str());
    std::fflush(stderr);
    std::quick_exit(101);
  }
  // Capture threads and workers end with the process; nothing waits for them.
  std::fflush(stdout);
  std::quick_exit(status);
}

}  // namespace velmo::desktop
