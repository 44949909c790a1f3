#pragma once
// Which subsystems this program is made of, and how they meet: every command registered in one
// table, and what happens when the main window goes. Plain C++: the platform's parts are handed in.
#include <functional>

#include "common/result.h"
#include "contract/command_table.h"
#include "contract/events.h"
#include "contract/window_shell.h"

namespace velmo::audio {
class AudioHost;
class AudioState;
}  // namespace velmo::audio
namespace velmo::capture {
class CaptureHost;
}  // namespace velmo::capture

namespace velmo::desktop {

// The platform's parts; a subsystem this build does not have, or whose parts are absent, is
// left out and its commands say so.
struct Subsystems {
  shell::WindowShell& windows;
  shell::EventEmitter& events;
  audio::AudioState* audio_state = nullptr;
  audio::AudioHost* audio_host = nullptr;
  capture::CaptureHost* capture_host = nullptr;
};

// Every command of the surface; names whose subsystem is not built answer that they are missing.
shell::CommandTable register_commands(const Subsystems& parts);

// The main window as it is created now. When it goes, every running capture stops: the panel,
// which may stay open, has no control to stop them.
shell::WindowSpec main_window(const Subsystems& parts);
Status open_main_window(const Subsystems& parts);
// Velmo started again while it runs: its main window comes to the front, out of the taskbar if
// minimised, or opens anew when only the panel was left open.
Status present_main_window(const Subsystems& parts);

}  // namespace velmo::desktop
