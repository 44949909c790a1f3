/*
 * Feeds the sound a host captures from the computer into a Chunker. start_system_audio_now asks
 * the host for support, then gives run_capture a routine that opens the stream; after that each
 * delivered buffer passes through push_system_audio while the chunker's mutex is held.
 */
#include "audio/system_audio.h"

#include <cstring>
#include <mutex>

#include "audio/microphone.h"

namespace velmo::audio {

std::string screen_audio_permission_error(const std::string& description) {
  return "Allow Velmo in System Settings \u203a Privacy & Security \u203a Screen & System Audio Recording, "
         "then "
         "try again. (" +
         description + ")";
}

Status macos_system_audio_gate(std::uint32_t macos_major) {
  return macos_major >= 13 ? ok_status() : Status::fail(kNeedsMacos13);
}

// Null data pushes nothing but still reaches the flush. Samples are copied out with memcpy, so the
// buffer needs no float alignment; 10 bytes give two samples and the last two bytes are ignored.
void push_system_audio(const void* data, std::size_t bytes, Chunker& chunker, shell::EventEmitter& events) {
  if (data != nullptr) {
    const auto* base = static_cast<const unsigned char*>(data);
    std::size_t offset = 0;
    chunker.push_many(bytes / 4, [&] {
      float sample;
      std::memcpy(&sample, base + offset, 4);
      offset += 4;
      return sample;
    });
  }
  chunker.flush_if_ready(events);
}

Result<std::unique_ptr<InputStream>> start_system_audio_stream(AudioHost& host, shell::EventEmitter& events) {
  struct GuardedChunker {
    std::mutex mutex;
    Chunker chunker{kSystemAudioRate, kSystemSource};
  };
  // The lock is uncontended in practice; it keeps the Chunker to one thread at a time even on
  // platforms whose delivery queue may hop between threads.
  auto guarded = std::make_shared<GuardedChunker>();
  // The callback shares ownership of the chunker, which therefore outlives this function, but
  // holds `events` by reference, so the emitter must outlive the stream.
  auto on_data = [guarded, &events](const void* data, std::size_t bytes) {
    std::lock_guard lock(guarded->mutex);
    push_system_audio(data, bytes, guarded->chunker, events);
  };
  return host.start_system_audio_stream(std::move(on_data), report_stream_error);
}

Result<std::string> start_system_audio_now(AudioState& state, AudioHost& host, shell::EventEmitter& events) {
  if (Status supported = host.system_audio_supported(); !supported) {
    return Result<std::string>::fail(supported.error());
  }
  Status started =
      state.run_capture(kSystemSource, [&host, &events] { return start_system_audio_stream(host, events); });
  if (!started) return Result<std::string>::fail(started.error());
  return Result<std::string>::ok(kRecordingTheCall);
}

}  // namespace velmo::audio
