/*
 * Turns one utterance into text. The samples become log-mel frames, the encoder runs once over
 * them, and everything after that goes through one DecoderState: the optional prompt and the start
 * token, then the language and task tokens, then each written token in turn. Every decode extends
 * that state and replaces the logits, so scores must be read before the next call. Writing is
 * greedy and ends at the end token, a repeating tail or a length cap.
 */
#include "assistant/speech/whisper/recognise.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "assistant/speech/whisper/mel.h"

namespace velmo::assistant::whisper {
namespace {

constexpr int kMaxPromptTokens = 96;
// Past the audio, one more second of silence is encoded, so that the model hears the end.
constexpr int kTrailingFrames = 100;

// Subtracting the largest logit first keeps exp from overflowing: for 1000 and 1000 it computes
// 1000 + log(2). Masked entries of minus infinity are left out of the sum.
double log_sum_exp(const std::vector<float>& logits) {
  float top = -std::numeric_limits<float>::infinity();
  for (float v : logits) top = std::max(top, v);
  double sum = 0;
  for (float v : logits) {
    if (std::isfinite(v)) sum += std::exp(double(v) - top);
  }
  return top + std::log(sum);
}

// Length of the repeats at the end of `t`: a run of 6 to 40 tokens said twice in a row (a
// sentence written again), or a shorter run said four times ("no, no, no, no").
std::size_t repeating_tail(const std::vector<int>& t) {
  for (std::size_t n = 1; n <= 40; ++n) {
    const std::size_t times = n >= 6 ? 2 : 4;
    if (t.size() < n * times) continue;
    bool same = true;
    for (std::size_t r = 1; r < times && same; ++r) {
      for (std::size_t i = 0; i < n; ++i) {
        if (t[t.size() - 1 - i] != t[t.size() - 1 - i - r * n]) {
          same = false;
          break;
        }
      }
    }
    // All copies but one are to be cut: four equal tokens give n = 1 and return 3, and a six-token
    // sentence said twice returns 6.
    if (same) return n * (times - 1);
  }
  return 0;
}

std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\n");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\n");
  return s.substr(b, e - b + 1);
}

}  // namespace

Heard recognise(const Model& model, const Tokenizer& tokenizer, std::span<const float> samples,
                const RecogniseOptions& options) {
  const auto& special = tokenizer.special();
  const Dims& d = model.dims();
  int frames = 2 * d.audio_positions;
  if (!options.full_context) {
    const int heard = static_cast<int>((samples.size() + kHop - 1) / kHop) + kTrailingFrames;
    // Rounded up to an even count, which encode requires: 301 becomes 302, and 300 stays.
    frames = std::min(frames, (heard + 1) / 2 * 2);
  }
  const auto mel = log_mel(samples, frames);
  const auto encoded = model.encode(mel, frames);
  DecoderState state = model.start(encoded);

  std::vector<int> first;
  if (!options.prompt.empty()) {
    auto prompt = tokenizer.encode(" " + options.prompt);
    if (prompt.size() > std::size_t(kMaxPromptTokens))
      prompt.erase(prompt.begin(), prompt.end() - kMaxPromptTokens);
    first.push_back(special.start_of_prev);
    first.insert(first.end(), prompt.begin(), prompt.end());
  }
  first.push_back(special.start_of_transcript);
  auto logits = model.decode(state, first);

  Heard out;
  // The no-speech and language scores both come from the position right after the start token,
  // before a language token is fed.
  out.no_speech = std::exp(double(logits[std::size_t(special.no_speech)]) - log_sum_exp(logits));
  const auto english = tokenizer.language_token("en");
  auto chosen = tokenizer.language_token(options.language);
  if (!chosen) chosen = english;
  if (english && chosen && *chosen != *english &&
      logits[std::size_t(*english)] > logits[std::size_t(*chosen)])
    chosen = english;
  for (const auto& [code, token] : tokenizer.languages()) {
    if (chosen && token == *chosen) out.language = code;
  }

  std::vector<int> task = {special.transcribe, special.no_timestamps};
  if (chosen) task.insert(task.begin(), *chosen);
  logits = model.decode(state, task);

  const double seconds = double(samples.size()) / kSampleRate;
  // Half the text positions, less the tokens already fed: with 448 positions, a 96-token prompt
  // and a language token leave 224 - 101 = 123.
  const int room = d.text_positions / 2 - state.length;
  const int most = std::max(1, std::min(room, 16 + static_cast<int>(12 * seconds)));
  std::vector<int> written;
  double logprob = 0;
  for (int step = 0; step < most; ++step) {
    for (int id : tokenizer.suppressed()) {
      if (id >= 0 && id < d.vocabulary) logits[std::size_t(id)] = -std::numeric_limits<float>::infinity();
    }
    for (int id = special.end_of_text + 1; id < d.vocabulary; ++id)
      logits[std::size_t(id)] = -std::numeric_limits<float>::infinity();
    if (step == 0) {
      for (int id : tokenizer.suppressed_at_start())
        logits[std::size_t(id)] = -std::numeric_limits<float>::infinity();
    }
    const auto best = static_cast<int>(std::max_element(logits.begin(), logits.end()) - logits.begin());
    // Computed after the masking, so the probability is relative to the tokens still allowed at
    // this step.
    logprob += double(logits[std::size_t(best)]) - log_sum_exp(logits);
    if (best == special.end_of_text) break;
    written.push_back(best);
    if (auto tail = repeating_tail(written); tail > 0) {
      written.resize(written.size() - tail);
      out.looped = true;
      break;
    }
    logits = model.decode(state, std::span<const int>(&best, 1));
  }
  out.tokens = static_cast<int>(written.size());
  // The extra one stands for the end token, whose log-probability is in the sum although it is not
  // written.
  out.mean_logprob = logprob / std::max(1, out.tokens + 1);
  out.text = trim(tokenizer.decode(written));
  return out;
}

}  // namespace velmo::assistant::whisper
