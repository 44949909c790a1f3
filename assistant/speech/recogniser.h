#pragma once
// English speech recognition of 16 kHz mono samples, word by word with times.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"

namespace velmo::assistant {

struct RecognisedWord {
  std::string word;  // lower case, no pronunciation variant marks
  double start_seconds = 0;
  double end_seconds = 0;
};

// Words heard, in order; fillers, noise and silence marks left out. The recogniser is loaded on
// first use and shared by every caller of the process (one at a time). Its model is read from
// VELMO_SPHINX_MODEL when that is set, else from the pocketsphinx-en-us package.
Result<std::vector<RecognisedWord>> recognise_english(std::span<const std::int16_t> samples);

}  // namespace velmo::assistant
