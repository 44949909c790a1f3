/*
 * Turns samples into Whisper's log-mel frames with two matrix products instead of an FFT.
 * log_mel() cuts and windows the frames through sample_at(), multiplies them by a table of cosines
 * and sines, and then multiplies the power of each bin by the mel filters. The tables are built on
 * the first call and only read afterwards, so threads can share them.
 */
#include "assistant/speech/whisper/mel.h"

#include <cblas.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmo::assistant::whisper {
namespace {

constexpr int kBins = kWindow / 2 + 1;  // 201

// Linear below 1000 Hz and logarithmic above; both branches give 15 at 1000 Hz. 6400 Hz gives 15 +
// 27 = 42.
double hz_to_mel(double hz) {
  constexpr double kMinLogHz = 1000.0, kMinLogMel = 15.0;
  const double logstep = 27.0 / std::log(6.4);
  return hz < kMinLogHz ? 3.0 * hz / 200.0 : kMinLogMel + std::log(hz / kMinLogHz) * logstep;
}

// Exact inverse of hz_to_mel(), so the constants of the two must change together.
double mel_to_hz(double mel) {
  constexpr double kMinLogHz = 1000.0, kMinLogMel = 15.0;
  const double logstep = std::log(6.4) / 27.0;
  return mel < kMinLogMel ? 200.0 * mel / 3.0 : kMinLogHz * std::exp(logstep * (mel - kMinLogMel));
}

struct Tables {
  std::vector<float> window;   // kWindow
  std::vector<float> basis;    // kWindow x (2 * kBins): cos then sin of each bin
  std::vector<float> filters;  // kBins x kMelBands
  Tables()
      : window(kWindow), basis(std::size_t(kWindow) * 2 * kBins), filters(std::size_t(kBins) * kMelBands) {
    // Divides by kWindow, not kWindow - 1: this is the periodic Hann window, 0 at n = 0 and 1 at n
    // = 200.
    for (int n = 0; n < kWindow; ++n)
      window[n] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / kWindow));
    for (int n = 0; n < kWindow; ++n) {
      for (int k = 0; k < kBins; ++k) {
        const double a = 2.0 * std::numbers::pi * double(k) * n / kWindow;
        basis[std::size_t(n) * 2 * kBins + k] = static_cast<float>(std::cos(a));
        basis[std::size_t(n) * 2 * kBins + kBins + k] = static_cast<float>(-std::sin(a));
      }
    }
    // Band m rises from edge m to its peak at m + 1 and falls to m + 2, so 80 bands need 82 edges.
    std::vector<double> edges(kMelBands + 2);
    const double lo = hz_to_mel(0.0), hi = hz_to_mel(kSampleRate / 2.0);
    for (int i = 0; i < kMelBands + 2; ++i) edges[i] = mel_to_hz(lo + (hi - lo) * i / (kMelBands + 1));
    for (int b = 0; b < kBins; ++b) {
      // Bins lie 40 Hz apart, from 0 to 8000 Hz.
      const double f = kSampleRate / 2.0 * b / (kBins - 1);
      for (int m = 0; m < kMelBands; ++m) {
        const double down = (f - edges[m]) / (edges[m + 1] - edges[m]);
        const double up = (edges[m + 2] - f) / (edges[m + 2] - edges[m + 1]);
        // The smaller slope forms the triangle, and max() cuts it to 0 outside. The factor 2 /
        // width gives every triangle the area 1, so wide bands do not weigh more.
        const double weight = std::max(0.0, std::min(down, up)) * 2.0 / (edges[m + 2] - edges[m]);
        filters[std::size_t(b) * kMelBands + m] = static_cast<float>(weight);
      }
    }
  }
};

const Tables& tables() {
  static const Tables t;
  return t;
}

// The sample at position i of the signal padded to 30 s, reflected at the start as a centred
// STFT does.
float sample_at(std::span<const float> s, long i) {
  const long total = long(kFramesPer30s) * kHop;
  // Position -1 reads sample 1: sample 0 is not repeated.
  if (i < 0) i = -i;
  if (i >= total) i = 2 * (total - 1) - i;
  return i < long(s.size()) ? s[std::size_t(i)] : 0.0f;
}

}  // namespace

std::vector<float> log_mel(std::span<const float> samples, int frames) {
  frames = std::clamp(frames, 1, kFramesPer30s);
  const auto& t = tables();
  std::vector<float> windowed(std::size_t(frames) * kWindow);
  for (int f = 0; f < frames; ++f) {
    // Frame f is centred on sample f * 160, so frame 0 covers -200 to 199.
    const long start = long(f) * kHop - kWindow / 2;
    for (int n = 0; n < kWindow; ++n)
      windowed[std::size_t(f) * kWindow + n] = sample_at(samples, start + n) * t.window[n];
  }
  std::vector<float> spectrum(std::size_t(frames) * 2 * kBins);
  cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, frames, 2 * kBins, kWindow, 1.0f, windowed.data(),
              kWindow, t.basis.data(), 2 * kBins, 0.0f, spectrum.data(), 2 * kBins);
  std::vector<float> power(std::size_t(frames) * kBins);
  for (int f = 0; f < frames; ++f) {
    for (int k = 0; k < kBins; ++k) {
      const float re = spectrum[std::size_t(f) * 2 * kBins + k];
      const float im = spectrum[std::size_t(f) * 2 * kBins + kBins + k];
      power[std::size_t(f) * kBins + k] = re * re + im * im;
    }
  }
  std::vector<float> mel(std::size_t(frames) * kMelBands);
  cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, frames, kMelBands, kBins, 1.0f, power.data(), kBins,
              t.filters.data(), kMelBands, 0.0f, mel.data(), kMelBands);
  // Silence beyond the recording gives log10(1e-10) = -10 in every band, always below the
  // loudest band minus 8 when anything was heard, so the clamp is the same as over 30 s.
  float top = -10.0f;
  for (auto& v : mel) {
    // The floor keeps log10 away from 0, where it would give minus infinity.
    v = std::log10(std::max(v, 1e-10f));
    top = std::max(top, v);
  }
  // With top = 1, values below -7 rise to -7, and the result runs from -0.75 to 1.25.
  for (auto& v : mel) v = (std::max(v, top - 8.0f) + 4.0f) / 4.0f;
  return mel;
}

}  // namespace velmo::assistant::whisper
