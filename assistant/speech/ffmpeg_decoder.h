#pragma once
// Compressed recordings (the browser's WebM/Opus or Ogg, and a few other common containers)
// decoded to 16 kHz mono through the `ffmpeg` command.
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace velmo::assistant {

// The longest stretch decoded from one upload; utterances are far shorter.
inline constexpr int kMaxDecodeSeconds = 120;

Result<std::vector<std::int16_t>> ffmpeg_decode_16k(std::string_view bytes);

}  // namespace velmo::assistant
