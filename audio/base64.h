#pragma once
// Standard Base64 (RFC 4648: "+" and "/", "=" padding, no line breaks).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace velmo::audio {

std::size_t base64_size(std::size_t bytes);
// Appends the Base64 text of `bytes` to `out`.
void append_base64(std::string& out, std::span<const std::uint8_t> bytes);
// Appends the Base64 text of the samples written as little-endian 16-bit bytes, without
// copying them into a byte buffer first.
void append_base64_pcm16(std::string& out, std::span<const std::int16_t> samples);

}  // namespace velmo::audio
