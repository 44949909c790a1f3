#pragma once
// The program's view of the desktop's windows. The core's rules (panel, capture-hidden mode,
// main window) are written against this interface; `gtk_shell.cpp` implements it on Linux.
// Every method may be called from any thread: the binding carries window work over to the main
// loop and, where a result is needed, waits for it there.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace velmo::shell {

// What a window may load itself; every other address goes to the desktop's handler, or nowhere.
enum class Navigation {
  own_pages,    // the app's own pages only (the panel, and any window by default)
  main_window,  // the main window's link rules, which also let in localhost and the web site
};

struct WindowSpec {
  std::string label;
  std::string path;  // inside the embedded front end, without a leading "/": "index.html", "panel/abc"
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool always_on_top = false;
  bool all_workspaces = false;
  bool protected_from_capture = false;
  Navigation navigation = Navigation::own_pages;  // new windows are never opened, whichever it is
  // Runs on the main thread once this window has been destroyed, however that happened.
  std::function<void()> on_destroyed;
};

struct WindowInfo {
  std::string label;
  std::string title;
  bool minimised = false;
  bool visible = false;
  // The toolkit's handle of the top-level window for the platform's screenshot code: an X11
  // window id on Linux. Empty when the window has none (not realised yet, or no X11).
  std::optional<std::uint64_t> native_id;
};

// A window's contents as the toolkit draws them: 8-bit R, G, B, A, row after row.
struct WindowPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

class WindowShell {
 public:
  virtual ~WindowShell() = default;

  virtual Status create_window(const WindowSpec& spec) = 0;
  virtual bool has_window(std::string_view label) = 0;
  virtual std::vector<WindowInfo> windows() = 0;

  // Requests; failures carry the toolkit's sentence.
  // Shows another page of the embedded front end in the window (`path` as in WindowSpec).
  virtual Status load(std::string_view label, std::string_view path) = 0;
  virtual Status unminimise(std::string_view label) = 0;
  virtual Status show(std::string_view label) = 0;
  // Takes the window off the screen until show(), which puts it back where it was.
  virtual Status hide(std::string_view label) = 0;
  virtual Status focus(std::string_view label) = 0;
  // Destroys without asking the page; does not wait for the window to be gone.
  virtual Status destroy(std::string_view label) = 0;

  // Whether this desktop can keep a window out of other programs' screen captures.
  virtual bool can_protect_content() const = 0;
  virtual Status set_content_protection(std::string_view label, bool protect) = 0;

  // Whether a window asked to stay above the others and on every workspace is kept there. On
  // Wayland only the compositor decides, and a program's request is not even heard.
  virtual bool can_keep_above() const = 0;
  // The window's own rendering, drawn by the toolkit rather than read from the screen: where the
  // program has no handle to photograph its window by (Wayland), this still shows the window
  // and nothing else.
  virtual Result<WindowPicture> render_window(std::string_view label) = 0;

  virtual void post_to_main(std::function<void()> work) = 0;
};

}  // namespace velmo::shell
