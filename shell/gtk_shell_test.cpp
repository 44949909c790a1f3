// The Linux window shell with the real GTK, WebKitGTK and an X server: the bridge, events,
// the panel window, the content policy, the link rules and the hand-off to the desktop.
#include "shell/gtk_shell.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "shell/capture_hidden.h"
#include "shell/gio_opener.h"
#include "shell/gtk_test_support.h"
#include "shell/main_window.h"
#include "shell/panel.h"
#include "shell/test_front_end.h"

namespace velmo::shell {
namespace {

namespace fs = std::filesystem;
using testing::run_js;
using testing::spin_for;
using testing::spin_until;

// Drives a real GtkShell from both sides: JavaScript is run inside its web views, and the tests
// then look at the answers, the open windows and what reached the desktop. main prepares a private
// home directory and one GTK application, then each test's SetUp builds a new shell, command table
// and dispatcher and waits until the main page can call commands. Addresses handed to the desktop
// end up in a log file written by a small script, and a loopback HTTP server counts the
// connections made to it. Pages, the script and the window system all answer asynchronously, so
// results are polled with spin_until, which keeps the main loop turning.
fs::path g_home;
GtkApplication* g_app = nullptr;  // one per process, as GTK wants
// The recording script appends one line here for each address it is given, and SetUp deletes the
// file, so a test sees only its own addresses.
fs::path opened_log() { return g_home / "opened.txt"; }

// A file that does not exist gives an empty string, so the log can be polled before the first
// address has been recorded.
std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The desktop's handler for web, mail and telephone addresses is a script of ours, registered
// the XDG way, so the test sees exactly what was handed on.
void install_test_opener() {
  // main points XDG_DATA_HOME at data and XDG_CONFIG_HOME at config, so these are the places where
  // GIO looks for desktop entries and default handlers.
  const fs::path apps = g_home / "data" / "applications";
  fs::create_directories(apps);
  fs::create_directories(g_home / "config");
  const fs::path script = g_home / "record-open.sh";
  // The temporary stream is closed at the end of this statement, so the script is complete on disk
  // before it is made executable. It appends rather than overwrites, because every address starts
  // the script anew.
  std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened_log().string() << "'\n";
  ::chmod(script.c_str(), 0755);
  // The %u in Exec passes a single address, which the script receives as its first argument.
  std::ofstream(apps / "velmo-test-opener.desktop")
      << "[Desktop Entry]\nType=Application\nName=Velmo test opener\nExec=" << script.string()
      << " %u\nNoDisplay=true\n"
         "MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;x-scheme-handler/"
         "tel;\n";
  // Makes the script the default for the four schemes. Without these lines the choice could fall
  // on another handler installed on the machine.
  std::ofstream mimeapps(g_home / "config" / "mimeapps.list");
  mimeapps << "[Default Applications]\n";
  for (const char* scheme : {"http", "https", "mailto", "tel"}) {
    mimeapps << "x-scheme-handler/" << scheme << "=velmo-test-opener.desktop\n";
  }
}

// A plain HTTP server on loopback: the "remote" site and the foreign image.
class LoopbackSite {
 public:
  // The port is left at zero, so the kernel picks a free one and getsockname reads it back;
  // parallel runs therefore do not compete for a fixed port. The socket is already listening when
  // the thread starts, so a connection made right after construction is queued and not refused.
  LoopbackSite() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << "no loopback port";
    ::listen(fd_, 16);
    socklen_t size = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // The flag is set first, then shutdown wakes the thread out of a blocking accept, which fails
  // and ends serve. The join must come last and must happen, since destroying a joinable
  // std::thread terminates the process.
  ~LoopbackSite() {
    stopping_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  std::string origin(const char* host = "127.0.0.1") const {
    return "http://" + std::string(host) + ":" + std::to_string(port_);
  }
  // Counts connections, which equals requests here because every reply closes its connection. It
  // is atomic because the server thread increments it while the test thread reads it.
  std::atomic<int> requests{0};

 private:
  // Handles one client at a time and ignores what was asked, so every path, /picture.png included,
  // gets the same small page. The element with id remote is what a test looks for to know that the
  // page has loaded.
  void serve() {
    while (!stopping_) {
      const int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      char buffer[4096];
      const ssize_t n = ::read(client, buffer, sizeof buffer);
      (void)n;
      // Counted before the reply is written, so a page that has arrived is already in the count.
      ++requests;
      const std::string body = "<!doctype html><html><body><p id='remote'>remote page</p></body></html>";
      const std::string reply =
          "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
          "\r\nConnection: close\r\n\r\n" + body;
      ssize_t written = ::write(client, reply.data(), reply.size());
      (void)written;
      ::close(client);
    }
  }
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// Served as a file of its own, because the policy under test blocks inline scripts. The page loads
// it in the head, so the violation listener is in place before the inline script and the foreign
// image further down are reached.
const char* kWatchJs = R"(
window.violations = [];
document.addEventListener('securitypolicyviolation', (e) => window.violations.push(e.violatedDirective + ' ' + e.blockedURI));
window.received = [];
)";

// A panel page with a titled button where the main window's page has nothing.
const char* kTipPage =
    "<!doctype html><html><body><button title='Close the panel' style='position:fixed;left:20px;"
    "top:300px;width:120px;height:40px'>tip</button></body></html>";

// Holds one complete shell per test. The member order matters: the opener and the worker pools are
// declared before the shell and the dispatcher that use them, so they are destroyed after them.
class GtkShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::remove(opened_log());
    app_ = g_app;
    const std::string page =
        "<!doctype html><html><head><script src='/watch.js'></script></head><body>"
        "<div id='styled' style='color: rgb(1, 2, 3)'>styled</div>"
        "<script>window.inlineRan = true;</script>"
        "<img id='foreign' src='" +
        site_.origin() +
        "/picture.png'>"
        "<a id='away' href='https://elsewhere.test/article'>away</a>"
        "<a id='blank' target='_blank' href='https://elsewhere.test/blank'>blank</a>"
        "<a id='file' href='file:///etc/hostname'>file</a>"

        "</body></html>";
    GtkShellOptions options;
    // The options keep only a pointer to the front end, so the object behind the returned
    // reference has to outlive the shell.
    options.front_end = &testing::make_test_front_end(
        {{"index.html", page}, {"watch.js", kWatchJs}, {"panel/tip", kTipPage}});
    options.policy_origins =
        PolicyOrigins{"http://localhost:8765", "https://www.korvane.example", "https://korvane.example", ""};
    options.link_settings = LinkPolicySettings{"korvane.example", kEmbeddedScheme, {"localhost"}, ""};
    // The real GIO opener is used, so an address passes through the desktop's own handler lookup
    // before it reaches the recording script.
    options.opener = &opener_;
    // Both directories are the same for every test in the run, so a test should not count on
    // finding empty site data.
    options.data_dir = (g_home / "data" / "velmo").string();
    options.cache_dir = (g_home / "cache" / "velmo").string();
    shell_ = std::make_unique<GtkShell>(app_, options);
    init_capture_hidden(*shell_);
    CommandTable table = CommandTable::with_placeholders();
    register_capture_hidden_commands(table, *shell_);
    // The shell is passed twice because it is both the WindowShell that opens and closes the panel
    // and the EventEmitter that announces it.
    register_panel_commands(table, *shell_, *shell_);
    // The table is moved into the dispatcher, so all commands have to be registered before this
    // line.
    dispatcher_ = std::make_unique<Dispatcher>(std::move(table), pool_, blocking_pool_);
    // Set before the main window opens, so that a page can call commands as soon as it has loaded.
    shell_->set_dispatcher(dispatcher_.get());
    ASSERT_TRUE(open_main(*shell_));
    main_ = shell_->web_view("main");
    ASSERT_TRUE(wait_for_bridge(main_));
  }

  // The shell holds a plain pointer to the dispatcher and is declared before it, so member
  // destruction alone would remove the dispatcher first. Resetting the shell here keeps that
  // pointer valid for the shell's whole life. The short spin then lets the main loop work off what
  // the closed windows left queued.
  void TearDown() override {
    shell_.reset();
    spin_for(std::chrono::milliseconds(50));
  }

  bool wait_for_bridge(WebKitWebView* view) {
    return spin_until([&] {
      const auto state =
          run_js(view, "return [location.href, document.readyState, typeof window.velmoShell];");
      if (getenv("VELMO_TEST_DEBUG"))
        fprintf(stderr, "state: %s %s\n", state.ok ? "ok" : "error", state.text.c_str());
      return state.text.find("complete\",\"object") != std::string::npos;
    });
  }

  std::string opened() { return read_file(opened_log()); }

  LoopbackSite site_;
  GioOpener opener_;
  WorkerPool pool_{4};
  WorkerPool blocking_pool_{1, WorkerPool::Growth::on_demand};
  GtkApplication* app_ = nullptr;
  std::unique_ptr<GtkShell> shell_;
  std::unique_ptr<Dispatcher> dispatcher_;
  WebKitWebView* main_ = nullptr;
};

TEST_F(GtkShellTest, ThePageCallsCommandsAndGetsOneAnswerEach) {
  // run_js gives results as JSON text, which is why strings are compared with their quotes and
  // booleans as the words true and false.
  EXPECT_EQ(run_js(main_, "return [window.velmoShell.app.name, window.velmoShell.app.version];").text,
            R"(["Velmo Interview AI","1.5.3"])");
  EXPECT_EQ(run_js(main_, "return await window.velmoShell.invoke('is_hidden');").text, "false");
  EXPECT_EQ(run_js(main_, "return await window.velmoShell.invoke('is_panel_open', {});").text, "false");

  // The string 'true' is not accepted in place of a boolean, and the error names the command so
  // that the page's author can find the call.
  const auto refused =
      run_js(main_,
             "try { await window.velmoShell.invoke('set_hidden', {hidden: 'true'}); return 'resolved'; }"
             " catch (e) { return e; }");
  EXPECT_NE(refused.text.find("set_hidden"), std::string::npos) << refused.text;
  EXPECT_NE(refused.text.find("hidden"), std::string::npos);
  const auto unknown =
      run_js(main_, "try { await window.velmoShell.invoke('rm_rf'); } catch (e) { return e; }");
  EXPECT_NE(unknown.text.find("rm_rf"), std::string::npos) << unknown.text;
  // The argument is well formed this time; the refusal comes from the platform, as
  // can_protect_content is false for this shell.
  const auto cannot = run_js(
      main_, "try { await window.velmoShell.invoke('set_hidden', {hidden: true}); } catch (e) { return e; }");
  EXPECT_NE(cannot.text.find("cannot keep Velmo's windows out of screen sharing"), std::string::npos)
      << cannot.text;
}

TEST_F(GtkShellTest, MalformedBridgeMessagesGetAnErrorAndTheAppLives) {
  // Posted straight to the native handler from the bridge's own world, as a page that reached
  // it could; each answer is an error, and the app still answers afterwards.
  for (const char* message : {
           R"({"kind":"open","url":5})",
           R"({"kind":"open","url":null})",
           R"({"kind":"open"})",
           R"({"kind":"invoke","command":5})",
           R"({"kind":"invoke","command":"is_hidden","args":"mic"})",
           R"({"kind":"invoke","command":"stop_audio_capture","args":["mic"]})",
           R"({"kind":7})",
           R"([1,2])",
           "not json",
       }) {
    // Dumping the message as a JSON string turns it into a valid JavaScript literal, so the
    // handler receives the malformed text unchanged instead of the script failing to parse. The
    // last argument selects the bridge's script world.
    const auto answer = run_js(main_,
                               "try { await window.webkit.messageHandlers.velmo.postMessage(" +
                                   nlohmann::json(std::string(message)).dump() +
                                   "); return 'answered'; } catch (e) { return 'refused: ' + e.message; }",
                               "velmo-bridge");
    // Searching backwards from position 0 is a test for a prefix. The leading quote is there
    // because the answer is a JSON string.
    EXPECT_EQ(answer.text.rfind("\"refused: ", 0), 0u) << message << " -> " << answer.text;
  }
  EXPECT_EQ(run_js(main_, "return await window.velmoShell.invoke('is_hidden');").text, "false");
}

TEST_F(GtkShellTest, EventsReachEveryWindowAndThePanelAnnouncesItsOwnClose) {
  // The listeners are registered before the panel is opened, as an event sent earlier would be
  // missed.
  run_js(main_,
         "window.velmoShell.listen('panel-opened', () => window.received.push('opened'));"
         "window.velmoShell.listen('panel-closed', () => window.received.push('closed'));"
         "window.velmoShell.listen('test-event', (p) => window.received.push(p.n));");
  // The session id carries path and query characters on purpose. They are dropped when the address
  // is built, so a1/../b?c=1 becomes a1bc1 and cannot lead to another path.
  EXPECT_EQ(
      run_js(main_, "return await window.velmoShell.invoke('open_panel', {sessionId: 'a1/../b?c=1'});").text,
      "null");
  WebKitWebView* panel = shell_->web_view("panel");
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(wait_for_bridge(panel));
  EXPECT_EQ(run_js(panel, "return location.href;").text, "\"velmo://localhost/panel/a1bc1\"");
  // Only the text after the first 22000 characters is kept, which is exactly the awkward tail. It
  // arrives intact only if the long payload was neither cut nor altered.
  run_js(panel,
         "window.got = []; window.velmoShell.listen('test-event', (p) => window.got.push(p.n, "
         "p.text.slice(22000)));");

  // From another thread, as audio chunks are, with text that a script would have to escape.
  const std::string awkward = "\"'\\\n\u2028</script>é";
  // The join blocks the main thread until emit returns, so emit has to queue the delivery and must
  // not wait for the main thread; otherwise this would deadlock.
  std::thread([&] {
    shell_->emit("test-event", {{"n", 7}, {"text", std::string(22000, 'x') + awkward}});
  }).join();
  EXPECT_TRUE(spin_until([&] {
    return run_js(panel, "return window.got;").text == nlohmann::json::array({7, awkward}).dump();
  })) << run_js(panel, "return window.got;").text;
  EXPECT_TRUE(spin_until([&] { return run_js(main_, "return window.received;").text == R"(["opened",7])"; }));

  // Asked for another session, the open panel follows it, and nothing is announced.
  EXPECT_EQ(run_js(main_, "return await window.velmoShell.invoke('open_panel', {sessionId: 'b2'});").text,
            "null");
  // The old page also has a working bridge, so the new address is awaited first; wait_for_bridge
  // alone could succeed on the page being left.
  EXPECT_TRUE(spin_until(
      [&] { return run_js(panel, "return location.href;").text == "\"velmo://localhost/panel/b2\""; }));
  ASSERT_TRUE(wait_for_bridge(panel));
  EXPECT_EQ(shell_->windows().size(), 2u);

  // The panel's own close button.
  auto windows = shell_->windows();
  // Closing the toplevel window takes the same path as the close button and bypasses the
  // close_panel command, so the announcement has to come from the window's own end. The panel
  // pointer must not be used after this.
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(panel));
  gtk_window_close(GTK_WINDOW(top));
  // The exact list also proves that the switch to session b2 announced nothing, since a second
  // opened would stand between 7 and closed.
  EXPECT_TRUE(spin_until(
      [&] { return run_js(main_, "return window.received;").text == R"(["opened",7,"closed"])"; }));
  EXPECT_EQ(run_js(main_, "return await window.velmoShell.invoke('is_panel_open');").text, "false");
}

TEST_F(GtkShellTest, TheContentPolicyBlocksInlineScriptsAndForeignImagesButNotInlineStyles) {
  EXPECT_EQ(run_js(main_, "return window.inlineRan === true;").text, "false");
  EXPECT_EQ(run_js(main_, "return getComputedStyle(document.getElementById('styled')).color;").text,
            "\"rgb(1, 2, 3)\"");
  // Violation events arrive after the load, hence the polling. The search for script-src also
  // matches script-src-elem, which an engine may report for an inline script element.
  EXPECT_TRUE(spin_until([&] {
    const auto v = run_js(main_, "return window.violations.join('|');").text;
    return v.find("img-src " + site_.origin() + "/picture.png") != std::string::npos &&
           v.find("script-src") != std::string::npos;
  })) << run_js(main_, "return window.violations.join('|');").text;
  EXPECT_EQ(site_.requests.load(), 0);  // the picture was never fetched
}

TEST_F(GtkShellTest, ARemotePageInTheMainWindowCannotCallCommands) {
  const std::string remote = site_.origin("localhost") + "/remote.html";  // localhost loads in the window
  webkit_web_view_load_uri(main_, remote.c_str());
  // Waits for the remote page's own element, because wait_for_bridge would never succeed on a page
  // without the bridge.
  ASSERT_TRUE(spin_until(
      [&] { return run_js(main_, "return !!document.getElementById('remote');").text == "true"; }));
  EXPECT_EQ(run_js(main_, "return typeof window.velmoShell;").text, "\"undefined\"");
  EXPECT_EQ(run_js(main_,
                   "return typeof (window.webkit && window.webkit.messageHandlers && "
                   "window.webkit.messageHandlers.velmo);")
                .text,
            "\"undefined\"");
  // Even code that reaches the bridge's own script world on that page is refused natively.
  const auto refused = run_js(main_,
                              "try { return await window.webkit.messageHandlers.velmo.postMessage("
                              "JSON.stringify({id: 1, kind: 'invoke', command: 'is_hidden', args: {}})); }"
                              " catch (e) { return 'refused: ' + e.message; }",
                              "velmo-bridge");
  EXPECT_EQ(refused.text, "\"refused: Velmo accepts commands only from its own pages.\"");
}

TEST_F(GtkShellTest, ThePanelCannotBeNavigatedAwayFromTheAppsPages) {
  ASSERT_EQ(run_js(main_, "return await window.velmoShell.invoke('open_panel', {sessionId: 's1'});").text,
            "null");
  WebKitWebView* panel = shell_->web_view("panel");
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(wait_for_bridge(panel));
  // localhost loads in the main window, but not in the panel: it goes to the desktop instead.
  const std::string remote = site_.origin("localhost") + "/remote.html";
  // Two ways out of the panel are tried: navigating the page itself and opening a new window.
  run_js(panel, "location.href = " + nlohmann::json(remote).dump() + ";");
  run_js(panel, "window.open('https://elsewhere.test/from-panel');");
  // Waiting until both addresses are in the log ensures that the decisions have been made. Only
  // then do the checks below, that nothing moved, loaded or opened, mean anything.
  EXPECT_TRUE(spin_until([&] {
    return opened().find(remote) != std::string::npos &&
           opened().find("https://elsewhere.test/from-panel") != std::string::npos;
  })) << opened();
  EXPECT_EQ(run_js(panel, "return location.href;").text, "\"velmo://localhost/panel/s1\"");
  EXPECT_EQ(site_.requests.load(), 0);
  EXPECT_EQ(shell_->windows().size(), 2u);
}

// GTK 3 shows a tooltip in a toplevel window of the popup type, so mapped popups are counted. A
// menu would count as well, but these tests open none.
int visible_tooltips() {
  int shown = 0;
  GList* all = gtk_window_list_toplevels();
  for (GList* item = all; item; item = item->next) {
    GtkWindow* top = GTK_WINDOW(item->data);
    if (gtk_window_get_window_type(top) == GTK_WINDOW_POPUP && gtk_widget_get_mapped(GTK_WIDGET(top)))
      ++shown;
  }
  // Frees only the list; the windows in it are not referenced by it and stay with GTK.
  g_list_free(all);
  return shown;
}

TEST_F(GtkShellTest, ATooltipGoesWithItsWindow) {
  // Closed by the command and by the window's own close button, with a tooltip showing.
  for (const bool by_command : {true, false}) {
    ASSERT_EQ(run_js(main_, "return await window.velmoShell.invoke('open_panel', {sessionId: 'tip'});").text,
              "null");
    WebKitWebView* panel = shell_->web_view("panel");
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(
        spin_until([&] { return run_js(panel, "return document.readyState;").text == "\"complete\""; }));
    gint x = 0, y = 0;
    // xdotool needs screen coordinates, so the view's position on the screen is added to positions
    // within the page. With the view at 100,50 the button covers 120 to 240 across and 350 to 390
    // down, and the pointer goes to 160,370 and then 162,372, both inside it.
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(panel)), &x, &y);
    // The pointer rests on the titled button, through the X server, as the user's would. On a busy
    // machine the page may not be laid out at the first move, so the pointer comes back until the
    // tooltip shows; each rest lasts three seconds, well past the tooltip's half-second delay and
    // the web process's answer, so that a slow answer is not cut off by the next move.
    const std::string move = "xdotool mousemove 1100 700 sleep 0.2 mousemove " + std::to_string(x + 60) +
                             " " + std::to_string(y + 320) + " sleep 0.1 mousemove " +
                             std::to_string(x + 62) + " " + std::to_string(y + 322);
    // Due at once, so the first poll already moves the pointer.
    auto next_move = std::chrono::steady_clock::now();
    ASSERT_TRUE(spin_until(
        [&] {
          // Checked before any move, so a tooltip that is showing is not driven away by the next
          // round.
          if (visible_tooltips() > 0) return true;
          if (std::chrono::steady_clock::now() >= next_move) {
            // The main loop stands still while xdotool runs, and the motion events are handled
            // once it has returned. EXPECT is needed here because ASSERT returns without a value,
            // which a lambda returning bool does not allow.
            EXPECT_EQ(std::system(move.c_str()), 0);
            next_move = std::chrono::steady_clock::now() + std::chrono::seconds(3);
          }
          return false;
        },
        std::chrono::seconds(30)))
        << "no tooltip appeared";
    if (by_command) {
      ASSERT_TRUE(run_js(main_, "return await window.velmoShell.invoke('close_panel');").ok);
    } else {
      gtk_window_close(GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(panel))));
    }
    // The view's disappearance marks the end of the window, whichever way it was closed.
    ASSERT_TRUE(spin_until([&] { return shell_->web_view("panel") == nullptr; }));
    spin_for(std::chrono::milliseconds(1000));  // room for a tooltip that stays or comes back
    EXPECT_EQ(visible_tooltips(), 0) << (by_command ? "close_panel" : "close button");
  }
}

TEST_F(GtkShellTest, OutsideAddressesGoToTheDesktopAndNewWindowsNeverOpen) {
  run_js(main_, "document.getElementById('away').click();");
  run_js(main_, "document.getElementById('blank').click();");
  run_js(main_, "window.open('https://elsewhere.test/popup');");
  run_js(main_, "window.open('file:///etc/hostname');");
  run_js(main_, "document.getElementById('file').click();");
  EXPECT_EQ(run_js(main_, "return await window.velmoShell.openUrl('mailto:help@korvane.example');").text,
            "null");
  EXPECT_EQ(
      run_js(main_, "return await window.velmoShell.openUrl('mailto:x@korvane.example?attach=/etc/passwd');")
          .text,
      "null");
  const auto file =
      run_js(main_, "try { await window.velmoShell.openUrl('file:///etc/passwd'); } catch (e) { return e; }");
  EXPECT_NE(file.text.find("opens only web, e-mail and telephone addresses"), std::string::npos) << file.text;

  // Only the length of this text is used, to know when enough has been written. The order of the
  // lines can vary, since each address is recorded by a separate process.
  const std::string expected =
      "https://elsewhere.test/article\nhttps://elsewhere.test/blank\nhttps://elsewhere.test/popup\n"
      "mailto:help@korvane.example\nmailto:x@korvane.example\n";
  EXPECT_TRUE(spin_until([&] { return opened().size() >= expected.size(); })) << opened();
  // Leaves time for an unwanted extra line, such as one of the file addresses, to turn up before
  // the log is compared.
  spin_for(std::chrono::milliseconds(300));
  std::string got = opened();
  std::vector<std::string> lines;
  // The stream works on its own copy of the text, so got can be reused to receive each line.
  for (std::istringstream in(got); std::getline(in, got);) lines.push_back(got);
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"https://elsewhere.test/article", "https://elsewhere.test/blank",
                                             "https://elsewhere.test/popup", "mailto:help@korvane.example",
                                             "mailto:x@korvane.example"}));
  EXPECT_EQ(shell_->windows().size(), 1u);
  EXPECT_EQ(run_js(main_, "return location.href;").text, "\"velmo://localhost/index.html\"");
}

}  // namespace
}  // namespace velmo::shell

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  // The process id keeps runs that happen at the same time out of each other's files.
  velmo::shell::g_home = fs::temp_directory_path() / ("velmo-shell-test-" + std::to_string(::getpid()));
  // The XDG variables below are set before GTK starts because GLib reads these directories once
  // and remembers them. They also keep the user's real settings and default applications out of
  // the tests.
  fs::create_directories(velmo::shell::g_home);
  ::setenv("XDG_DATA_HOME", (velmo::shell::g_home / "data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (velmo::shell::g_home / "config").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (velmo::shell::g_home / "cache").c_str(), 1);
  fs::create_directories(velmo::shell::g_home / "cache");
  ::setenv("NO_AT_BRIDGE", "1", 1);
  velmo::shell::install_test_opener();
  ::testing::InitGoogleTest(&argc, argv);
  // Unlike gtk_init, this reports a missing display instead of ending the process, which leaves
  // room for a helpful message.
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr,
                 "These tests need an X server: run them through scripts/test.sh, which starts Xvfb.\n");
    return 1;
  }
  // Non-unique, so the application neither claims a name on the session bus nor hands its work to
  // another running instance.
  velmo::shell::g_app = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
  // The tests turn the main loop themselves and never call g_application_run, which would
  // otherwise register the application. It has to be registered before windows are added to it.
  if (!g_application_register(G_APPLICATION(velmo::shell::g_app), nullptr, nullptr)) return 1;
  g_application_hold(G_APPLICATION(velmo::shell::g_app));  // alive between tests' windows
  // The result is kept so that the temporary home can be removed before the process exits with it.
  const int status = RUN_ALL_TESTS();
  fs::remove_all(velmo::shell::g_home);
  return status;
}
