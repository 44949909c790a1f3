// The yardstick for the desktop shell's start-up and memory figures: the least a program can be
// that shows a WebKitGTK page. One GTK window, one web view on the default context, one custom
// scheme that serves an empty document, nothing else.
//
//   shell_bare_window [--since NANOSECONDS]
//
// The page is an empty document whose only style is the background colour Velmo's own page
// paints first (the light theme's), so a driver watching the screen sees both first frames the
// same way. With --since (CLOCK_MONOTONIC at the launcher's fork) it also prints, on stdout,
// its own view of the moment: "load-finished MS" and "after-paint MS", the first frame the
// window painted after the load had finished. It then idles until it is closed or killed.
#include <gtk/gtk.h>
#include <time.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kPage = "<!doctype html><html style=\"background:#f4f7fb\"></html>";

long long g_since = -1;
bool g_loaded = false;
bool g_painted = false;

double ms_since_launch() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const long long ns = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
  return static_cast<double>(ns - g_since) / 1e6;
}

void on_request(WebKitURISchemeRequest* request, gpointer) {
  GInputStream* stream =
      g_memory_input_stream_new_from_data(kPage, static_cast<gssize>(std::strlen(kPage)), nullptr);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(std::strlen(kPage)), "text/html");
  g_object_unref(stream);
}

void on_after_paint(GdkFrameClock*, gpointer) {
  if (!g_loaded || g_painted) return;
  g_painted = true;
  if (g_since >= 0) std::printf("after-paint %.2f\n", ms_since_launch());
  std::fflush(stdout);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED || g_loaded) return;
  g_loaded = true;
  if (g_since >= 0) std::printf("load-finished %.2f\n", ms_since_launch());
  std::fflush(stdout);
}

void on_realize(GtkWidget* window, gpointer) {
  g_signal_connect(gtk_widget_get_frame_clock(window), "after-paint", G_CALLBACK(on_after_paint), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--since") == 0) g_since = std::atoll(argv[i + 1]);
  }
  gtk_init(nullptr, nullptr);
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "bare", on_request, nullptr, nullptr);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Bare WebKitGTK window");
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);  // the size of Velmo's main window
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect(window, "realize", G_CALLBACK(on_realize), nullptr);

  GtkWidget* view = webkit_web_view_new_with_context(context);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://localhost/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
