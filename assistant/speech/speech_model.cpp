/*
 * Gives the whole process one loaded speech engine and one set of downloads, kept behind one
 * mutex. speech_engine returns the cached engine or asks speech_model_status, which starts a
 * missing download; once the files are ready it loads model and tokenizer and caches them. The
 * mutex is not recursive, so functions that lock it must be called without holding it, and code
 * that holds it uses downloads_locked.
 */
#include "assistant/speech/speech_model.h"

#include <cblas.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace velmo::assistant {
namespace {

// mutex guards the other three fields. Nothing here clears engine or load_error, so the first
// result of loading stands until the process ends.
struct Shared {
  std::mutex mutex;
  std::shared_ptr<ModelDownloads> downloads;
  std::shared_ptr<const SpeechEngine> engine;
  std::string load_error;
};

Shared& shared() {
  static Shared s;
  return s;
}

// Call with s.mutex held. Downloads set earlier win over the environment; with neither, the result
// is null and the next call looks again.
std::shared_ptr<ModelDownloads> downloads_locked(Shared& s) {
  if (!s.downloads) {
    const char* dir = std::getenv("VELMO_MODELS_DIR");
    if (dir && *dir) s.downloads = std::make_shared<ModelDownloads>(dir, hub_endpoint_from_environment());
  }
  return s.downloads;
}

}  // namespace

const ModelSpec& speech_model_spec() {
  static const ModelSpec spec{
      "speech model",
      "openai/whisper-base",
      "e37978b90ca9030d5170a5c07aadb050351a65bb",
      {
          {"config.json", "a153c53883a6799b6f056b4a8d1a515c9926d03994682ba88a7616618d7da0c1", 1983},
          {"generation_config.json", "444b3f636d2fff89dd9ecf549e2a085b61f7ff0fa0246d4628bac6a3b8cc9ba4",
           3807},
          {"vocab.json", "8f680bba319e01a653d2e8a5dbc17a9157179e0576e6ce74ce0c06356c6e24f9", 835550},
          {"merges.txt", "2df2990a395e35e8dfbc7511e08c12d56018d8d04691e0133e5d63b21e154dc6", 493869},
          {"model.safetensors", "07cadb9f25677c8d50df603e66a98fbd842cce45047139baeb16e6219a1e807b",
           290403936},
      }};
  return spec;
}

// An engine that is already loaded stays in use. Passing null brings back the folder from the
// environment at the next request.
void use_model_downloads(std::shared_ptr<ModelDownloads> downloads) {
  auto& s = shared();
  std::lock_guard lock(s.mutex);
  s.downloads = std::move(downloads);
}

std::shared_ptr<ModelDownloads> model_downloads() {
  auto& s = shared();
  std::lock_guard lock(s.mutex);
  return downloads_locked(s);
}

SpeechModelStatus speech_model_status() {
  auto downloads = model_downloads();
  SpeechModelStatus status;
  if (!downloads) {
    status.state = ModelState::Failed;
    status.sentence =
        "No folder for the speech model is set. Start velmo-assistant with --models-dir DIR, or set "
        "VELMO_MODELS_DIR.";
    return status;
  }
  const auto& spec = speech_model_spec();
  auto progress = downloads->progress(spec);
  if (progress.state == ModelState::Missing || progress.state == ModelState::Failed) {
    const bool failed = progress.state == ModelState::Failed;
    // Copied because progress is overwritten after start, and the new reading may no longer carry
    // the old error.
    const std::string error = progress.error;
    downloads->start(spec);
    progress = downloads->progress(spec);
    // A failure stays visible until the new try has got anywhere.
    if (failed && progress.state == ModelState::Downloading && progress.done_bytes == 0 && !error.empty()) {
      progress.state = ModelState::Failed;
      progress.error = error;
    }
  }
  status.state = progress.state;
  status.checking = progress.checking;
  status.percent = progress.percent();
  status.sentence = progress.state == ModelState::Failed ? progress.error : downloads->sentence(spec);
  // Complete files can still fail to load; without this check the caller would be told ready while
  // speech_engine keeps failing.
  if (status.ready()) {
    auto& s = shared();
    std::lock_guard lock(s.mutex);
    if (!s.load_error.empty()) {
      status.state = ModelState::Failed;
      status.sentence = s.load_error;
    }
  }
  return status;
}

Result<std::shared_ptr<const SpeechEngine>> speech_engine() {
  using R = Result<std::shared_ptr<const SpeechEngine>>;
  auto& s = shared();
  {
    // The lock ends with this block because speech_model_status takes the same mutex and would
    // deadlock.
    std::lock_guard lock(s.mutex);
    if (s.engine) return R::ok(s.engine);
  }
  auto status = speech_model_status();
  if (status.state == ModelState::Downloading) {
    // The service asks only once the model is there; tests and tools wait for it here.
    wait_for(*model_downloads(), speech_model_spec(), std::chrono::minutes(15));
    status = speech_model_status();
  }
  if (!status.ready()) return R::fail(status.sentence);
  // Another thread may have loaded the engine or failed meanwhile, so both are checked again. The
  // lock is then held through loading: concurrent callers wait instead of loading a second copy.
  std::lock_guard lock(s.mutex);
  if (s.engine) return R::ok(s.engine);
  if (!s.load_error.empty()) return R::fail(s.load_error);
  auto downloads = downloads_locked(s);
  const auto& spec = speech_model_spec();
  // Both loaders read the folder that holds config.json, so the files of the spec must lie side by
  // side.
  const auto folder = downloads->file_path(spec, "config.json").parent_path();
  auto model = whisper::Model::load(folder);
  if (!model) {
    s.load_error = model.error();
    return R::fail(s.load_error);
  }
  auto tokenizer = whisper::Tokenizer::load(folder);
  if (!tokenizer) {
    s.load_error = tokenizer.error();
    return R::fail(s.load_error);
  }
  // Half the cores, at most four: more gains little (8 threads are 6 % faster than 4 here), and
  // the call and the meeting app need theirs; on two cores the second is the call's.
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  // hardware_concurrency may return 0 when the count is unknown, which the clamp turns into 1; 6
  // cores give 3, 16 give 4. The setting holds for the whole process.
  openblas_set_num_threads(std::clamp(cores / 2, 1, 4));
  s.engine = std::make_shared<const SpeechEngine>(SpeechEngine{model.value(), std::move(tokenizer).value()});
  return R::ok(s.engine);
}

// Stops at the first "-" or "_" and skips spaces: " PT_br" gives "pt", and "-AT" gives "en" as
// nothing stands before the mark. The result is not checked against supported_languages.
std::string base_language(std::string_view code) {
  std::string key;
  for (char c : code) {
    if (c == '-' || c == '_') break;
    if (!std::isspace(static_cast<unsigned char>(c)))
      key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return key.empty() ? "en" : key;
}

// Entries are bare lower-case codes because language_detail looks up the result of base_language
// here.
const std::vector<std::string>& supported_languages() {
  // Whisper's 99 languages.
  static const std::vector<std::string> codes = {
      "en", "zh", "de", "es", "ru", "ko", "fr", "ja", "pt",  "tr", "pl", "ca", "nl", "ar", "sv", "it", "id",
      "hi", "fi", "vi", "he", "uk", "el", "ms", "cs", "ro",  "da", "hu", "ta", "no", "th", "ur", "hr", "bg",
      "lt", "la", "mi", "ml", "cy", "sk", "te", "fa", "lv",  "bn", "sr", "az", "sl", "kn", "et", "mk", "br",
      "eu", "is", "hy", "ne", "mn", "bs", "kk", "sq", "sw",  "gl", "mr", "pa", "si", "km", "sn", "yo", "so",
      "af", "oc", "ka", "be", "tg", "sd", "gu", "am", "yi",  "lo", "uz", "fo", "ht", "ps", "tk", "nn", "mt",
      "sa", "lb", "my", "bo", "tl", "mg", "as", "tt", "haw", "ln", "ha", "ba", "jw", "su"};
  return codes;
}

const std::vector<std::string>& heard_languages() {
  // Measured in bench/speech_accuracy (bench/README.md, "Speech accuracy") on natural speech.
  // The other languages were measured only on espeak-ng's synthetic voices, which this model
  // hears poorly, so they are not counted as heard.
  static const std::vector<std::string> codes = {"en"};
  return codes;
}

}  // namespace velmo::assistant
