#pragma once
// Standard Base64 (RFC 4648: "+" and "/", "=" padding, no line breaks): how screenshots and
// sound leave the program as text.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace velmo {

std::size_t base64_size(std::size_t bytes);

std::string base64_encode(std::string_view bytes);
// Appends the Base64 text of `bytes` to `out`.
void append_base64(std::string& out, std::span<const std::uint8_t> bytes);
// Appends the Base64 text of the samples written as little-endian 16-bit bytes, without
// copying them into a byte buffer first.
void append_base64_pcm16(std::string& out, std::span<const std::int16_t> samples);

}  // namespace velmo
