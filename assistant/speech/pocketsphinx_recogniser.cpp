#include <pocketsphinx.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "assistant/speech/recogniser.h"

namespace velmo::assistant {
namespace {

constexpr double kFramesPerSecond = 100.0;  // PocketSphinx's default frame rate

struct DecoderDeleter {
  void operator()(ps_decoder_t* d) const { ps_free(d); }
};
struct ConfigDeleter {
  void operator()(cmd_ln_t* c) const { cmd_ln_free_r(c); }
};

struct SharedDecoder {
  std::mutex mutex;
  std::unique_ptr<cmd_ln_t, ConfigDeleter> config;
  std::unique_ptr<ps_decoder_t, DecoderDeleter> decoder;
  std::string load_error;  // kept so that a missing model is reported on every call, not retried
  bool tried = false;
};

SharedDecoder& shared() {
  static SharedDecoder instance;
  return instance;
}

std::filesystem::path model_dir() {
  if (const char* env = std::getenv("VELMO_SPHINX_MODEL"); env && *env) return env;
  return "/usr/share/pocketsphinx/model/en-us";
}

// Called with the mutex held.
void load(SharedDecoder& s) {
  s.tried = true;
  const auto dir = model_dir();
  const auto hmm = dir / "en-us";
  const auto lm = dir / "en-us.lm.bin";
  const auto dict = dir / "cmudict-en-us.dict";
  std::error_code ec;
  if (!std::filesystem::is_directory(hmm, ec) || !std::filesystem::exists(lm, ec) ||
      !std::filesystem::exists(dict, ec)) {
    s.load_error = "The English speech model is not installed (looked in " + dir.string() +
                   "). Install the pocketsphinx-en-us package and restart velmo-assistant.";
    return;
  }
  // Speed: a 5 s utterance must come back well within the pause before the next one. The
  // phone-loop beam and skipping the second (flat) pass halve decoding time for a small loss
  // of accuracy. Noise removal is off because its noise estimate carries over from one call to
  // the next, so that one user's recording would change how the next user's is heard. For the
  // same reason the cepstral mean is taken from each utterance on its own ("batch", which fits
  // decoding whole utterances) instead of being carried from call to call ("live").
  std::vector<std::string> args = {"-hmm",          hmm.string(), "-lm",       lm.string(), "-dict",
                                   dict.string(),   "-logfn",     "/dev/null", "-samprate", "16000",
                                   "-remove_noise", "no",         "-cmn",      "batch",     "-pbeam",
                                   "1e-30",         "-fwdflat",   "no"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  s.config.reset(cmd_ln_parse_r(nullptr, ps_args(), static_cast<int32>(argv.size()), argv.data(), FALSE));
  if (s.config) s.decoder.reset(ps_init(s.config.get()));
  if (!s.decoder) {
    s.load_error =
        "The English speech model in " + dir.string() +
        " could not be loaded. Reinstall the pocketsphinx-en-us package and restart velmo-assistant.";
  }
}

bool is_filler(const std::string& w) {
  return w.empty() || w.front() == '<' || w.front() == '[' || w == "++noise++";
}

std::string plain_word(const char* raw) {
  std::string w(raw);
  if (auto paren = w.find('('); paren != std::string::npos) w.erase(paren);  // "read(2)" → "read"
  return w;
}

}  // namespace

Result<std::vector<RecognisedWord>> recognise_english(std::span<const std::int16_t> samples) {
  using R = Result<std::vector<RecognisedWord>>;
  auto& s = shared();
  std::lock_guard lock(s.mutex);
  if (!s.tried) load(s);
  if (!s.decoder) return R::fail(s.load_error);

  ps_decoder_t* ps = s.decoder.get();
  if (ps_start_utt(ps) < 0) return R::fail("The speech recogniser could not start. Try again.");
  ps_process_raw(ps, samples.data(), samples.size(), FALSE, TRUE);
  ps_end_utt(ps);

  std::vector<RecognisedWord> words;
  for (ps_seg_t* seg = ps_seg_iter(ps); seg; seg = ps_seg_next(seg)) {
    std::string w = plain_word(ps_seg_word(seg));
    if (is_filler(w)) continue;
    int start = 0, end = 0;
    ps_seg_frames(seg, &start, &end);
    words.push_back({std::move(w), start / kFramesPerSecond, (end + 1) / kFramesPerSecond});
  }
  return R::ok(std::move(words));
}

}  // namespace velmo::assistant
