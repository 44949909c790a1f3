#pragma once
// Whisper's input: the log-mel spectrogram of 16 kHz audio (25 ms Hann windows every 10 ms,
// 80 Slaney mel bands up to 8 kHz, log10, clamped to 8 decades below the loudest band and
// scaled as the model was trained), laid out frame by frame.
#include <cstdint>
#include <span>
#include <vector>

namespace velmo::assistant::whisper {

inline constexpr int kSampleRate = 16000;
inline constexpr int kMelBands = 80;
inline constexpr int kHop = 160;
inline constexpr int kWindow = 400;
inline constexpr int kFramesPer30s = 3000;

// `frames` x kMelBands values (frame-major) of the samples as if padded with silence to 30 s;
// only the first `frames` frames (at most 3000) are computed.
std::vector<float> log_mel(std::span<const float> samples, int frames);

}  // namespace velmo::assistant::whisper
