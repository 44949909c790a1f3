#pragma once
// Scaling and PNG writing with gdk-pixbuf.
#include "capture/screen_source.h"

namespace velmo::capture {

class PixbufPng : public ImageEncoder {
 public:
  // zlib level 0-9. Screens are mostly flat colour, so a low level already compresses them well
  // and costs a fraction of the time.
  explicit PixbufPng(int compression_level = kDefaultCompression) : compression_level_(compression_level) {}

  Result<RgbaImage> scale(const RgbaImage& image, int width, int height) override;
  Result<std::string> encode_png(const RgbaImage& image) override;

  static constexpr int kDefaultCompression = 6;

 private:
  int compression_level_;
};

}  // namespace velmo::capture
