#pragma once
// Scaling with the program's own linear scaler, and PNG written here with libdeflate making the
// compressed stream: libdeflate compresses a whole buffer at once, several times faster than zlib
// at the same or a smaller size, and a PNG is little more than that stream between three chunks.
#include "capture/screen_source.h"

namespace velmo::capture {

class LibdeflatePng : public ImageEncoder {
 public:
  // libdeflate level 1-12. Screens are mostly flat colour, so a low level already compresses
  // them well and costs a fraction of the time.
  explicit LibdeflatePng(int compression_level = kDefaultCompression)
      : compression_level_(compression_level) {}

  Result<RgbaImage> scale(const PixelView& image, int width, int height) override;
  Result<std::string> encode_png(const PixelView& image) override;

  static constexpr int kDefaultCompression = 1;

 private:
  int compression_level_;
};

}  // namespace velmo::capture
