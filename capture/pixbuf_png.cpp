#include "capture/pixbuf_png.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>
#include <memory>
#include <string>

namespace velmo::capture {
namespace {

struct PixbufUnref {
  void operator()(GdkPixbuf* p) const { g_object_unref(p); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, PixbufUnref>;

// Borrows the image's bytes; the pixbuf must not outlive `image`.
Pixbuf wrap(const RgbaImage& image) {
  // gdk-pixbuf takes a non-const pointer but only reads through it here.
  auto* data = const_cast<guchar*>(image.pixels.data());
  return Pixbuf(gdk_pixbuf_new_from_data(data, GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height,
                                         image.width * 4, nullptr, nullptr));
}

bool well_formed(const RgbaImage& image) {
  return image.width > 0 && image.height > 0 &&
         image.pixels.size() ==
             static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4;
}

}  // namespace

Result<RgbaImage> PixbufPng::scale(const RgbaImage& image, int width, int height) {
  using R = Result<RgbaImage>;
  if (!well_formed(image) || width <= 0 || height <= 0) {
    return R::fail("The screenshot came out empty, so it cannot be scaled. Try again.");
  }
  Pixbuf source = wrap(image);
  Pixbuf scaled(source ? gdk_pixbuf_scale_simple(source.get(), width, height, GDK_INTERP_BILINEAR) : nullptr);
  if (!scaled) {
    return R::fail("There was not enough memory to scale the screenshot. Close some programs and try again.");
  }
  RgbaImage out = RgbaImage::blank(width, height);
  const int stride = gdk_pixbuf_get_rowstride(scaled.get());
  const guchar* rows = gdk_pixbuf_read_pixels(scaled.get());
  const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
  for (int y = 0; y < height; ++y) {
    std::memcpy(out.pixels.data() + row_bytes * static_cast<std::size_t>(y),
                rows + static_cast<std::size_t>(stride) * static_cast<std::size_t>(y), row_bytes);
  }
  return R::ok(std::move(out));
}

Result<std::string> PixbufPng::encode_png(const RgbaImage& image) {
  using R = Result<std::string>;
  if (!well_formed(image))
    return R::fail("The screenshot came out empty, so it cannot be saved as PNG. Try again.");
  Pixbuf pixbuf = wrap(image);
  if (!pixbuf)
    return R::fail("There was not enough memory to save the screenshot. Close some programs and try again.");
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  const std::string level = std::to_string(compression_level_);
  if (!gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, "png", &error, "compression", level.c_str(),
                                 nullptr)) {
    // The image library's own description goes to the user unchanged.
    std::string message = error != nullptr && error->message != nullptr ? error->message : "";
    if (error != nullptr) g_error_free(error);
    g_free(buffer);
    if (message.empty()) message = "The screenshot could not be saved as PNG. Try again.";
    return R::fail(std::move(message));
  }
  std::string bytes(buffer, size);
  g_free(buffer);
  return R::ok(std::move(bytes));
}

std::unique_ptr<ImageEncoder> make_image_encoder() { return std::make_unique<PixbufPng>(); }

}  // namespace velmo::capture
