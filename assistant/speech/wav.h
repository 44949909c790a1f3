#pragma once
// Reading WAV files and bringing any rate down or up to the recogniser's 16 kHz mono.
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace velmo::assistant {

struct MonoAudio {
  std::vector<float> samples;  // -1..1, channels averaged
  int rate = 0;
};

// True when the bytes begin like a RIFF/WAVE file.
bool looks_like_wav(std::string_view bytes);

// PCM 8/16/24/32-bit integer and 32/64-bit float, plain or WAVE_FORMAT_EXTENSIBLE, any channel
// count. A data chunk that claims more bytes than the file holds is read as far as it goes
// (recorders that were stopped abruptly leave such files).
Result<MonoAudio> read_wav(std::string_view bytes);

// Linear-phase low-pass before decimation so that speech above 8 kHz does not fold back into
// the band the recogniser listens to; linear interpolation between the filtered samples.
std::vector<std::int16_t> resample_to_16k(const MonoAudio& audio);

}  // namespace velmo::assistant
