#include "capture/pixbuf_png.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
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

namespace {

// libpng reports errors by jumping back to setjmp, so this frame holds only plain values and the
// output string lives in the caller's frame.
struct PngWrite {
  std::string* out;
  char error[200];
};

void on_png_error(png_structp png, png_const_charp message) {
  auto* write = static_cast<PngWrite*>(png_get_error_ptr(png));
  std::snprintf(write->error, sizeof write->error, "%s", message != nullptr ? message : "");
  png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

void on_png_data(png_structp png, png_bytep data, png_size_t length) {
  static_cast<PngWrite*>(png_get_io_ptr(png))->out->append(reinterpret_cast<const char*>(data), length);
}

void on_png_flush(png_structp) {}

// False with `write->error` set when libpng gave up.
bool write_png(const RgbaImage& image, int level, PngWrite* write) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, write, on_png_error, on_png_warning);
  if (png == nullptr) {
    std::snprintf(write->error, sizeof write->error, "%s", "Insufficient memory to save PNG file");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
    if (write->error[0] == '\0')
      std::snprintf(write->error, sizeof write->error, "%s", "Insufficient memory to save PNG file");
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, write, on_png_data, on_png_flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // One fixed row filter: trying all five on every row, as libpng does by default, doubles the
  // time for a few percent of size. "Up" suits screens, whose rows mostly repeat the one above.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_set_compression_level(png, level);
  png_write_info(png, info);
  const std::size_t row_bytes = static_cast<std::size_t>(image.width) * 4;
  for (int y = 0; y < image.height; ++y) {
    png_write_row(png, image.pixels.data() + row_bytes * static_cast<std::size_t>(y));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

Result<std::string> PixbufPng::encode_png(const RgbaImage& image) {
  using R = Result<std::string>;
  if (!well_formed(image))
    return R::fail("The screenshot came out empty, so it cannot be saved as PNG. Try again.");
  std::string bytes;
  bytes.reserve(image.pixels.size() / 4);
  PngWrite write{&bytes, {}};
  // The PNG library's own description goes to the user unchanged.
  if (!write_png(image, compression_level_, &write)) return R::fail(write.error);
  return R::ok(std::move(bytes));
}

std::unique_ptr<ImageEncoder> make_image_encoder() { return std::make_unique<PixbufPng>(); }

}  // namespace velmo::capture
