#include "capture/libdeflate_png.h"

#include <libdeflate.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "capture/linear_scale.h"

namespace velmo::capture {
namespace {

constexpr char kNoMemoryToSave[] =
    "There was not enough memory to save the screenshot as PNG. Close some programs and try again.";

struct CompressorFree {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// What a PNG is made in: the filtered rows, the compressed stream, and the compressor's tables,
// each several megabytes for a screen. One set is kept between screenshots so that the kernel
// does not hand over (and clear) fresh pages for them every time; a screenshot taken while
// another is being encoded makes its own.
struct Workspace {
  std::vector<std::uint8_t> rows;
  std::vector<std::uint8_t> packed;
  std::unique_ptr<libdeflate_compressor, CompressorFree> compressor;
  int level = -1;
};

class WorkspaceKeeper {
 public:
  std::unique_ptr<Workspace> take() {
    std::lock_guard lock(mutex_);
    return kept_ ? std::move(kept_) : std::make_unique<Workspace>();
  }
  void give(std::unique_ptr<Workspace> workspace) {
    std::lock_guard lock(mutex_);
    kept_ = std::move(workspace);
  }

 private:
  std::mutex mutex_;
  std::unique_ptr<Workspace> kept_;
};

WorkspaceKeeper& keeper() {
  static WorkspaceKeeper instance;
  return instance;
}

// Hands the workspace back however encoding ends.
class Borrowed {
 public:
  Borrowed() : workspace_(keeper().take()) {}
  ~Borrowed() { keeper().give(std::move(workspace_)); }
  Borrowed(const Borrowed&) = delete;
  Borrowed& operator=(const Borrowed&) = delete;
  Workspace* operator->() const { return workspace_.get(); }

 private:
  std::unique_ptr<Workspace> workspace_;
};

void put_u32(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value >> 24);
  at[1] = static_cast<std::uint8_t>(value >> 16);
  at[2] = static_cast<std::uint8_t>(value >> 8);
  at[3] = static_cast<std::uint8_t>(value);
}

// Length, type, data, and the CRC of type and data; the data already in place after 8 bytes.
void close_chunk(std::uint8_t* chunk, const char* type, std::uint32_t length) {
  put_u32(chunk, length);
  std::memcpy(chunk + 4, type, 4);
  put_u32(chunk + 8 + length, libdeflate_crc32(0, chunk + 4, length + 4));
}

constexpr std::uint8_t kFilterUp = 2;

// Each row behind its filter byte, as the difference from the row above ("Up"): screens repeat
// rows a great deal, which leaves long runs of zeros for the compressor. A B, G, R, unused source
// is put in R, G, B, A order on the way.
void filter_rows(const PixelView& image, std::vector<std::uint8_t>& out) {
  const std::size_t row_bytes = static_cast<std::size_t>(image.width) * 4;
  out.resize((row_bytes + 1) * static_cast<std::size_t>(image.height));
  std::vector<std::uint8_t> previous(row_bytes, 0);
  std::vector<std::uint8_t> current(image.order == PixelOrder::bgrx ? row_bytes : 0);
  const std::uint8_t* above = previous.data();
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t* row = image.row(y);
    if (image.order == PixelOrder::bgrx) {
      for (std::size_t i = 0; i < row_bytes; i += 4) {
        current[i] = row[i + 2];
        current[i + 1] = row[i + 1];
        current[i + 2] = row[i];
        current[i + 3] = 255;
      }
      row = current.data();
    }
    std::uint8_t* line = out.data() + (row_bytes + 1) * static_cast<std::size_t>(y);
    line[0] = kFilterUp;
    for (std::size_t i = 0; i < row_bytes; ++i) line[1 + i] = static_cast<std::uint8_t>(row[i] - above[i]);
    if (image.order == PixelOrder::bgrx) {
      previous.swap(current);
      above = previous.data();
    } else {
      above = row;
    }
  }
}

}  // namespace

Result<RgbaImage> LibdeflatePng::scale(const PixelView& image, int width, int height) {
  using R = Result<RgbaImage>;
  if (!image.well_formed() || width <= 0 || height <= 0) {
    return R::fail("The screenshot came out empty, so it cannot be scaled. Try again.");
  }
  try {
    return R::ok(scale_linear(image, width, height));
  } catch (const std::bad_alloc&) {
    return R::fail("There was not enough memory to scale the screenshot. Close some programs and try again.");
  }
}

Result<std::string> LibdeflatePng::encode_png(const PixelView& image) {
  using R = Result<std::string>;
  if (!image.well_formed()) {
    return R::fail("The screenshot came out empty, so it cannot be saved as PNG. Try again.");
  }
  try {
    Borrowed work;
    filter_rows(image, work->rows);
    if (!work->compressor || work->level != compression_level_) {
      work->compressor.reset(libdeflate_alloc_compressor(compression_level_));
      work->level = compression_level_;
    }
    if (!work->compressor) return R::fail(kNoMemoryToSave);
    work->packed.resize(libdeflate_zlib_compress_bound(work->compressor.get(), work->rows.size()));
    const std::size_t packed =
        libdeflate_zlib_compress(work->compressor.get(), work->rows.data(), work->rows.size(),
                                 work->packed.data(), work->packed.size());
    // One IDAT chunk carries up to 2 GiB, more than any screen at 1600 columns comes to.
    if (packed == 0 || packed > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
      return R::fail(kNoMemoryToSave);
    }

    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    constexpr std::size_t kChunk = 12;  // length, type, CRC
    std::string png(sizeof kSignature + kChunk + 13 + kChunk + packed + kChunk, '\0');
    auto* bytes = reinterpret_cast<std::uint8_t*>(png.data());
    std::memcpy(bytes, kSignature, sizeof kSignature);
    std::uint8_t* ihdr = bytes + sizeof kSignature;
    put_u32(ihdr + 8, static_cast<std::uint32_t>(image.width));
    put_u32(ihdr + 12, static_cast<std::uint32_t>(image.height));
    ihdr[16] = 8;  // bits per channel
    ihdr[17] = 6;  // RGBA
    ihdr[18] = 0;  // deflate
    ihdr[19] = 0;  // the five row filters
    ihdr[20] = 0;  // not interlaced
    close_chunk(ihdr, "IHDR", 13);
    std::uint8_t* idat = ihdr + kChunk + 13;
    std::memcpy(idat + 8, work->packed.data(), packed);
    close_chunk(idat, "IDAT", static_cast<std::uint32_t>(packed));
    close_chunk(idat + kChunk + packed, "IEND", 0);
    return R::ok(std::move(png));
  } catch (const std::bad_alloc&) {
    return R::fail(kNoMemoryToSave);
  }
}

std::unique_ptr<ImageEncoder> make_image_encoder() { return std::make_unique<LibdeflatePng>(); }

}  // namespace velmo::capture
