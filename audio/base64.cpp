/*
 * Encodes bytes or 16-bit samples as padded Base64 through one shared template, which asks a
 * callable for each byte, so the two appending functions differ only in how they supply bytes.
 */
#include "audio/base64.h"

namespace velmo::audio {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Encodes a stream of bytes produced by `byte_at(i)`, three at a time.
template <class ByteAt>
void encode(std::string& out, std::size_t size, ByteAt byte_at) {
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    std::uint32_t n =
        (std::uint32_t{byte_at(i)} << 16) | (std::uint32_t{byte_at(i + 1)} << 8) | byte_at(i + 2);
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(kAlphabet[(n >> 6) & 63]);
    out.push_back(kAlphabet[n & 63]);
  }
  std::size_t rest = size - i;
  if (rest == 0) return;
  // Missing bits of a short tail stay zero: the single byte 0x4D becomes "TQ==".
  std::uint32_t n = std::uint32_t{byte_at(i)} << 16;
  if (rest == 2) n |= std::uint32_t{byte_at(i + 1)} << 8;
  out.push_back(kAlphabet[(n >> 18) & 63]);
  out.push_back(kAlphabet[(n >> 12) & 63]);
  out.push_back(rest == 2 ? kAlphabet[(n >> 6) & 63] : '=');
  out.push_back('=');
}

}  // namespace

// Rounds up to whole groups of three: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
std::size_t base64_size(std::size_t bytes) { return (bytes + 2) / 3 * 4; }

void append_base64(std::string& out, std::span<const std::uint8_t> bytes) {
  out.reserve(out.size() + base64_size(bytes.size()));
  encode(out, bytes.size(), [&](std::size_t i) { return bytes[i]; });
}

void append_base64_pcm16(std::string& out, std::span<const std::int16_t> samples) {
  out.reserve(out.size() + base64_size(samples.size() * 2));
  // Shifting and masking fixes the byte order whatever the machine's own: sample -2 is 0xFFFE and
  // goes out as 0xFE, 0xFF.
  encode(out, samples.size() * 2, [&](std::size_t i) -> std::uint8_t {
    auto value = static_cast<std::uint16_t>(samples[i / 2]);
    return static_cast<std::uint8_t>((i % 2 == 0) ? (value & 0xff) : (value >> 8));
  });
}

}  // namespace velmo::audio
