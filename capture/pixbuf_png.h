#pragma once
// Scaling with gdk-pixbuf's linear filter; PNG written with libpng, the library gdk-pixbuf's own
// saver uses, called directly so that the row filter can be chosen (see pixbuf_png.cpp).
#include "capture/screen_source.h"

namespace velmo::capture {

class PixbufPng : public ImageEncoder {
 public:
  // zlib level 0-9. Screens are mostly flat colour, so a low level already compresses them well
  // and costs a fraction of the time.
  explicit PixbufPng(int compression_level = kDefaultCompression) : compression_level_(compression_level) {}

  Result<RgbaImage> scale(const RgbaImage& image, int width, int height) override;
  Result<std::string> encode_png(const RgbaImage& image) override;

  static constexpr int kDefaultCompression = 1;

 private:
  int compression_level_;
};

}  // namespace velmo::capture
