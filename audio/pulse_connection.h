#pragma once
// One connection to the PulseAudio server (or PipeWire's PulseAudio service): a threaded main
// loop and a context, shared by the host's queries and by every stream made on it. Streams
// keep their connection alive, so a stream outlives a reconnect of the host.
#include <pulse/pulseaudio.h>

#include <memory>
#include <optional>
#include <string>

#include "common/result.h"

namespace velmo::audio {

class PulseConnection {
 public:
  // Connects without autospawning a server; fails with a sentence when no server answers.
  // `server` absent: libpulse's own lookup (PULSE_SERVER, client.conf, the user's socket).
  static Result<std::shared_ptr<PulseConnection>> open(const std::optional<std::string>& server);

  PulseConnection(const PulseConnection&) = delete;
  PulseConnection& operator=(const PulseConnection&) = delete;
  // Never from the main loop's own thread.
  ~PulseConnection();

  pa_threaded_mainloop* loop() const { return loop_; }
  pa_context* context() const { return context_; }
  bool ready() const;  // takes the lock

  // Holds the main loop's lock: every pa_ call outside its callbacks needs it.
  class Lock {
   public:
    explicit Lock(const PulseConnection& connection) : loop_(connection.loop_) {
      pa_threaded_mainloop_lock(loop_);
    }
    ~Lock() { pa_threaded_mainloop_unlock(loop_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    pa_threaded_mainloop* loop_;
  };

  // With the lock held: waits until `operation` is done or cancelled (the server went away).
  // Takes ownership of the operation. Returns false when it did not complete.
  bool wait(pa_operation* operation) const;
  // With the lock held: the description of the context's last error.
  std::string last_error() const;

 private:
  PulseConnection() = default;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  bool loop_running_ = false;
};

// Wording of libpulse errors as this program shows them.
std::string describe_pulse_error(int error);

inline constexpr const char* kNoSoundServer =
    "Velmo cannot reach the sound server. Start PulseAudio or PipeWire, then try again.";

}  // namespace velmo::audio
