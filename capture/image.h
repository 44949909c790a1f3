#pragma once
// Pictures as the capture code hands them around: owned 8-bit RGBA, and views of pixels that
// someone else holds (a screen grab in the X server's shared memory, say), read in place.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmo::capture {

// R, G, B, A bytes; or B, G, R and an unused byte, as X servers hand out 24-bit colour.
enum class PixelOrder { rgba, bgrx };

struct RgbaImage;

// Borrowed pixels, 4 bytes each, `stride` bytes from one row to the next. The holder keeps them
// alive and unchanged while the view is used.
struct PixelView {
  const std::uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  std::size_t stride = 0;
  PixelOrder order = PixelOrder::rgba;

  PixelView() = default;
  PixelView(const std::uint8_t* data_, int width_, int height_, std::size_t stride_, PixelOrder order_)
      : data(data_), width(width_), height(height_), stride(stride_), order(order_) {}
  // Like std::string_view from std::string: the image must outlive the view.
  PixelView(const RgbaImage& image);  // NOLINT(google-explicit-constructor)

  const std::uint8_t* row(int y) const { return data + stride * static_cast<std::size_t>(y); }
  // Present, not empty, and rows long enough for their pixels.
  bool well_formed() const {
    return data != nullptr && width > 0 && height > 0 && stride >= static_cast<std::size_t>(width) * 4;
  }
};

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes, row after row

  static RgbaImage blank(int width, int height) {
    RgbaImage image{width, height, {}};
    image.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    return image;
  }
};

inline PixelView::PixelView(const RgbaImage& image)
    : data(image.pixels.size() == static_cast<std::size_t>(image.width < 0 ? 0 : image.width) *
                                      static_cast<std::size_t>(image.height < 0 ? 0 : image.height) * 4
               ? image.pixels.data()
               : nullptr),
      width(image.width),
      height(image.height),
      stride(static_cast<std::size_t>(image.width < 0 ? 0 : image.width) * 4),
      order(PixelOrder::rgba) {}

}  // namespace velmo::capture
