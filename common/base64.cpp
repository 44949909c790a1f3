#include "common/base64.h"

namespace velmo {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

char* put_group(char* dst, std::uint32_t n) {
  *dst++ = kAlphabet[(n >> 18) & 63];
  *dst++ = kAlphabet[(n >> 12) & 63];
  *dst++ = kAlphabet[(n >> 6) & 63];
  *dst++ = kAlphabet[n & 63];
  return dst;
}

// Appends the text of `size` bytes produced by `byte_at(i)`, three at a time, to `out`.
template <class ByteAt>
void append_encoded(std::string& out, std::size_t size, ByteAt byte_at) {
  const std::size_t start = out.size();
  out.resize(start + base64_size(size));
  char* dst = out.data() + start;
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    dst = put_group(
        dst, (std::uint32_t{byte_at(i)} << 16) | (std::uint32_t{byte_at(i + 1)} << 8) | byte_at(i + 2));
  }
  const std::size_t rest = size - i;
  if (rest == 0) return;
  std::uint32_t n = std::uint32_t{byte_at(i)} << 16;
  if (rest == 2) n |= std::uint32_t{byte_at(i + 1)} << 8;
  dst = put_group(dst, n);
  dst[-1] = '=';
  if (rest == 1) dst[-2] = '=';
}

}  // namespace

std::size_t base64_size(std::size_t bytes) { return (bytes + 2) / 3 * 4; }

std::string base64_encode(std::string_view bytes) {
  std::string out;
  append_encoded(out, bytes.size(), [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); });
  return out;
}

void append_base64(std::string& out, std::span<const std::uint8_t> bytes) {
  append_encoded(out, bytes.size(), [&](std::size_t i) { return bytes[i]; });
}

void append_base64_pcm16(std::string& out, std::span<const std::int16_t> samples) {
  // Three samples are six bytes are eight characters: whole groups are encoded straight into
  // the string, the last one or two samples by the byte-wise path.
  const std::size_t groups = samples.size() / 3;
  const std::size_t start = out.size();
  out.resize(start + groups * 8);
  char* dst = out.data() + start;
  for (std::size_t g = 0; g < groups; ++g) {
    std::uint32_t a = static_cast<std::uint16_t>(samples[3 * g]);
    std::uint32_t b = static_cast<std::uint16_t>(samples[3 * g + 1]);
    std::uint32_t c = static_cast<std::uint16_t>(samples[3 * g + 2]);
    // Bytes in order: a lo, a hi, b lo | b hi, c lo, c hi.
    dst = put_group(dst, ((a & 0xffu) << 16) | ((a >> 8) << 8) | (b & 0xffu));
    dst = put_group(dst, ((b >> 8) << 16) | ((c & 0xffu) << 8) | (c >> 8));
  }
  auto rest = samples.subspan(groups * 3);
  append_encoded(out, rest.size() * 2, [&](std::size_t i) -> std::uint8_t {
    auto value = static_cast<std::uint16_t>(rest[i / 2]);
    return static_cast<std::uint8_t>((i % 2 == 0) ? (value & 0xff) : (value >> 8));
  });
}

}  // namespace velmo
