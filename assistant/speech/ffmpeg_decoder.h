#pragma once
// Compressed recordings (the browser's WebM/Opus or Ogg, and a few other common containers)
// decoded to 16 kHz mono through the `ffmpeg` command.
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace velmo::assistant {

// The longest recording transcribed at once; utterances are far shorter. A little more is
// decoded, so that a longer one can be told from one just within the limit.
inline constexpr int kMaxRecordingSeconds = 60;
inline constexpr int kMaxDecodeSeconds = kMaxRecordingSeconds + 1;

// At most kMaxDecodeSeconds of the recording.
Result<std::vector<std::int16_t>> ffmpeg_decode_16k(std::string_view bytes);

}  // namespace velmo::assistant
