#pragma once
// The speech model velmo-assistant hears with: which one (repository, pinned revision, files and
// their hashes), where it comes from (the process's model downloads), and the loaded network,
// shared by every transcription of the process.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "assistant/models/model_download.h"
#include "assistant/speech/whisper/model.h"
#include "assistant/speech/whisper/tokenizer.h"
#include "common/result.h"

namespace velmo::assistant {

// Whisper base (multilingual, 74 M parameters, MIT licence), from the Hugging Face hub.
const ModelSpec& speech_model_spec();

// The downloads the process fetches its speech model through; set once at start-up, before
// the first transcription. Without it the folder named by VELMO_MODELS_DIR is used (tests,
// benchmarks), downloading into it when the files are missing.
void use_model_downloads(std::shared_ptr<ModelDownloads> downloads);
std::shared_ptr<ModelDownloads> model_downloads();

struct SpeechEngine {
  std::shared_ptr<const whisper::Model> model;
  whisper::Tokenizer tokenizer;
};

struct SpeechModelStatus {
  ModelState state = ModelState::Missing;
  int percent = 0;
  std::string sentence;   // empty when ready
  bool checking = false;  // the files already here are being checked (a second or two)
  bool ready() const { return state == ModelState::Ready; }
};

// Starts the download when the model is missing (or the last try failed) and says where it is.
SpeechModelStatus speech_model_status();

// The loaded engine; fails with the status sentence while the model is not there yet, or with
// the reason it cannot be loaded.
Result<std::shared_ptr<const SpeechEngine>> speech_engine();

// Language codes the model writes down, and those it writes down well (word error rate of at
// most 20 % on the evaluation set in bench/speech_accuracy).
const std::vector<std::string>& supported_languages();
const std::vector<std::string>& heard_languages();
// "de-AT" -> "de"; empty -> "en".
std::string base_language(std::string_view code);

}  // namespace velmo::assistant
