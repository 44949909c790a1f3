/*
 * Turns 16 kHz samples into a VoiceProfile and measures how far apart two profiles are.
 * voice_profile() cuts the sound into overlapping frames, skips the quiet ones, and takes each
 * remaining frame through fft(), the MelBank filters, a logarithm and a cosine sum to get its
 * coefficients. The same frame, before filtering, goes to frame_pitch(). voice_distance() then
 * needs only the two summaries. The filter bank is the one object shared between calls, and it is
 * constant once built.
 */
#include "assistant/speech/voice_match.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace velmo::assistant {
namespace {

constexpr int kRate = 16000;
constexpr int kFrame = 400;  // 25 ms
constexpr int kHop = 160;    // 10 ms
// Must be a power of two for fft() and no smaller than kFrame; the 112 places left over are filled
// with zeros.
constexpr int kFft = 512;
constexpr int kMelBands = 26;
constexpr int kCoefficients = 12;

// In-place radix-2 transform without scaling; the size must be a power of two. The first loop puts
// elements in bit-reversed order: with n = 8, index 1 swaps with 4, and i < j keeps the pair from
// being swapped back.
void fft(std::vector<std::complex<double>>& a) {
  const std::size_t n = a.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const double angle = -2 * std::numbers::pi / double(len);
    const std::complex<double> w_len(std::cos(angle), std::sin(angle));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> w(1);
      for (std::size_t k = 0; k < len / 2; ++k) {
        const auto u = a[i + k];
        const auto v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        w *= w_len;
      }
    }
  }
}

double hz_to_mel(double hz) { return 2595.0 * std::log10(1.0 + hz / 700.0); }
double mel_to_hz(double mel) { return 700.0 * (std::pow(10.0, mel / 2595.0) - 1.0); }

// Triangular filters from 100 Hz to 7.6 kHz, as FFT bin ranges and weights.
struct MelBank {
  std::vector<std::vector<double>> weights;  // [band][bin]
  MelBank() : weights(kMelBands, std::vector<double>(kFft / 2 + 1, 0.0)) {
    const double lo = hz_to_mel(100), hi = hz_to_mel(7600);
    std::vector<double> edges(kMelBands + 2);
    // 28 edges evenly spaced in mel serve 26 bands: band b rises from edges[b], peaks at edges[b +
    // 1] and falls to zero at edges[b + 2], so neighbours overlap.
    for (int i = 0; i < kMelBands + 2; ++i) edges[i] = mel_to_hz(lo + (hi - lo) * i / (kMelBands + 1));
    for (int b = 0; b < kMelBands; ++b) {
      for (int k = 0; k <= kFft / 2; ++k) {
        const double f = double(k) * kRate / kFft;
        if (f > edges[b] && f < edges[b + 1]) weights[b][k] = (f - edges[b]) / (edges[b + 1] - edges[b]);
        if (f >= edges[b + 1] && f < edges[b + 2])
          weights[b][k] = (edges[b + 2] - f) / (edges[b + 2] - edges[b + 1]);
      }
    }
  }
};

// Autocorrelation pitch of one frame, 70..400 Hz; 0 when the frame is not voiced.
double frame_pitch(const std::vector<double>& x) {
  // Lags run from 40 to 228 samples; a best lag of 80 means 200 Hz. Longer lags sum fewer
  // products, which favours the true period over its multiples.
  const int min_lag = kRate / 400, max_lag = kRate / 70;
  double energy = 0;
  for (double v : x) energy += v * v;
  if (energy <= 0) return 0;
  double best = 0;
  int best_lag = 0;
  for (int lag = min_lag; lag <= max_lag && lag < int(x.size()); ++lag) {
    double r = 0;
    for (std::size_t i = 0; i + lag < x.size(); ++i) r += x[i] * x[i + lag];
    if (r > best) best = r, best_lag = lag;
  }
  return best / energy > 0.45 && best_lag > 0 ? double(kRate) / best_lag : 0;
}

}  // namespace

VoiceProfile voice_profile(std::span<const std::int16_t> samples) {
  // Built once on the first call; C++ makes that initialisation thread-safe, and later calls only
  // read it.
  static const MelBank bank;
  VoiceProfile profile;
  if (samples.size() < std::size_t(kFrame)) return profile;
  // One second gives (16000 - 400) / 160 + 1 = 98 frames; a partial frame at the end is dropped.
  // The size check above keeps the unsigned subtraction from wrapping.
  const std::size_t frames = (samples.size() - kFrame) / kHop + 1;

  // Speech frames are those within 30 dB of the loudest frame and above an absolute floor, so
  // that pauses and room noise do not shape the profile.
  std::vector<double> energy(frames);
  double loudest = 0;
  for (std::size_t f = 0; f < frames; ++f) {
    double e = 0;
    for (int i = 0; i < kFrame; ++i) e += double(samples[f * kHop + i]) * samples[f * kHop + i];
    energy[f] = e / kFrame;
    loudest = std::max(loudest, energy[f]);
  }
  // Energies are mean squares, so 1e-3 is 30 dB and the absolute floor is an RMS of 100. With a
  // loudest RMS of 1000 the relative floor is 1000, and the absolute 10,000 applies.
  const double floor = std::max(loudest * 1e-3, 100.0 * 100.0);

  std::vector<std::vector<double>> cepstra;
  std::vector<double> pitches;
  std::vector<std::complex<double>> spectrum(kFft);
  std::vector<double> frame(kFrame);
  for (std::size_t f = 0; f < frames; ++f) {
    if (energy[f] < floor) continue;
    // Pre-emphasis needs the sample before the frame; starting from 0 each time would put a false
    // jump at the frame's start.
    double previous = f * kHop > 0 ? samples[f * kHop - 1] / 32768.0 : 0;
    for (int i = 0; i < kFrame; ++i) {
      const double s = samples[f * kHop + i] / 32768.0;
      frame[i] = s;
      const double hamming = 0.54 - 0.46 * std::cos(2 * std::numbers::pi * i / (kFrame - 1));
      spectrum[i] = (s - 0.97 * previous) * hamming;
      previous = s;
    }
    // fft() overwrote the whole buffer for the previous frame, so the tail must be cleared each
    // time.
    std::fill(spectrum.begin() + kFrame, spectrum.end(), 0.0);
    fft(spectrum);
    std::vector<double> log_mel(kMelBands);
    for (int b = 0; b < kMelBands; ++b) {
      double sum = 0;
      for (int k = 0; k <= kFft / 2; ++k) sum += bank.weights[b][k] * std::norm(spectrum[k]);
      log_mel[b] = std::log(sum + 1e-10);
    }
    std::vector<double> c(kCoefficients);
    // Starts at 1 because term 0 is just the sum of the log energies, which is loudness. A gain
    // adds the same constant to every band, and that cancels in the other terms.
    for (int n = 1; n <= kCoefficients; ++n) {
      double sum = 0;
      for (int b = 0; b < kMelBands; ++b)
        sum += log_mel[b] * std::cos(std::numbers::pi * n * (b + 0.5) / kMelBands);
      c[n - 1] = sum;
    }
    cepstra.push_back(std::move(c));
    if (const double p = frame_pitch(frame); p > 0) pitches.push_back(p);
  }

  profile.speech_frames = static_cast<int>(cepstra.size());
  if (cepstra.empty()) return profile;
  profile.mean.assign(kCoefficients, 0);
  profile.spread.assign(kCoefficients, 0);
  for (const auto& c : cepstra)
    for (int i = 0; i < kCoefficients; ++i) profile.mean[i] += c[i];
  for (auto& m : profile.mean) m /= cepstra.size();
  for (const auto& c : cepstra)
    for (int i = 0; i < kCoefficients; ++i)
      profile.spread[i] += (c[i] - profile.mean[i]) * (c[i] - profile.mean[i]);
  for (auto& s : profile.spread) s = std::sqrt(s / cepstra.size());
  // With fewer than five voiced frames the pitch stays 0, and voice_distance() leaves pitch out.
  if (pitches.size() >= 5) {
    std::nth_element(pitches.begin(), pitches.begin() + pitches.size() / 2, pitches.end());
    profile.pitch_hz = pitches[pitches.size() / 2];
  }
  return profile;
}

double voice_distance(const VoiceProfile& a, const VoiceProfile& b) {
  // An empty profile counts as very far away, so it never passes for the same speaker.
  if (a.mean.size() != b.mean.size() || a.mean.empty()) return 1e9;
  double sum = 0;
  for (std::size_t i = 0; i < a.mean.size(); ++i) {
    // The small constant avoids division by zero when neither profile varies, as with a single
    // frame.
    const double spread = 0.5 * (a.spread[i] + b.spread[i]) + 1e-6;
    const double d = (a.mean[i] - b.mean[i]) / spread;
    sum += d * d;
  }
  double distance = std::sqrt(sum / a.mean.size());
  // Pitch counts two per octave: 110 Hz against 220 Hz adds 2.0, enough by itself to exceed
  // kSameSpeakerDistance.
  if (a.pitch_hz > 0 && b.pitch_hz > 0) distance += 2.0 * std::abs(std::log2(a.pitch_hz / b.pitch_hz));
  return distance;
}

}  // namespace velmo::assistant
