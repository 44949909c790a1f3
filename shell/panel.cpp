/*
 * Builds the answer panel's window and registers the commands that open, close and query it. The
 * handlers share one record of the path the panel shows, which open_panel uses to tell a repeated
 * request from a change of session. Opening and closing are announced as events: "panel-opened"
 * after a window is created, "panel-closed" from its destroy callback.
 */
#include "shell/panel.h"

#include <cctype>
#include <memory>
#include <mutex>
#include <utility>

#include "contract/hidden.h"

namespace velmo::shell {

const char* const kPanelNotOnTop =
    "This desktop does not let Velmo keep the answer panel above other windows or on every workspace. "
    "When the meeting covers the panel, click it or pick it from your window list to bring it forward.";

std::string sanitise_panel_id(std::string_view session_id) {
  std::string kept;
  for (char c : session_id) {
    const auto byte = static_cast<unsigned char>(c);
    // The range check comes first because std::isalnum depends on the locale for bytes above
    // ASCII. "../a b-1" becomes "ab-1"; an id with no permitted character gives an empty string.
    if ((byte < 0x80 && std::isalnum(byte)) || c == '-') kept += c;
  }
  return kept;
}

WindowSpec panel_window_spec(std::string_view session_id, bool protect) {
  WindowSpec spec;
  spec.label = std::string(kPanelLabel);
  spec.path = "panel/" + sanitise_panel_id(session_id);
  spec.title = "Velmo answers";
  spec.width = 400;
  spec.height = 560;
  spec.min_width = 300;
  spec.min_height = 260;
  spec.always_on_top = true;
  spec.all_workspaces = true;
  spec.protected_from_capture = protect;
  return spec;
}

// The handlers keep references to windows and events, so both must outlive the table's use of
// them.
void register_panel_commands(CommandTable& table, WindowShell& windows, EventEmitter& events) {
  // The path the open panel was last pointed at; empty while no panel is open.
  struct Shown {
    std::mutex mutex;
    std::string path;
    // Not reset when the panel closes, so the notice is given once per registration, not once per
    // panel.
    bool told_not_on_top = false;
  };
  // Shared ownership keeps the record alive for the handlers and the destroy callback after this
  // function has returned.
  auto shown = std::make_shared<Shown>();
  const auto set_shown = [shown](std::string path) {
    std::lock_guard lock(shown->mutex);
    shown->path = std::move(path);
  };

  table.add("open_panel", CommandThread::worker, [&windows, &events, shown, set_shown](const Json& args) {
    const auto session_id = required_string(args, "sessionId", "open_panel");
    if (!session_id) return CommandResult::fail(session_id.error());
    WindowSpec spec = panel_window_spec(session_id.value(), hidden_flag());
    if (windows.has_window(kPanelLabel)) {
      // Asked for another session: the open panel follows it rather than showing the old one.
      bool same = false;
      {
        // The lock covers only the comparison. set_shown takes the same mutex, which is not
        // recursive, so it must be free again by then.
        std::lock_guard lock(shown->mutex);
        same = shown->path == spec.path;
      }
      if (!same) {
        const Status loaded = windows.load(kPanelLabel, spec.path);
        if (!loaded) return CommandResult::fail(loaded.error());
        // Recorded only after a successful load; after a failure the old path stays and the next
        // request tries again.
        set_shown(spec.path);
      }
      (void)windows.unminimise(kPanelLabel);
      (void)windows.show(kPanelLabel);
      (void)windows.focus(kPanelLabel);
      return CommandResult::ok(nullptr);
    }
    spec.on_destroyed = [&events, set_shown] {
      // The callback belongs to the window, so the path is cleared and the event sent when the
      // window goes without close_panel as well.
      set_shown("");
      events.emit("panel-closed", nullptr);
    };
    const Status created = windows.create_window(spec);
    if (!created) return CommandResult::fail(created.error());
    set_shown(spec.path);
    events.emit("panel-opened", nullptr);
    if (!windows.can_keep_above()) {
      std::lock_guard lock(shown->mutex);
      // std::exchange returns the old value, so only the first caller gets the notice. It is an ok
      // result because the panel did open.
      if (!std::exchange(shown->told_not_on_top, true)) return CommandResult::ok(kPanelNotOnTop);
    }
    return CommandResult::ok(nullptr);
  });

  table.add("close_panel", CommandThread::worker, [&windows](const Json&) {
    // Closing a panel that isn't open counts as success, so the command can be repeated.
    if (!windows.has_window(kPanelLabel)) return CommandResult::ok(nullptr);
    const Status destroyed = windows.destroy(kPanelLabel);
    if (!destroyed) return CommandResult::fail(destroyed.error());
    return CommandResult::ok(nullptr);
  });

  table.add("is_panel_open", CommandThread::worker,
            [&windows](const Json&) { return CommandResult::ok(windows.has_window(kPanelLabel)); });

  // The console tells the panel of a new answer at once instead of leaving it to the panel's
  // next poll. Every window hears it; each page keeps only its own session's.
  table.add("announce_answer", CommandThread::main, [&events](const Json& args) {
    const auto session_id = required_string(args, "sessionId", "announce_answer");
    if (!session_id) return CommandResult::fail(session_id.error());
    const auto answer = args.find("answer");
    if (answer == args.end() || !answer->is_object()) {
      return CommandResult::fail(
          "The command announce_answer needs the argument answer as an answer record. Reload the window.");
    }
    events.emit("answer-ready", Json{{"session_id", session_id.value()}, {"answer", *answer}});
    return CommandResult::ok(nullptr);
  });
}

}  // namespace velmo::shell
