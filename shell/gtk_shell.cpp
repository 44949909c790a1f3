#include "shell/gtk_shell.h"

#include <atomic>
#include <future>
#include <optional>
#include <thread>
#include <utility>

#include "common/version.h"
#include "shell/bridge/bridge_calls.h"
#include "shell/bridge/page_server.h"
#include "shell/capture_hidden.h"
#include "shell/gdk_backend.h"
#include "shell/gtk_holders.h"
#include "shell/main_window.h"
#include "shell/x11_window_id.h"

namespace velmo::shell {
namespace {

constexpr const char* kBridgeWorld = "velmo-bridge";
// The signal connected in create_on_main carries this same name after its "::", so the two have to
// change together.
constexpr const char* kHandlerName = "velmo";
// A function body for WebKit: event and payload are not globals but arguments, filled by name from
// the dictionary emit_json builds.
constexpr const char* kDeliverScript = "window.__velmoDeliver(event, payload);";

std::string or_empty(const char* text) { return text ? text : ""; }

// The thread that made the shell runs GTK's main loop. (g_main_context_is_owner would answer
// false on it whenever the loop is not iterating at that moment.)
std::atomic<std::thread::id> g_main_thread;

// Before a shell exists the stored id is the default one, which no running thread has, so this
// answers false everywhere.
bool on_main_thread() { return std::this_thread::get_id() == g_main_thread.load(); }

gboolean run_posted(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

// GLib calls this when the source goes away, whether or not it ran, so the heap copy made in post
// is freed either way.
void delete_posted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

// Work posted from the main thread is queued too; it runs on a later turn of the loop, after the
// current handler has returned.
void post(std::function<void()> work) {
  // Default priority: answers and events must not wait behind every other source of the loop.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new std::function<void()>(std::move(work)), delete_posted);
}

// Runs `work` on the main thread and waits for its answer; runs it at once on the main thread.
template <class T>
T on_main(std::function<T()> work) {
  // Posting and then waiting here would block the very loop that has to run the work.
  if (on_main_thread()) return work();
  // std::function needs a callable that can be copied and a promise cannot be, so the closure
  // shares it through a pointer.
  auto promise = std::make_shared<std::promise<T>>();
  auto answer = promise->get_future();
  post([promise, work = std::move(work)] { promise->set_value(work()); });
  // Blocks the calling thread until the loop reaches the work, so callers on other threads need
  // the main loop to be running and must hold no lock that the work takes.
  return answer.get();
}

Status no_window(std::string_view label) {
  return Status::fail("There is no Velmo window labelled " + std::string(label) + ".");
}

}  // namespace

struct GtkShell::Window {
  GtkShell* shell = nullptr;
  std::string label;
  std::string title;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
  Navigation navigation = Navigation::own_pages;
  std::string committed;  // the address of the page now shown, recorded when its load commits
  std::function<void()> on_destroyed;
  std::optional<std::pair<int, int>> hidden_at;  // where hide() took it from, for show()
};

GtkShell::GtkShell(GtkApplication* app, GtkShellOptions options) : app_(app), options_(std::move(options)) {
  // Whichever thread constructs the shell becomes the main thread for on_main, so this has to be
  // the one that runs GTK's loop.
  g_main_thread = std::this_thread::get_id();
  // The context takes its own reference to the data manager, so this one can end with the
  // constructor.
  const GObjectPtr<WebKitWebsiteDataManager> data(
      webkit_website_data_manager_new("base-data-directory", options_.data_dir.c_str(),
                                      "base-cache-directory", options_.cache_dir.c_str(), nullptr));
  context_.reset(webkit_web_context_new_with_website_data_manager(data.get()));
  webkit_web_context_set_cache_model(context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // Secure, so pages keep the features of a secure context; deliberately not local, since
  // WebKit refuses local storage to local schemes.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, kEmbeddedScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kEmbeddedScheme);
  // The handler gets the bare shell pointer, with no destroy callback, because nothing is handed
  // over: the shell holds the context and not the other way round.
  webkit_web_context_register_uri_scheme(context_.get(), kEmbeddedScheme, &GtkShell::on_scheme_request, this,
                                         nullptr);
  if (options_.automation) {
    webkit_web_context_set_automation_allowed(context_.get(), TRUE);
    g_signal_connect(context_.get(), "automation-started", G_CALLBACK(&GtkShell::on_automation_started),
                     this);
  }
}

GtkShell::~GtkShell() {
  for (auto& [label, window] : windows_) {
    if (window->window != nullptr) {
      // Without this, gtk_widget_destroy would call on_window_destroyed, which erases from
      // windows_ in the middle of this loop. It also means that on_destroyed callbacks do not run
      // when the shell itself goes away.
      g_signal_handlers_disconnect_by_data(window->window, window.get());
      gtk_widget_destroy(window->window);
    }
  }
  windows_.clear();
}

std::string GtkShell::page_address(std::string_view path) const {
  return velmo::shell::page_address(origins(), path);
}

// Reads windows_ without a lock, so it belongs on the main thread, as does web_view below. The
// pointer is good only until that window is destroyed.
GtkShell::Window* GtkShell::find(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

WebKitWebView* GtkShell::web_view(std::string_view label) {
  Window* window = find(label);
  return window ? window->view : nullptr;
}

Status GtkShell::create_window(const WindowSpec& spec) {
  // The caller gets its answer after create_on_main has finished, so a has_window call that
  // follows already sees the new window.
  return on_main<Status>([this, spec] { return create_on_main(spec); });
}

Status GtkShell::create_on_main(const WindowSpec& spec) {
  // Labels are the keys of windows_, and a second window under the same one could not be told
  // apart from the first. The check comes before anything is created, so a refusal leaves nothing
  // to undo.
  if (find(spec.label) != nullptr) {
    return Status::fail("Velmo could not open the window " + spec.label +
                        ": a window with that label is already open.");
  }
  auto window = std::make_unique<Window>();
  window->shell = this;
  window->label = spec.label;
  window->title = spec.title;
  window->navigation = spec.navigation;
  window->on_destroyed = spec.on_destroyed;

  const GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());  // the view keeps it
  window->content = content.get();
  const auto& front_end = *options_.front_end;
  // The pattern limits both injected scripts to addresses of the shell's own pages; a foreign page
  // loaded in the same view does not get them.
  std::string allow = page_address("*");
  const gchar* allow_list[] = {allow.c_str(), nullptr};
  const std::string page_js(front_end.page_bridge_js);
  const std::string isolated_js(front_end.isolated_bridge_js);
  const UserScriptPtr page_script(
      webkit_user_script_new(page_js.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr));
  // This script runs in a world of its own, where the message handler is registered too, so the
  // page's scripts cannot see its variables or the handler.
  const UserScriptPtr isolated_script(webkit_user_script_new_for_world(
      isolated_js.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      kBridgeWorld, allow_list, nullptr));
  webkit_user_content_manager_add_script(window->content, isolated_script.get());
  webkit_user_content_manager_add_script(window->content, page_script.get());
  // Connected before the handler name is registered, so no message can arrive while nobody is
  // listening.
  g_signal_connect(window->content, "script-message-with-reply-received::velmo",
                   G_CALLBACK(&GtkShell::on_script_message), window.get());
  webkit_user_content_manager_register_script_message_handler_with_reply(window->content, kHandlerName,
                                                                         kBridgeWorld);

  // Only the main window of an automated run is created as a controlled view;
  // on_automation_create_view later hands that view to the session.
  const bool automated = options_.automation && spec.label == kMainLabel;
  window->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(),
                                              "user-content-manager", window->content,
                                              "is-controlled-by-automation", automated, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(window->view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // Velmo's screens are light and run beside a video call that wants the GPU to itself. Painting
  // them without GPU compositing keeps the web process about 65 MB smaller (measured under
  // software GL) and draws the first frame sooner.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_signal_connect(window->view, "load-changed", G_CALLBACK(&GtkShell::on_load_changed), window.get());
  g_signal_connect(window->view, "create", G_CALLBACK(&GtkShell::on_create), window.get());
  g_signal_connect(window->view, "decide-policy", G_CALLBACK(&GtkShell::on_decide_policy), window.get());

  window->window = gtk_application_window_new(app_);
  GtkWindow* top = GTK_WINDOW(window->window);
  gtk_window_set_title(top, spec.title.c_str());
  gtk_window_set_default_size(top, spec.width, spec.height);
  // The mask passed below names only the minimum size, so the zeroed fields of the struct are
  // ignored.
  GdkGeometry hints{};
  hints.min_width = spec.min_width;
  hints.min_height = spec.min_height;
  gtk_window_set_geometry_hints(top, nullptr, &hints, GDK_HINT_MIN_SIZE);
  if (spec.always_on_top) gtk_window_set_keep_above(top, TRUE);
  if (spec.all_workspaces) gtk_window_stick(top);
  // The view starts with a floating reference, which the container takes over; from here on,
  // destroying the window lets go of the view as well.
  gtk_container_add(GTK_CONTAINER(window->window), GTK_WIDGET(window->view));
  g_signal_connect(window->window, "destroy", G_CALLBACK(&GtkShell::on_window_destroyed), window.get());

  webkit_web_view_load_uri(window->view, page_address(spec.path).c_str());
  gtk_widget_show_all(window->window);
  gtk_window_present(top);
  // Moving the unique_ptr into the map leaves the record at the same address, so the signal
  // connections made above stay valid.
  windows_.emplace(spec.label, std::move(window));
  return ok_status();
}

bool GtkShell::has_window(std::string_view label) {
  return on_main<bool>([this, key = std::string(label)] { return find(key) != nullptr; });
}

std::vector<WindowInfo> GtkShell::windows() {
  return on_main<std::vector<WindowInfo>>([this] {
    std::vector<WindowInfo> list;
    for (const auto& [label, window] : windows_) {
      WindowInfo info;
      info.label = label;
      info.title = or_empty(gtk_window_get_title(GTK_WINDOW(window->window)));
      info.visible = gtk_widget_get_visible(window->window);
      // A window that has not been realized has no GdkWindow yet; its minimised and native_id then
      // keep their defaults.
      GdkWindow* gdk = gtk_widget_get_window(window->window);
      if (gdk != nullptr) {
        info.minimised = (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED) != 0;
        info.native_id = x11_window_id(gdk);
      }
      list.push_back(std::move(info));
    }
    return list;
  });
}

// Takes a path, not an address: page_address makes it one of the shell's own pages. Success means
// the load was started, not that the page has arrived.
Status GtkShell::load(std::string_view label, std::string_view path) {
  return on_main<Status>([this, key = std::string(label), address = page_address(path)] {
    Window* window = find(key);
    if (!window) return no_window(key);
    webkit_web_view_load_uri(window->view, address.c_str());
    return ok_status();
  });
}

Status GtkShell::unminimise(std::string_view label) {
  return on_main<Status>([this, key = std::string(label)] {
    Window* window = find(key);
    if (!window) return no_window(key);
    gtk_window_deiconify(GTK_WINDOW(window->window));
    return ok_status();
  });
}

Status GtkShell::show(std::string_view label) {
  return on_main<Status>([this, key = std::string(label)] {
    Window* window = find(key);
    if (!window) return no_window(key);
    gtk_widget_show(window->window);
    // A window shown again may be placed anew by the window manager: back where it was.
    if (auto at = std::exchange(window->hidden_at, std::nullopt))
      gtk_window_move(GTK_WINDOW(window->window), at->first, at->second);
    return ok_status();
  });
}

Status GtkShell::hide(std::string_view label) {
  return on_main<Status>([this, key = std::string(label)] {
    Window* window = find(key);
    if (!window) return no_window(key);
    int x = 0, y = 0;
    gtk_window_get_position(GTK_WINDOW(window->window), &x, &y);
    window->hidden_at = std::make_pair(x, y);
    gtk_widget_hide(window->window);
    // Off the screen now, not at the next turn of the main loop.
    gdk_display_flush(gtk_widget_get_display(window->window));
    return ok_status();
  });
}

// gtk_window_present does more than give focus: it also shows a hidden window and restores a
// minimised one.
Status GtkShell::focus(std::string_view label) {
  return on_main<Status>([this, key = std::string(label)] {
    Window* window = find(key);
    if (!window) return no_window(key);
    gtk_window_present(GTK_WINDOW(window->window));
    return ok_status();
  });
}

// Posted even from the main thread, so a command called by a page can finish before that page's
// window goes. The label is looked up later, which is why the answer is ok even when no such
// window exists.
Status GtkShell::destroy(std::string_view label) {
  post([this, key = std::string(label)] {
    if (Window* window = find(key)) gtk_widget_destroy(window->window);
  });
  return ok_status();
}

Status GtkShell::set_content_protection(std::string_view, bool protect) {
  // GTK on X11 and Wayland has no way to keep a window out of other programs' captures;
  // unprotected is the only state a window here can be in.
  if (protect) return Status::fail(kCannotHideFromCapture);
  return ok_status();
}

// Any answer but "wayland" counts as able, including the empty name given before a display is
// open.
bool GtkShell::can_keep_above() const {
  // GTK's keep-above and sticky requests are X11 window-manager hints; Wayland's shell protocol
  // has nothing like them, and GTK drops them there without a word.
  return gdk_backend_name() != "wayland";
}

// Draws the view into an image and converts it to tightly packed RGBA bytes with straight alpha. A
// 400 by 300 view at scale 2 gives an 800 by 600 picture of 1,920,000 bytes.
Result<WindowPicture> GtkShell::render_window(std::string_view label) {
  return on_main<Result<WindowPicture>>([this, key = std::string(label)] {
    using Picture = Result<WindowPicture>;
    Window* window = find(key);
    if (!window) return Picture::fail(no_window(key).error());
    // The page as the web view paints it into its own backing store, at the screen's scale.
    GtkWidget* view = GTK_WIDGET(window->view);
    const int width = gtk_widget_get_allocated_width(view);
    const int height = gtk_widget_get_allocated_height(view);
    const int scale = gtk_widget_get_scale_factor(view);
    // GTK reports a size of 1 by 1 for a widget it has not laid out yet, so such a size is treated
    // as not ready.
    if (!gtk_widget_get_mapped(view) || width <= 1 || height <= 1) {
      return Picture::fail("Velmo's window is not on screen yet. Wait until it has opened and try again.");
    }
    const CairoSurfacePtr surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width * scale, height * scale));
    // With the device scale set, GTK goes on drawing in its own units while cairo fills all the
    // physical pixels; without it the page would cover only a corner of the image on a scaled
    // screen.
    cairo_surface_set_device_scale(surface.get(), scale, scale);
    const CairoPtr cr(cairo_create(surface.get()));
    gtk_widget_draw(view, cr.get());
    cairo_surface_flush(surface.get());
    // Cairo reports a failed creation through the surface's status instead of a null pointer, so
    // this check covers that as well, and it has to come before the pixels are read.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
      return Picture::fail(std::string("Velmo could not draw its window (") +
                           cairo_status_to_string(cairo_surface_status(surface.get())) + "). Try again.");
    }
    WindowPicture picture;
    picture.width = cairo_image_surface_get_width(surface.get());
    picture.height = cairo_image_surface_get_height(surface.get());
    const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface.get()));
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    picture.rgba.resize(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) *
                        4);
    std::uint8_t* out = picture.rgba.data();
    for (int y = 0; y < picture.height; ++y) {
      // Rows are located by stride, since cairo may pad them, while the output is written without
      // gaps.
      const auto* row = reinterpret_cast<const std::uint32_t*>(data + stride * static_cast<std::size_t>(y));
      for (int x = 0; x < picture.width; ++x, out += 4) {
        // Cairo's pixels are premultiplied 0xAARRGGBB words.
        const std::uint32_t p = row[x];
        const unsigned a = p >> 24;
        // Undoes the premultiplication, rounding to the nearest value: alpha 128 with a stored 64
        // gives (64 * 255 + 64) / 128 = 128. Alpha 0 is handled first to avoid dividing by zero,
        // and 255 needs no change.
        const auto channel = [a](unsigned c) { return a == 0 ? 0u : (a == 255 ? c : (c * 255 + a / 2) / a); };
        out[0] = static_cast<std::uint8_t>(channel((p >> 16) & 0xff));
        out[1] = static_cast<std::uint8_t>(channel((p >> 8) & 0xff));
        out[2] = static_cast<std::uint8_t>(channel(p & 0xff));
        out[3] = static_cast<std::uint8_t>(a);
      }
    }
    return Picture::ok(std::move(picture));
  });
}

void GtkShell::post_to_main(std::function<void()> work) { post(std::move(work)); }

void GtkShell::emit_json(std::string_view event, std::string payload_json) {
  // The same few words of script for every event, the event and its payload (JSON text, parsed
  // once in the page's world) as arguments: WebKit keeps a script it evaluates for the life of
  // the page, so a script holding the payload itself, half a second of sound many times a second,
  // would grow the web process by megabytes a minute.
  post([this, event = std::string(event), payload = std::move(payload_json)] {
    for (auto& [label, window] : windows_) {
      // Only windows whose committed page is one of the shell's own get the event, so a window
      // that has moved on to another site is passed over.
      if (!is_app_address(window->committed, origins())) continue;
      GVariantBuilder builder;
      g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
      g_variant_builder_add(&builder, "{sv}", "event", g_variant_new_string(event.c_str()));
      g_variant_builder_add(&builder, "{sv}", "payload", g_variant_new_string(payload.c_str()));
      // Held here and let go after the call: an argument left floating would keep its copy of the
      // payload for good.
      GVariant* arguments = g_variant_ref_sink(g_variant_builder_end(&builder));
      // Runs in the bridge's world, where __velmoDeliver is looked up. The callback is null, so a
      // delivery that fails goes unreported.
      webkit_web_view_call_async_javascript_function(window->view, kDeliverScript, -1, arguments,
                                                     kBridgeWorld, nullptr, nullptr, nullptr, nullptr);
      g_variant_unref(arguments);
    }
  });
}

void GtkShell::on_window_destroyed(GtkWidget*, gpointer data) {
  auto* window = static_cast<Window*>(data);
  GtkShell* self = window->shell;
  // The view and its content manager may outlive this record by a moment; nothing of theirs
  // may reach it once it is gone.
  g_signal_handlers_disconnect_by_data(window->view, window);
  g_signal_handlers_disconnect_by_data(window->content, window);
  // Erasing the record frees the Window, so the callback is moved out first, and the shell pointer
  // was read above for the same reason; window must not be used after the erase. The handler may
  // open a window with the same label again.
  auto handler = std::move(window->on_destroyed);
  // The record goes first, so the handler already sees the window as gone.
  self->windows_.erase(window->label);
  if (handler) handler();
}

void GtkShell::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  // While a load is pending the view's address can already name the next page although the old one
  // is still running, so it is recorded only at the commit.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* window = static_cast<Window*>(data);
  const char* uri = webkit_web_view_get_uri(view);
  window->committed = uri ? uri : "";
}

gboolean GtkShell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, gpointer data) {
  auto* window = static_cast<Window*>(data);
  GtkShell* self = window->shell;
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // FALSE leaves other decisions, such as those about responses, to WebKit's default handling.
    // TRUE below means the decision has been settled here.
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const std::string address = or_empty(webkit_uri_request_get_uri(request));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    deny_new_window(address, *self->options_.opener);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  const auto& settings = self->options_.link_settings;
  Opener& opener = *self->options_.opener;
  // Only Navigation::main_window gets the main window's rule; any other value, the default
  // own_pages included, falls under the panel rule.
  const bool allowed = window->navigation == Navigation::main_window
                           ? allow_navigation(address, settings, opener)
                           : allow_panel_navigation(address, settings, opener);
  if (allowed) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

// Treats a request for a new view like the new-window branch of on_decide_policy: the address goes
// to deny_new_window and no view is created.
GtkWidget* GtkShell::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  auto* window = static_cast<Window*>(data);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  deny_new_window(or_empty(webkit_uri_request_get_uri(request)), *window->shell->options_.opener);
  return nullptr;  // never a new window
}

gboolean GtkShell::on_script_message(WebKitUserContentManager*, JSCValue* value,
                                     WebKitScriptMessageReply* reply, gpointer data) {
  auto* window = static_cast<Window*>(data);
  GtkShell* self = window->shell;
  const SharedReply shared = share_reply(reply);
  // Shared by all copies of the answer closure and by the catch block below, so whichever sets it
  // first sends the reply and later attempts do nothing.
  auto answered = std::make_shared<std::atomic<bool>>(false);
  const auto answer = [shared, answered,
                       context = share_context(jsc_value_get_context(value))](CommandResult result) {
    auto deliver = [shared, answered, context, result = std::move(result)] {
      if (answered->exchange(true)) return;
      if (result) {
        const std::string json = result.value().dump();
        const GObjectPtr<JSCValue> text(jsc_value_new_string(context.get(), json.c_str()));
        webkit_script_message_reply_return_value(shared.get(), text.get());
      } else {
        webkit_script_message_reply_return_error_message(shared.get(), result.error().c_str());
      }
    };
    // WebKit's reply and JavaScript objects belong to the main thread, while a command may finish
    // on a pool thread, so the delivery is posted from there.
    if (on_main_thread())
      deliver();
    else
      post(std::move(deliver));
  };
  // Nothing may be thrown into GLib's signal emission: whatever goes wrong, the call is answered.
  try {
    std::optional<std::string> text;
    // A message that is not a string leaves text empty, and answer_bridge_call gets it that way.
    // The temporary holder frees WebKit's copy once the optional has its own.
    if (jsc_value_is_string(value)) text = GCharPtr(jsc_value_to_string(value)).get();
    const BridgeParts parts{self->origins(), self->dispatcher_, self->options_.opener};
    // The address passed on is the one recorded when the page committed, not anything the message
    // says about itself.
    answer_bridge_call(parts, window->committed, std::move(text), answer);
  } catch (...) {
    if (!answered->exchange(true)) {
      webkit_script_message_reply_return_error_message(
          reply, "Velmo could not handle a call from its page. Reload the window.");
    }
  }
  // TRUE tells WebKit that the reply is taken care of here, even if it is sent later; the
  // reference in shared keeps it alive until then.
  return TRUE;
}

void GtkShell::on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<GtkShell*>(data);
  const PageServer server{self->options_.front_end, self->options_.policy_origins, self->origins()};
  ServedPage page = serve_page(server, or_empty(webkit_uri_scheme_request_get_uri(request)),
                               or_empty(webkit_uri_scheme_request_get_path(request)));
  // Any status but 200 becomes a failed load with the body as its error message, so the code below
  // deals only with complete pages.
  if (page.status != 200) {
    const GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, page.body.c_str()));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  const gsize size = page.body.size();
  // Moved to the heap before its data pointer is taken, because a short string keeps its text
  // inside the object and the pointer would change with the move. The bytes object then owns it
  // and deletes it when WebKit has finished reading. The size was read earlier, as the moved-from
  // body no longer has it.
  auto* body = new std::string(std::move(page.body));
  const GBytesPtr bytes(g_bytes_new_with_free_func(
      body->data(), size, [](gpointer text) { delete static_cast<std::string*>(text); }, body));
  const GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  const GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  webkit_uri_scheme_response_set_content_type(response.get(), page.content_type.c_str());
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(page.status), nullptr);
  SoupHeadersPtr headers(soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE));
  for (const auto& [name, value] : page.headers) {
    soup_message_headers_append(headers.get(), name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), headers.release());  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void GtkShell::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  const std::unique_ptr<WebKitApplicationInfo, void (*)(WebKitApplicationInfo*)> info(
      webkit_application_info_new(), webkit_application_info_unref);
  webkit_application_info_set_name(info.get(), std::string(kProductName).c_str());
  webkit_application_info_set_version(info.get(), kProductVersionMajor, kProductVersionMinor,
                                      kProductVersionPatch);
  webkit_automation_session_set_application_info(session, info.get());
  // Passes the shell on as user data, so the session's request for a view reaches the same
  // windows_.
  g_signal_connect(session, "create-web-view", G_CALLBACK(&GtkShell::on_automation_create_view), data);
}

WebKitWebView* GtkShell::on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  // Under automation the main window is made when the session asks for it: WebKit hands the
  // session only views created for it.
  auto* self = static_cast<GtkShell*>(data);
  if (self->find(kMainLabel) == nullptr) {
    // WebKit emits this signal on the main thread, so create_on_main is called directly. The
    // window comes from make_main_ if one is set, otherwise from main_window_now; if creation
    // fails the session gets no view and the application hold is kept.
    if (!self->create_on_main(self->make_main_ ? self->make_main_() : main_window_now())) return nullptr;
    // The window holds the application from now on; start-up held it until this moment.
    g_application_release(G_APPLICATION(self->app_));
  }
  return self->web_view(kMainLabel);
}

}  // namespace velmo::shell
