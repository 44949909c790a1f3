#pragma once
// The size a PNG or JPEG says it decodes to, read from its header without decoding it, so a
// small file that unpacks to billions of pixels is refused before a reader spends time and
// memory on it.
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/result.h"

namespace velmo::assistant {

// Past this the picture is refused: twice the pixels of an 8K screen.
inline constexpr std::uint64_t kMaxPicturePixels = 40'000'000;

// Past this a picture is scaled down before its text is read: a 5K screen still fits. Reading
// time and memory grow with the pixels, and text large enough to matter survives the scaling.
inline constexpr std::uint64_t kMaxReadPixels = 16'000'000;

struct PictureSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The size to read a picture at: its own within kMaxReadPixels, else scaled down to fit with the
// same proportions (never below one pixel a side).
PictureSize size_for_reading(PictureSize size);

// The resolution (dots per inch, at most `preferred`) at which a page of width × height points
// renders within kMaxReadPixels.
double dpi_for_reading(double width_points, double height_points, double preferred);

// Width and height from a PNG's IHDR or a JPEG's frame header; nothing for anything else.
std::optional<PictureSize> picture_size(std::string_view bytes);

// Fails with the sentence to send (413) when the picture decodes past kMaxPicturePixels; other
// bytes pass (they are not pictures, or not ones this can measure).
Status check_picture_pixels(std::string_view bytes);

}  // namespace velmo::assistant
