#pragma once
// A deliberately simple speaker test: does this stretch of speech sound like the user's voice
// sample? Each voice is summed up by the mean and spread of its mel-cepstral coefficients
// (the shape of the vocal tract, roughly) and its median pitch; two voices are compared by the
// spread-normalised distance of those means plus the pitch difference in octaves.
//
// It tells apart voices that differ clearly (a man and a woman, two quite different voices) and
// is unreliable for similar voices, short stretches (under about a second) and one voice heard
// through very different microphones. Callers treat it as a hint.
#include <cstdint>
#include <span>
#include <vector>

namespace velmo::assistant {

struct VoiceProfile {
  std::vector<double> mean;                            // cepstral coefficients 1..12 over the speech frames
  std::vector<double> spread;                          // their standard deviations
  double pitch_hz = 0;                                 // median pitch of voiced frames; 0 when none was found
  int speech_frames = 0;                               // 10 ms frames that held speech
  bool usable() const { return speech_frames >= 30; }  // at least 0.3 s of speech
};

// Samples at 16 kHz.
VoiceProfile voice_profile(std::span<const std::int16_t> samples);

// 0 for the same recording; grows as the voices differ.
double voice_distance(const VoiceProfile& a, const VoiceProfile& b);

// Below this distance a stretch is taken for the sample's speaker. Chosen on recordings of
// clearly different voices; see the note at the top.
inline constexpr double kSameSpeakerDistance = 1.0;

}  // namespace velmo::assistant
