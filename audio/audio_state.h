#pragma once
// The registry of running captures, one per source name ("mic", "system", "test-mic", or any
// name a caller picks), and the protocol that runs each capture on a thread of its own.
//
// A capture's thread opens its stream, reports once, then sleeps on its stop channel until the
// registry drops or signals its entry, and releases the stream where it opened it. The registry
// mutex guards only the map and the stop messages; nobody waits for a capture thread while
// holding it, so a device that is slow to open never blocks stop_audio_capture.
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/audio_host.h"
#include "audio/channels.h"
#include "common/result.h"

namespace velmo::audio {

inline constexpr const char* kThreadStoppedUnexpectedly = "Audio thread stopped unexpectedly";

// Opens and starts a capture's stream, on the capture's own thread.
using StartRoutine = std::function<Result<std::unique_ptr<InputStream>>()>;

class AudioState {
 public:
  AudioState() = default;
  AudioState(const AudioState&) = delete;
  AudioState& operator=(const AudioState&) = delete;

  // Stops a capture already running under `source`, starts a new capture thread with `start`
  // and waits, without a time limit, until it has started or failed. Nothing is registered
  // after a failure.
  Status run_capture(const std::string& source, StartRoutine start);

  // Stops every capture named `source` (compared byte for byte), or every capture when no name
  // is given. Does not wait for their threads. Returns how many were stopped.
  std::size_t stop_source(std::optional<std::string_view> source);

  // The registered source names, in order; for diagnostics and tests.
  std::vector<std::string> sources() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, StopSender, std::less<>> captures_;
};

}  // namespace velmo::audio
