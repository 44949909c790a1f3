/*
 * Decodes Base64 to the PNG file's bytes, reads the format fields straight from its header, and
 * has the loader decode the pixels, which are then repacked as four bytes each without row
 * padding. The header is read by hand because a pixbuf describes the decoded pixels, not how the
 * file stored them.
 */
#pragma once
// Reads back what the capture code produced, with gdk-pixbuf's own PNG loader, for tests and
// benchmarks.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmo::capture::testing {

struct DecodedPng {
  // Set as the very last step. While it is false, `error` gives the reason and other fields may
  // already be filled.
  bool ok = false;
  std::string error;
  std::string bytes;  // the PNG file
  int width = 0;
  int height = 0;
  int channels = 0;
  int bit_depth = 0;
  int colour_type = -1;  // from the IHDR chunk: 6 is RGBA
  int interlace = -1;
  std::string rgba;  // packed

  // There is no range check: x and y must lie inside the picture. Reading through uint8_t keeps
  // 200 from becoming -56 where char is signed.
  std::array<int, 4> pixel(int x, int y) const {
    const auto* p =
        reinterpret_cast<const std::uint8_t*>(rgba.data()) +
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
    return {p[0], p[1], p[2], p[3]};
  }
};

inline DecodedPng decode_png_base64(std::string_view base64) {
  DecodedPng out;
  // g_base64_decode needs a terminating zero, which a string_view does not promise.
  const std::string text(base64);
  gsize size = 0;
  guchar* raw = g_base64_decode(text.c_str(), &size);
  out.bytes.assign(reinterpret_cast<const char*>(raw), size);
  g_free(raw);
  // 33 bytes are the 8-byte signature and the whole IHDR chunk (4 length, 4 type, 13 data, 4
  // checksum), so the fixed offsets below exist.
  if (out.bytes.size() < 33 || out.bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
    out.error = "not a PNG file";
    return out;
  }
  out.bit_depth = static_cast<std::uint8_t>(out.bytes[24]);
  out.colour_type = static_cast<std::uint8_t>(out.bytes[25]);
  out.interlace = static_cast<std::uint8_t>(out.bytes[28]);

  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  GError* error = nullptr;
  const bool written = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(out.bytes.data()),
                                               out.bytes.size(), &error) &&
                       gdk_pixbuf_loader_close(loader, &error);
  if (!written) {
    out.error = error != nullptr ? error->message : "the PNG loader failed";
    if (error != nullptr) g_error_free(error);
    g_object_unref(loader);
    return out;
  }
  // The loader owns this pixbuf, so it is released only after the pixels are copied.
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
  out.width = gdk_pixbuf_get_width(pixbuf);
  out.height = gdk_pixbuf_get_height(pixbuf);
  out.channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* rows = gdk_pixbuf_read_pixels(pixbuf);
  out.rgba.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 4);
  // Source rows may be padded and have three channels. With a stride of 12, pixel (1, 2) of a
  // 3-wide RGB picture is read at 2 * 12 + 3 = 27 and written at (2 * 3 + 1) * 4 = 28.
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      const guchar* p = rows + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) +
                        static_cast<std::size_t>(x) * static_cast<std::size_t>(out.channels);
      char* q = out.rgba.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width) +
                                   static_cast<std::size_t>(x)) *
                                      4;
      q[0] = static_cast<char>(p[0]);
      q[1] = static_cast<char>(p[1]);
      q[2] = static_cast<char>(p[2]);
      q[3] = static_cast<char>(out.channels == 4 ? p[3] : 255);
    }
  }
  g_object_unref(loader);
  out.ok = true;
  return out;
}

}  // namespace velmo::capture::testing
