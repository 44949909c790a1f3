/*
 * Reads the stated dimensions out of PNG and JPEG headers and turns them into limits on work.
 * check_picture_pixels refuses a picture by its pixel count, while size_for_reading and
 * dpi_for_reading choose a smaller size or resolution for reading text. The two limits are
 * separate, so a picture can be accepted and still be scaled down.
 */
#include "assistant/answers/picture_limits.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace velmo::assistant {
namespace {

// Big-endian, first byte highest: 07 80 gives 7 × 256 + 128 = 1920. The caller checks that the
// bytes are there.
std::uint32_t be(std::string_view bytes, std::size_t at, int count) {
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

std::optional<PictureSize> jpeg_size(std::string_view bytes) {
  // Markers after SOI, each FF xx with a two-byte length, until a start-of-frame (C0-CF but
  // C4, C8 and CC, which are tables); at most a few thousand markers are looked at.
  std::size_t at = 2;
  for (int markers = 0; markers < 4096 && at + 4 <= bytes.size(); ++markers) {
    if (static_cast<unsigned char>(bytes[at]) != 0xff) return std::nullopt;
    auto marker = static_cast<unsigned char>(bytes[at + 1]);
    if (marker == 0xff) {
      ++at;  // fill byte
      continue;
    }
    if (marker == 0xd8 || (marker >= 0xd0 && marker <= 0xd7) || marker == 0x01) {
      at += 2;
      continue;
    }
    std::uint32_t length = be(bytes, at + 2, 2);
    bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
    if (frame) {
      // The height at offset 5 and the width at offset 7 take two bytes each, so nine bytes from
      // the marker are needed.
      if (at + 9 > bytes.size()) return std::nullopt;
      return PictureSize{be(bytes, at + 7, 2), be(bytes, at + 5, 2)};
    }
    if (length < 2) return std::nullopt;
    // The length counts its own two bytes but not the marker's two.
    at += 2 + length;
  }
  return std::nullopt;
}

}  // namespace

std::optional<PictureSize> picture_size(std::string_view bytes) {
  if (bytes.starts_with("\x89PNG\r\n\x1a\n") && bytes.size() >= 24 && bytes.substr(12, 4) == "IHDR") {
    return PictureSize{be(bytes, 16, 4), be(bytes, 20, 4)};
  }
  if (bytes.starts_with("\xff\xd8\xff")) return jpeg_size(bytes);
  return std::nullopt;
}

PictureSize size_for_reading(PictureSize size) {
  const double pixels = double(size.width) * size.height;
  if (pixels <= double(kMaxReadPixels)) return size;
  // The root spreads the cut over both sides: 8000 × 4000 is twice the limit, so the scale is
  // about 0.707 and the result 5656 × 2828.
  const double scale = std::sqrt(double(kMaxReadPixels) / pixels);
  auto side = [&](std::uint32_t length) {
    return static_cast<std::uint32_t>(std::max(1.0, std::floor(length * scale)));
  };
  return PictureSize{side(size.width), side(size.height)};
}

double dpi_for_reading(double width_points, double height_points, double preferred) {
  const double square_inches = (width_points / 72) * (height_points / 72);
  // Written as a negation so that NaN also ends up here.
  if (!(square_inches > 0)) return preferred;
  // A page of 7200 × 7200 points is 10,000 square inches, which allows 1,600 pixels for each, or
  // 40 dpi. `preferred` must be at least 1, as std::clamp needs ordered bounds.
  return std::clamp(std::floor(std::sqrt(double(kMaxReadPixels) / square_inches)), 1.0, preferred);
}

Status check_picture_pixels(std::string_view bytes) {
  auto size = picture_size(bytes);
  // Multiplied in 64 bits, since 65536 × 65536 would wrap to 0 in 32.
  if (!size || std::uint64_t{size->width} * size->height <= kMaxPicturePixels) return ok_status();
  return Status::fail("The picture is " + std::to_string(size->width) + " × " + std::to_string(size->height) +
                      " pixels, more than Velmo reads (40 million). Send a smaller one.");
}

}  // namespace velmo::assistant
