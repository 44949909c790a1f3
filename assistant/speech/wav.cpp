/*
 * Reads WAV bytes into mono floats in -1..1 and converts those to 16-bit samples at 16 kHz.
 * read_wav() walks the RIFF chunks, takes the layout from "fmt ", then decodes "data" through
 * sample_at() and averages the channels. resample_to_16k() filters when the rate must drop and
 * then interpolates. Nothing is kept between calls, and the input bytes are only read.
 */
#include "assistant/speech/wav.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "assistant/speech/transcriber.h"

namespace velmo::assistant {
namespace {

std::uint32_t read_u32(const unsigned char* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}
std::uint16_t read_u16(const unsigned char* p) { return std::uint16_t(p[0] | p[1] << 8); }

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

// The caller must already have checked the format: 1 to 4 bytes for PCM, 4 or 8 for float. NaN and
// infinity become 0, as a single one would otherwise spoil every filtered sample near it.
float sample_at(const unsigned char* p, std::uint16_t format, int bytes) {
  if (format == kFormatFloat) {
    if (bytes == 4) {
      float f;
      std::memcpy(&f, p, 4);
      return std::isfinite(f) ? std::clamp(f, -1.0f, 1.0f) : 0.0f;
    }
    double d;
    std::memcpy(&d, p, 8);
    return std::isfinite(d) ? static_cast<float>(std::clamp(d, -1.0, 1.0)) : 0.0f;
  }
  switch (bytes) {
    case 1:
      // 8-bit WAV is unsigned with its midpoint at 128, so 0 gives -1 and 128 gives 0.
      return (float(p[0]) - 128.0f) / 128.0f;
    case 2:
      return float(std::int16_t(read_u16(p))) / 32768.0f;
    case 3: {
      // The three bytes go into the top of the word so that the shift back down extends the sign:
      // FF FF FF becomes -1, not 16777215.
      std::int32_t v = std::int32_t(p[0] << 8 | p[1] << 16 | std::uint32_t(p[2]) << 24) >> 8;
      return float(v) / 8388608.0f;
    }
    default:
      return float(std::int32_t(read_u32(p))) / 2147483648.0f;
  }
}

}  // namespace

bool looks_like_wav(std::string_view bytes) {
  return bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WAVE";
}

Result<MonoAudio> read_wav(std::string_view bytes) {
  using R = Result<MonoAudio>;
  const std::string unreadable =
      "The WAV recording could not be read. Record it again and send it once more.";
  if (!looks_like_wav(bytes)) return R::fail(unreadable);
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();

  std::uint16_t format = 0, channels = 0, bits = 0;
  std::uint32_t rate = 0;
  bool have_format = false;
  std::size_t pos = 12;
  while (pos + 8 <= size) {
    const std::string_view id = bytes.substr(pos, 4);
    const std::uint64_t length = read_u32(data + pos + 4);
    const std::size_t body = pos + 8;
    if (id == "fmt ") {
      if (length < 16 || body + 16 > size) return R::fail(unreadable);
      format = read_u16(data + body);
      channels = read_u16(data + body + 2);
      rate = read_u32(data + body + 4);
      bits = read_u16(data + body + 14);
      // The extensible format keeps the real format code in the first two bytes of its sub-format
      // field, 24 bytes into the chunk. If the chunk is too short for it, the code stays 0xFFFE
      // and is refused below.
      if (format == kFormatExtensible && length >= 40 && body + 26 <= size)
        format = read_u16(data + body + 24);
      have_format = true;
    } else if (id == "data") {
      if (!have_format) return R::fail(unreadable);
      const bool supported =
          (format == kFormatPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32)) ||
          (format == kFormatFloat && (bits == 32 || bits == 64));
      // Zero channels must be refused before frame_bytes is used as a divisor.
      if (!supported || channels == 0 || rate < 1000 || rate > 384000) {
        return R::fail("This WAV recording uses a sample format that cannot be read. Send 16-bit PCM audio.");
      }
      const int sample_bytes = bits / 8;
      const std::size_t frame_bytes = std::size_t(sample_bytes) * channels;
      // The claimed length may exceed what is there, as in a cut-off recording, so the bytes
      // present set the limit. With 16-bit stereo, 10 bytes give 2 frames and the last 2 bytes are
      // dropped.
      const std::size_t available = std::min<std::uint64_t>(length, size - body);
      const std::size_t frames = available / frame_bytes;
      MonoAudio out;
      out.rate = static_cast<int>(rate);
      out.samples.resize(frames);
      for (std::size_t i = 0; i < frames; ++i) {
        const unsigned char* frame = data + body + i * frame_bytes;
        float sum = 0;
        for (int c = 0; c < channels; ++c) sum += sample_at(frame + c * sample_bytes, format, sample_bytes);
        out.samples[i] = sum / channels;
      }
      return R::ok(std::move(out));
    }
    // A length of 5 moves on by 6. A length past the end stops the loop, and the file is reported
    // as unreadable.
    pos = body + length + (length & 1);  // chunks are padded to even lengths
  }
  return R::fail(unreadable);
}

std::vector<std::int16_t> resample_to_16k(const MonoAudio& audio) {
  const std::vector<float>* source = &audio.samples;
  std::vector<float> filtered;
  // Without this filter, sound above 8 kHz would fold back into the speech band when samples are
  // dropped. Raising the rate has no such problem.
  if (audio.rate > kRecogniserRate) {
    // Windowed-sinc low-pass at 7.6 kHz (a little under the new Nyquist frequency).
    const double cutoff = 7600.0 / audio.rate;
    constexpr int kHalf = 24;
    std::vector<float> taps(2 * kHalf + 1);
    double total = 0;
    for (int k = -kHalf; k <= kHalf; ++k) {
      const double x = 2 * cutoff * k;
      const double sinc = k == 0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
      const double window = 0.54 + 0.46 * std::cos(std::numbers::pi * k / kHalf);
      taps[k + kHalf] = static_cast<float>(sinc * window);
      total += sinc * window;
    }
    // Makes the taps sum to 1, so the filter leaves the level of low frequencies unchanged.
    for (auto& t : taps) t = static_cast<float>(t / total);
    const auto n = static_cast<long>(audio.samples.size());
    filtered.resize(audio.samples.size());
    for (long i = 0; i < n; ++i) {
      float acc = 0;
      for (int k = -kHalf; k <= kHalf; ++k) {
        const long j = i + k;
        // Positions outside the recording count as silence, which also keeps the index in range.
        if (j >= 0 && j < n) acc += taps[k + kHalf] * audio.samples[j];
      }
      filtered[i] = acc;
    }
    source = &filtered;
  }
  const auto& in = *source;
  std::vector<std::int16_t> out;
  if (in.empty() || audio.rate <= 0) return out;
  const double step = double(audio.rate) / kRecogniserRate;
  // The last output must not lie past the last input: 48,000 samples at 48 kHz have step 3, so
  // floor(47999 / 3) + 1 = 16,000. The empty check comes first because size() - 1 would wrap.
  const auto count = static_cast<std::size_t>(std::floor((in.size() - 1) / step)) + 1;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // At 14.7 kHz the step is 0.91875, so output 1 is about 8% of in[0] and 92% of in[1].
    const double at = i * step;
    const auto j = static_cast<std::size_t>(at);
    const double frac = at - j;
    const float next = j + 1 < in.size() ? in[j + 1] : in[j];
    const double v = in[j] * (1 - frac) + next * frac;
    // The filter can overshoot full scale, so clamping comes before the conversion to 16 bits.
    out.push_back(static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0)));
  }
  return out;
}

}  // namespace velmo::assistant
