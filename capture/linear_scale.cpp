#include "capture/linear_scale.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmo::capture {
namespace {

// Weights are 14-bit fixed point; the intermediate row between the two passes keeps 7 bits of
// fraction, so that every sum fits in 32 bits.
constexpr int kWeightBits = 14;
constexpr int kOne = 1 << kWeightBits;
constexpr int kFractionBits = 7;
// Where a new pixel starts within a source pixel is rounded to 1/16, as gdk-pixbuf does; the
// weights then agree with the pictures it used to make.
constexpr int kPhaseBits = 4;
constexpr int kPositionBits = 16;

// For each new pixel along one axis: the first source pixel and `taps` weights summing to kOne.
struct Filter {
  int taps = 0;
  std::vector<int> first;
  std::vector<std::int16_t> weights;  // kOne fits: 16-bit products are what vector units multiply
};

Filter make_filter(int from, int to) {
  const double scale = static_cast<double>(to) / static_cast<double>(from);
  const bool enlarging = scale > 1.0;
  Filter filter;
  filter.taps = enlarging ? 2 : static_cast<int>(std::ceil(1.0 + 1.0 / scale));
  filter.first.resize(static_cast<std::size_t>(to));
  filter.weights.resize(static_cast<std::size_t>(to) * static_cast<std::size_t>(filter.taps));
  // Enlarging samples at pixel centres; shrinking averages each new pixel's own stretch.
  const double offset = enlarging ? 0.5 * (1.0 / scale - 1.0) : 0.0;
  const auto step = static_cast<std::int64_t>(static_cast<double>(1 << kPositionBits) / scale);
  std::int64_t position = static_cast<std::int64_t>(std::floor(offset * (1 << kPositionBits)));
  std::vector<double> exact(static_cast<std::size_t>(filter.taps));
  for (int d = 0; d < to; ++d, position += step) {
    filter.first[static_cast<std::size_t>(d)] = static_cast<int>(position >> kPositionBits);
    const int phase = static_cast<int>((position >> (kPositionBits - kPhaseBits)) & ((1 << kPhaseBits) - 1));
    const double x = static_cast<double>(phase) / (1 << kPhaseBits);
    for (int i = 0; i < filter.taps; ++i) {
      if (enlarging) {
        exact[static_cast<std::size_t>(i)] = i == 0 ? 1.0 - x : x;
      } else {
        const double covered = std::min(i + 1.0, x + 1.0 / scale) - std::max(static_cast<double>(i), x);
        exact[static_cast<std::size_t>(i)] = std::max(covered, 0.0) * scale;
      }
    }
    std::int16_t* weights = filter.weights.data() + static_cast<std::size_t>(d) * filter.taps;
    int sum = 0;
    int largest = 0;
    for (int i = 0; i < filter.taps; ++i) {
      weights[i] = static_cast<std::int16_t>(std::lround(exact[static_cast<std::size_t>(i)] * kOne));
      sum += weights[i];
      if (weights[i] > weights[largest]) largest = i;
    }
    weights[largest] =
        static_cast<std::int16_t>(weights[largest] + kOne - sum);  // neither brighter nor darker
  }
  return filter;
}

// Pass one, down the columns: the source rows a new row covers, blended into one row of the
// source's width. Every byte is a lane of its own, whatever the channel order, so the loop is
// one long run of multiply-adds that the compiler turns into vector code.
template <int kTaps>
void blend_rows(const std::array<const std::uint8_t*, 4>& rows, const std::int16_t* weights, int lanes,
                std::int16_t* out) {
  constexpr std::int32_t kHalf = 1 << (kWeightBits - kFractionBits - 1);
  for (int i = 0; i < lanes; ++i) {
    std::int32_t sum = kHalf;
    for (int t = 0; t < kTaps; ++t) sum += static_cast<std::int16_t>(rows[t][i]) * weights[t];
    out[i] = static_cast<std::int16_t>(sum >> (kWeightBits - kFractionBits));
  }
}

void blend_rows_any(const PixelView& source, const Filter& filter, int d, std::vector<std::int32_t>& sums,
                    std::int16_t* out) {
  const int lanes = source.width * 4;
  const int first = filter.first[static_cast<std::size_t>(d)];
  const std::int16_t* weights = filter.weights.data() + static_cast<std::size_t>(d) * filter.taps;
  // Taps of weight 0 are skipped; rows beyond the edges repeat the edge row.
  std::array<const std::uint8_t*, 4> rows{};
  std::array<std::int16_t, 4> used{};
  int count = 0;
  bool spill = false;
  for (int t = 0; t < filter.taps; ++t) {
    if (weights[t] == 0) continue;
    const std::uint8_t* row = source.row(std::clamp(first + t, 0, source.height - 1));
    if (count < 4) {
      rows[static_cast<std::size_t>(count)] = row;
      used[static_cast<std::size_t>(count)] = weights[t];
      ++count;
    } else {
      spill = true;
    }
  }
  if (!spill) {
    switch (count) {
      case 1:
        return blend_rows<1>(rows, used.data(), lanes, out);
      case 2:
        return blend_rows<2>(rows, used.data(), lanes, out);
      case 3:
        return blend_rows<3>(rows, used.data(), lanes, out);
      case 4:
        return blend_rows<4>(rows, used.data(), lanes, out);
      default:
        break;
    }
  }
  // Shrinking by more than three times: sum in a row of 32-bit lanes.
  sums.assign(static_cast<std::size_t>(lanes), 1 << (kWeightBits - kFractionBits - 1));
  for (int t = 0; t < filter.taps; ++t) {
    if (weights[t] == 0) continue;
    const std::uint8_t* row = source.row(std::clamp(first + t, 0, source.height - 1));
    for (int i = 0; i < lanes; ++i)
      sums[static_cast<std::size_t>(i)] += static_cast<std::int32_t>(row[i]) * weights[t];
  }
  for (int i = 0; i < lanes; ++i) {
    out[i] = static_cast<std::int16_t>(sums[static_cast<std::size_t>(i)] >> (kWeightBits - kFractionBits));
  }
}

// Pass two, along the row: each new pixel from the blended source pixels under it. `offsets`
// hold, per new pixel and tap, where in the row the source pixel starts, edges repeated.
template <int kTaps, PixelOrder kOrder>
void blend_columns(const std::int16_t* row, const std::int32_t* offsets, const std::int16_t* weights,
                   int taps, int width, std::uint8_t* out) {
  constexpr int kShift = kWeightBits + kFractionBits;
  constexpr std::int32_t kHalf = 1 << (kShift - 1);
  const int n = kTaps > 0 ? kTaps : taps;
#if defined(__SSE2__)
  // A pixel's four channels are one vector; two taps at a time are interleaved, so that one
  // multiply-add instruction weighs both. Compilers do not find this on their own.
  const __m128i half = _mm_set1_epi32(kHalf);
  for (int d = 0; d < width; ++d, offsets += n, weights += n, out += 4) {
    __m128i sum = half;
    for (int t = 0; t < n; t += 2) {
      const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + offsets[t]));
      const bool pair = t + 1 < n;
      const __m128i b = pair ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + offsets[t + 1]))
                             : _mm_setzero_si128();
      const auto wa = static_cast<std::uint16_t>(weights[t]);
      const auto wb = static_cast<std::uint16_t>(pair ? weights[t + 1] : 0);
      const __m128i w = _mm_set1_epi32(static_cast<int>(wa | (static_cast<std::uint32_t>(wb) << 16)));
      sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), w));
    }
    sum = _mm_srai_epi32(sum, kShift);
    if constexpr (kOrder == PixelOrder::bgrx) sum = _mm_shuffle_epi32(sum, _MM_SHUFFLE(3, 0, 1, 2));
    const __m128i narrow = _mm_packs_epi32(sum, sum);
    auto pixel = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(narrow, narrow)));
    if constexpr (kOrder == PixelOrder::bgrx) pixel |= 0xff000000u;  // bytes R, G, B, A in memory
    std::memcpy(out, &pixel, 4);
  }
#else
  for (int d = 0; d < width; ++d, offsets += n, weights += n, out += 4) {
    std::int32_t c0 = kHalf, c1 = kHalf, c2 = kHalf, c3 = kHalf;
    for (int t = 0; t < n; ++t) {
      const std::int16_t* p = row + offsets[t];
      c0 += p[0] * weights[t];
      c1 += p[1] * weights[t];
      c2 += p[2] * weights[t];
      c3 += p[3] * weights[t];
    }
    if constexpr (kOrder == PixelOrder::rgba) {
      out[0] = static_cast<std::uint8_t>(c0 >> kShift);
      out[1] = static_cast<std::uint8_t>(c1 >> kShift);
      out[2] = static_cast<std::uint8_t>(c2 >> kShift);
      out[3] = static_cast<std::uint8_t>(c3 >> kShift);
    } else {
      out[0] = static_cast<std::uint8_t>(c2 >> kShift);
      out[1] = static_cast<std::uint8_t>(c1 >> kShift);
      out[2] = static_cast<std::uint8_t>(c0 >> kShift);
      out[3] = 255;
    }
  }
#endif
}

template <PixelOrder kOrder>
void blend_columns_any(const std::int16_t* row, const std::vector<std::int32_t>& offsets,
                       const Filter& filter, int width, std::uint8_t* out) {
  switch (filter.taps) {
    case 2:
      return blend_columns<2, kOrder>(row, offsets.data(), filter.weights.data(), 2, width, out);
    case 3:
      return blend_columns<3, kOrder>(row, offsets.data(), filter.weights.data(), 3, width, out);
    default:
      return blend_columns<0, kOrder>(row, offsets.data(), filter.weights.data(), filter.taps, width, out);
  }
}

}  // namespace

RgbaImage scale_linear(const PixelView& source, int width, int height) {
  const Filter across = make_filter(source.width, width);
  const Filter down = make_filter(source.height, height);
  std::vector<std::int32_t> offsets(across.weights.size());
  for (int d = 0; d < width; ++d) {
    for (int t = 0; t < across.taps; ++t) {
      const int x = std::clamp(across.first[static_cast<std::size_t>(d)] + t, 0, source.width - 1);
      offsets[static_cast<std::size_t>(d) * across.taps + t] = x * 4;
    }
  }
  RgbaImage out = RgbaImage::blank(width, height);
  std::vector<std::int16_t> blended(static_cast<std::size_t>(source.width) * 4);
  std::vector<std::int32_t> sums;
  const std::size_t out_stride = static_cast<std::size_t>(width) * 4;
  for (int y = 0; y < height; ++y) {
    blend_rows_any(source, down, y, sums, blended.data());
    std::uint8_t* row = out.pixels.data() + out_stride * static_cast<std::size_t>(y);
    if (source.order == PixelOrder::bgrx) {
      blend_columns_any<PixelOrder::bgrx>(blended.data(), offsets, across, width, row);
    } else {
      blend_columns_any<PixelOrder::rgba>(blended.data(), offsets, across, width, row);
    }
  }
  return out;
}

}  // namespace velmo::capture
