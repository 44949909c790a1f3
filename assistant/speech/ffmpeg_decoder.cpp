#include "assistant/speech/ffmpeg_decoder.h"

#include <cstring>
#include <string>

#include "assistant/speech/temp_file.h"
#include "common/process.h"

namespace velmo::assistant {
namespace {

// FFmpeg's demuxer is chosen from the file's own first bytes and named on the command line, so
// that an upload can never make FFmpeg probe its way into a playlist or concat format that
// reads other files or addresses.
const char* demuxer_for(std::string_view b) {
  auto starts = [&](std::string_view magic, std::size_t at = 0) {
    return b.size() >= at + magic.size() && b.substr(at, magic.size()) == magic;
  };
  if (starts("\x1A\x45\xDF\xA3")) return "matroska";  // WebM is Matroska
  if (starts("OggS")) return "ogg";
  if (starts("fLaC")) return "flac";
  if (starts("ftyp", 4)) return "mov";  // MP4 / M4A (Safari's recorder)
  if (starts("ID3") || (b.size() >= 2 && static_cast<unsigned char>(b[0]) == 0xFF &&
                        (static_cast<unsigned char>(b[1]) & 0xE0) == 0xE0)) {
    return "mp3";
  }
  return nullptr;
}

}  // namespace

Result<std::vector<std::int16_t>> ffmpeg_decode_16k(std::string_view bytes) {
  using R = Result<std::vector<std::int16_t>>;
  const char* demuxer = demuxer_for(bytes);
  if (!demuxer) {
    return R::fail("This recording's format cannot be read. Send WAV, WebM or Ogg audio.");
  }
  TempFile input(bytes);
  if (!input.ok()) {
    return R::fail("The recording could not be stored for decoding. Free some disk space and try again.");
  }
  auto pcm = run_and_capture({"ffmpeg",
                              "-nostdin",
                              "-hide_banner",
                              "-loglevel",
                              "error",
                              "-protocol_whitelist",
                              "file,pipe",
                              "-f",
                              demuxer,
                              "-i",
                              "file:" + input.path(),
                              "-vn",
                              "-t",
                              std::to_string(kMaxDecodeSeconds),
                              "-ac",
                              "1",
                              "-ar",
                              "16000",
                              "-f",
                              "s16le",
                              "-acodec",
                              "pcm_s16le",
                              "pipe:1"});
  if (!pcm) {
    return R::fail("FFmpeg is needed to read browser recordings and could not be started (" + pcm.error() +
                   "). Install the ffmpeg package and try again.");
  }
  const std::string& raw = pcm.value();
  if (raw.empty()) {
    return R::fail("The recording could not be decoded. Record it again and send it once more.");
  }
  std::vector<std::int16_t> samples(raw.size() / 2);
  std::memcpy(samples.data(), raw.data(), samples.size() * 2);  // s16le on a little-endian host
  return R::ok(std::move(samples));
}

}  // namespace velmo::assistant
