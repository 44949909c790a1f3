#pragma once
// Test helpers: WAV files built in memory, and speech made by espeak-ng (then sox/ffmpeg), so
// that the recogniser is tested on real sound without recordings in the repository.
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "assistant/speech/transcriber.h"
#include "common/process.h"

namespace velmo::assistant::testing {

inline void put_u32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline void put_u16(std::string& s, std::uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}

// A canonical 44-byte-header WAV around already encoded sample bytes.
inline std::string wav_file(std::uint16_t format, std::uint16_t channels, std::uint32_t rate,
                            std::uint16_t bits, const std::string& data,
                            std::uint32_t claimed_data_size = 0) {
  std::string s = "RIFF";
  put_u32(s, static_cast<std::uint32_t>(36 + data.size()));
  s += "WAVEfmt ";
  put_u32(s, 16);
  put_u16(s, format);
  put_u16(s, channels);
  put_u32(s, rate);
  put_u32(s, rate * channels * bits / 8);
  put_u16(s, static_cast<std::uint16_t>(channels * bits / 8));
  put_u16(s, bits);
  s += "data";
  put_u32(s, claimed_data_size ? claimed_data_size : static_cast<std::uint32_t>(data.size()));
  return s + data;
}

inline std::string pcm16_wav(const std::vector<std::int16_t>& samples, std::uint32_t rate) {
  std::string data;
  for (auto v : samples) put_u16(data, static_cast<std::uint16_t>(v));
  return wav_file(1, 1, rate, 16, data);
}

inline std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A scratch folder for the helper programs' files, removed at the end of the test.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmo-speech-test-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// `text` spoken by espeak-ng with `voice`, as 16-bit mono WAV at `rate`. Empty when a helper
// program is missing (the test then fails on the empty audio with the reason).
inline std::string spoken_wav(const std::string& voice, const std::string& text, int rate = 16000) {
  ScratchDir dir;
  const auto raw = dir / "raw.wav";
  const auto out = dir / "out.wav";
  run_and_capture({"espeak-ng", "-v", voice, "-s", "130", "-w", raw.string(), text});
  // -D: no dither. sox dithers by default when it reduces the sample size, which adds fresh random
  // noise to every run, and the recogniser hears a different sentence now and then.
  run_and_capture(
      {"sox", "-D", raw.string(), "-r", std::to_string(rate), "-c", "1", "-b", "16", out.string()});
  return read_bytes(out);
}

// The WAV converted by ffmpeg to another container ("webm", "ogg") with Opus, as a browser's
// recorder makes it.
inline std::string converted(const std::string& wav, const std::string& extension) {
  ScratchDir dir;
  const auto in = dir / "in.wav";
  const auto out = dir / ("out." + extension);
  std::ofstream(in, std::ios::binary) << wav;
  run_and_capture({"ffmpeg", "-nostdin", "-loglevel", "error", "-i", in.string(), "-c:a", "libopus", "-b:a",
                   "32k", out.string()});
  return read_bytes(out);
}

// Two recordings joined end to end with `gap_seconds` of silence between them, as 16 kHz WAV.
inline std::string joined_with_gap(const std::string& first, const std::string& second, double gap_seconds) {
  auto a = decode_to_16k_mono(first, "audio/wav");
  auto b = decode_to_16k_mono(second, "audio/wav");
  if (!a || !b) return {};
  std::vector<std::int16_t> all = a.value();
  all.resize(all.size() + static_cast<std::size_t>(gap_seconds * 16000), 0);
  all.insert(all.end(), b.value().begin(), b.value().end());
  return pcm16_wav(all, 16000);
}

}  // namespace velmo::assistant::testing
