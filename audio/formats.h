#pragma once
// What a device delivers, and how its interleaved samples become the mono floats a Chunker eats.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "audio/chunker.h"

namespace velmo::audio {

// A device's default stream: rate, channel count and sample format. The format is kept as its
// short name ("F32", "I16", "U8", ...) because a device may report formats this program cannot
// read, and the user is told which one.
struct StreamConfig {
  std::uint32_t sample_rate = 0;
  std::uint16_t channels = 0;
  std::string format;
};

// The sample types the capture path reads.
enum class SampleType { F32, I32, I16, U16 };

std::optional<SampleType> sample_type(std::string_view format_name);
std::size_t sample_bytes(SampleType type);

inline float to_float(float s) { return s; }
inline float to_float(std::int32_t s) { return static_cast<float>(s) * (1.0f / 2147483648.0f); }
inline float to_float(std::int16_t s) { return static_cast<float>(s) * (1.0f / 32768.0f); }
inline float to_float(std::uint16_t s) { return (static_cast<float>(s) - 32768.0f) * (1.0f / 32768.0f); }

// Feeds one delivered buffer of interleaved samples to the chunker: frames of `channels` samples
// (a shorter remainder at the end is a frame of its own) are averaged into one value each.
// Trailing bytes that do not make a whole sample are ignored. Does not flush.
template <class Sample>
void push_frames(const void* data, std::size_t bytes, std::uint16_t channels, Chunker& chunker) {
  const auto* base = static_cast<const unsigned char*>(data);
  const std::size_t samples = bytes / sizeof(Sample);
  const std::size_t group = channels == 0 ? 1 : channels;
  std::size_t first = 0;
  chunker.push_many((samples + group - 1) / group, [&] {
    std::size_t in_frame = std::min(group, samples - first);
    float sum = 0.0f;
    for (std::size_t c = 0; c < in_frame; ++c) {
      // memcpy rather than a cast: the server's buffers carry no alignment promise.
      Sample s;
      std::memcpy(&s, base + (first + c) * sizeof(Sample), sizeof(Sample));
      sum += to_float(s);
    }
    first += in_frame;
    return sum / static_cast<float>(in_frame);
  });
}

void push_frames(SampleType type, const void* data, std::size_t bytes, std::uint16_t channels,
                 Chunker& chunker);

}  // namespace velmo::audio
