#pragma once
// The Whisper network (encoder and decoder) on 32-bit floats, with its matrix products done by
// BLAS. The weights are read in place from the model's safetensors file; a Model is immutable
// once loaded, so any number of threads may run it, each with its own DecoderState.
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "assistant/speech/whisper/safetensors.h"
#include "common/result.h"

namespace velmo::assistant::whisper {

struct Dims {
  int mels = 80, width = 512, heads = 8, encoder_layers = 6, decoder_layers = 6;
  int vocabulary = 51865, audio_positions = 1500, text_positions = 448;
};

struct Linear {
  const float* weight = nullptr;  // out x in, row-major
  const float* bias = nullptr;    // out, or none
  int out = 0, in = 0;
};
struct Norm {
  const float* gain = nullptr;
  const float* bias = nullptr;
};
struct Attention {
  Linear q, k, v, o;
};
struct EncoderLayer {
  Norm attention_norm;
  Attention attention;
  Norm mlp_norm;
  Linear fc1, fc2;
};
struct DecoderLayer {
  Norm self_norm;
  Attention self;
  Norm cross_norm;
  Attention cross;
  Norm mlp_norm;
  Linear fc1, fc2;
};

struct DecoderState {
  int length = 0;                                    // tokens fed so far
  int audio_frames = 0;                              // encoder positions
  std::vector<std::vector<float>> self_k, self_v;    // per layer: text_positions x width
  std::vector<std::vector<float>> cross_k, cross_v;  // per layer: audio_frames x width
};

class Model {
 public:
  // Reads config.json and model.safetensors from the folder.
  static Result<std::shared_ptr<const Model>> load(const std::filesystem::path& folder);

  const Dims& dims() const { return dims_; }
  std::size_t weight_bytes() const { return tensors_ ? tensors_->mapped_bytes() : 0; }

  // Encoder output (mel_frames / 2 positions x width) of `mel_frames` frames of log-mel
  // (frame-major, mels values each). mel_frames is even and at most 2 * audio_positions.
  std::vector<float> encode(std::span<const float> mel, int mel_frames) const;
  DecoderState start(std::span<const float> encoded) const;
  // Feeds tokens (at most text_positions in all) and returns the logits after the last one.
  std::vector<float> decode(DecoderState& state, std::span<const int> tokens) const;

 private:
  Dims dims_;
  std::shared_ptr<SafeTensors> tensors_;
  Linear conv1_, conv2_;  // as products over (kernel x channels) columns
  const float* audio_positions_ = nullptr;
  std::vector<EncoderLayer> encoder_;
  Norm encoder_norm_;
  const float* token_embedding_ = nullptr;
  const float* text_positions_ = nullptr;
  std::vector<DecoderLayer> decoder_;
  Norm decoder_norm_;
};

}  // namespace velmo::assistant::whisper
