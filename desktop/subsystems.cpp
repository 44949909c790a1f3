/*
 * Assembles the program from the parts it is handed. The command table starts out with
 * placeholders, and the subsystems that are present then register their own commands in it. The
 * window functions share one specification, so a main window that is opened again gets the same
 * closing behaviour as the first.
 */
#include "desktop/subsystems.h"

#include <optional>

#include "shell/capture_hidden.h"
#include "shell/main_window.h"
#include "shell/panel.h"
#if VELMO_HAVE_AUDIO
#include "audio/audio_state.h"
#include "audio/commands.h"
#endif
#if VELMO_HAVE_CAPTURE
#include "capture/commands.h"
#endif

namespace velmo::desktop {

shell::CommandTable register_commands(const Subsystems& parts) {
  shell::CommandTable table = shell::CommandTable::with_placeholders();
  shell::register_capture_hidden_commands(table, parts.windows);
  shell::register_panel_commands(table, parts.windows, parts.events);
#if VELMO_HAVE_AUDIO
  // Both parts are needed; with either one absent the placeholders stay in the table.
  if (parts.audio_state && parts.audio_host)
    audio::register_commands(table, parts.events, *parts.audio_state, *parts.audio_host);
#endif
#if VELMO_HAVE_CAPTURE
  if (parts.capture_host) capture::register_commands(table, parts.windows, *parts.capture_host);
#endif
  return table;
}

shell::WindowSpec main_window(const Subsystems& parts) {
  std::function<void()> on_closed;
#if VELMO_HAVE_AUDIO
  // Copies the pointer, not a reference to parts, so the callback may outlive parts but not the
  // audio state. An empty source means all of them.
  if (auto* state = parts.audio_state) on_closed = [state] { state->stop_source(std::nullopt); };
#endif
  return shell::main_window_now(std::move(on_closed));
}

Status open_main_window(const Subsystems& parts) { return parts.windows.create_window(main_window(parts)); }

Status present_main_window(const Subsystems& parts) {
  if (!parts.windows.has_window(shell::kMainLabel)) return open_main_window(parts);
  // A step that fails ends the sequence, and its error is returned.
  if (Status shown = parts.windows.unminimise(shell::kMainLabel); !shown) return shown;
  if (Status shown = parts.windows.show(shell::kMainLabel); !shown) return shown;
  return parts.windows.focus(shell::kMainLabel);
}

}  // namespace velmo::desktop
