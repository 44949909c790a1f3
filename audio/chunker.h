#pragma once
// Turns one capture's mono float samples, at whatever rate the device runs, into 16-bit audio of
// at most 16 kHz and hands it to the front end as "audio-chunk" events of about half a second.
//
// Reduction is a plain box filter: each output sample is the mean of the inputs since the last
// one, with the fractional part of the step carried over so that a 44.1 kHz device still yields
// exactly 16000 samples a second in the long run. Speech recognition downstream wants 16 kHz
// and nothing finer, so there is no interpolation or dithering to pay for on the audio thread.
//
// One Chunker belongs to one capture and is used by one thread at a time. push() must stay
// cheap and allocation-free: it runs on the sound server's thread for every sample.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "contract/events.h"

namespace velmo::audio {

inline constexpr std::uint32_t kMaxOutputRate = 16000;

// The output conversion: clamp to [-1, 1], scale by 32767, truncate toward zero. So +1.0 gives
// 32767, -1.0 gives -32767, and -32768 never occurs; not-a-number gives silence.
inline std::int16_t to_pcm16(float mean) {
  if (std::isnan(mean)) return 0;
  float scaled = std::clamp(mean, -1.0f, 1.0f) * 32767.0f;
  scaled = std::clamp(scaled, -32768.0f, 32767.0f);
  return static_cast<std::int16_t>(scaled);
}

class Chunker {
 public:
  Chunker(std::uint32_t input_rate, std::string source);

  void push(float sample) {
    push_many(1, [sample] { return sample; });
  }

  // Pushes `n` samples, each produced by calling `next()`. The capture callbacks use this: with
  // the running sum and phase held in locals, the compiler keeps them in registers instead of
  // reloading them after every store, which roughly doubles the rate.
  template <class Next>
  void push_many(std::size_t n, Next next) {
    float sum = sum_;
    std::uint32_t count = count_;
    double phase = phase_;
    const double step = step_;
    for (std::size_t i = 0; i < n; ++i) {
      sum += next();
      ++count;
      phase += 1.0;
      if (phase < step) continue;
      // Capacity for a full second is reserved up front, so this only allocates when a single
      // buffer carries more than half a second of audio.
      pending_.push_back(to_pcm16(sum / static_cast<float>(count)));
      sum = 0.0f;
      count = 0;
      phase -= step;
    }
    sum_ = sum;
    count_ = count;
    phase_ = phase;
  }

  // Emits everything waiting as one "audio-chunk" once half a second of output has gathered.
  // Called once after each delivered buffer, so chunk boundaries fall on buffer boundaries.
  void flush_if_ready(shell::EventEmitter& events);

  std::uint32_t out_rate() const { return out_rate_; }
  double step() const { return step_; }
  const std::string& source() const { return source_; }
  std::size_t pending_samples() const { return pending_.size(); }

 private:
  std::vector<std::int16_t> pending_;
  std::string source_;
  // The start of every payload, {"source":...,"rate":...,"pcm":", made once: only the Base64
  // text changes from chunk to chunk.
  std::string payload_prefix_;
  double step_ = 1.0;
  double phase_ = 0.0;
  float sum_ = 0.0f;
  std::uint32_t count_ = 0;
  std::uint32_t out_rate_ = 1;
};

}  // namespace velmo::audio
