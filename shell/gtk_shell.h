#pragma once
// The Linux window shell: GTK 3 windows holding WebKitGTK web views that show the embedded
// front end, the command bridge into those pages, and event delivery to them.
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>

#include "contract/events.h"
#include "contract/window_shell.h"
#include "shell/bridge/page_origin.h"
#include "shell/content_policy.h"
#include "shell/dispatcher.h"
#include "shell/embedded_files.h"
#include "shell/gtk_holders.h"
#include "shell/link_policy.h"

namespace velmo::shell {

struct GtkShellOptions {
  const EmbeddedFrontEnd* front_end = nullptr;
  PolicyOrigins policy_origins;
  LinkPolicySettings link_settings;
  Opener* opener = nullptr;
  std::string data_dir;  // local storage and the other site data, kept across starts
  std::string cache_dir;
  std::string dev_server;   // when set, pages come from this origin, which then counts as embedded
  bool automation = false;  // started by WebKitWebDriver: hand the main view to its session
};

class GtkShell final : public WindowShell, public EventEmitter {
 public:
  GtkShell(GtkApplication* app, GtkShellOptions options);
  ~GtkShell() override;
  GtkShell(const GtkShell&) = delete;
  GtkShell& operator=(const GtkShell&) = delete;

  // The dispatcher needs the shell for its window commands, so it arrives after construction.
  void set_dispatcher(const Dispatcher* dispatcher) { dispatcher_ = dispatcher; }

  // WindowShell
  Status create_window(const WindowSpec& spec) override;
  bool has_window(std::string_view label) override;
  std::vector<WindowInfo> windows() override;
  Status load(std::string_view label, std::string_view path) override;
  Status unminimise(std::string_view label) override;
  Status show(std::string_view label) override;
  Status hide(std::string_view label) override;
  Status focus(std::string_view label) override;
  Status destroy(std::string_view label) override;
  bool can_protect_content() const override { return false; }
  Status set_content_protection(std::string_view label, bool protect) override;
  bool can_keep_above() const override;
  Result<WindowPicture> render_window(std::string_view label) override;
  void post_to_main(std::function<void()> work) override;

  // EventEmitter
  void emit_json(std::string_view event, std::string payload_json) override;

  // Under automation the main window is opened by the automation session, not at start-up:
  // `make_main` builds its spec when the session asks.
  bool automated() const { return options_.automation; }
  void set_automation_main_window(std::function<WindowSpec()> make_main) {
    make_main_ = std::move(make_main);
  }

  // For the binding's own tests and for automation: the web view of a window, main thread only.
  WebKitWebView* web_view(std::string_view label);
  WebKitWebContext* web_context() const { return context_.get(); }
  std::string page_address(std::string_view path) const;

 private:
  struct Window;
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_script_message(WebKitUserContentManager* manager, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer window);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer window);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer window);
  static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer window);
  static void on_window_destroyed(GtkWidget* widget, gpointer window);
  static void on_automation_started(WebKitWebContext* context, WebKitAutomationSession* session,
                                    gpointer self);
  static WebKitWebView* on_automation_create_view(WebKitAutomationSession* session, gpointer self);

  Status create_on_main(const WindowSpec& spec);
  AppOrigins origins() const { return AppOrigins{options_.dev_server}; }
  Window* find(std::string_view label);

  GtkApplication* app_;
  GtkShellOptions options_;
  GObjectPtr<WebKitWebContext> context_;
  const Dispatcher* dispatcher_ = nullptr;
  std::function<WindowSpec()> make_main_;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;  // main thread only
};

}  // namespace velmo::shell
