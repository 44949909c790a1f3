#pragma once
// One utterance through Whisper: log-mel, encoder, then greedy decoding of text in the chosen
// language, with the measures the caller needs to tell speech from noise.
#include <span>
#include <string>

#include "assistant/speech/whisper/model.h"
#include "assistant/speech/whisper/tokenizer.h"
#include "common/result.h"

namespace velmo::assistant::whisper {

struct RecogniseOptions {
  std::string language;  // the interview's language as a base code ("de"); it and English are the candidates
  std::string prompt;    // words the speaker is likely to use (role, company, technical terms)
  bool full_context = false;  // encode a whole 30 s window, as the model was trained, not just the audio
};

struct Heard {
  std::string text;         // as written by the model: cased, punctuated, trimmed
  std::string language;     // the code it was written in
  double no_speech = 0;     // the model's probability that nobody spoke
  double mean_logprob = 0;  // mean log-probability of the written tokens
  int tokens = 0;
  bool looped = false;  // a repeating tail was cut off
};

// 16 kHz samples in [-1, 1], at most 30 s.
Heard recognise(const Model& model, const Tokenizer& tokenizer, std::span<const float> samples,
                const RecogniseOptions& options);

}  // namespace velmo::assistant::whisper
