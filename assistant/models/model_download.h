#pragma once
// Pretrained models from the Hugging Face hub: each is a repository's files at a pinned revision,
// checked by size and SHA-256. Downloads run on threads of their own, resume where an earlier run
// or a broken connection stopped, and put a file in its place only once it is complete and right.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::assistant {

struct ModelFile {
  std::string path;    // inside the repository: "model.safetensors", "onnx/encoder.onnx"
  std::string sha256;  // lower-case hex
  std::uint64_t size = 0;
};

struct ModelSpec {
  std::string title;     // what the user reads: "speech model"
  std::string repo;      // "openai/whisper-base"
  std::string revision;  // a pinned commit, 40 hex digits
  std::vector<ModelFile> files;
};

enum class ModelState { Missing, Downloading, Ready, Failed };

struct ModelProgress {
  ModelState state = ModelState::Missing;
  std::uint64_t done_bytes = 0, total_bytes = 0;
  std::string error;      // the sentence when Failed
  bool checking = false;  // Downloading, but still checking the files already there (nothing fetched yet)
  // 0..100, rounded down; 100 only when Ready.
  int percent() const;
};

// How patient a download is. The defaults suit the hub; tests shorten them.
struct ModelDownloadTuning {
  std::chrono::seconds connect_timeout{30};
  // A connection that brings less than a byte a second for this long counts as broken.
  std::chrono::seconds stall_time{60};
  // The pause before the first retry of a broken connection; it doubles for each further one.
  std::chrono::milliseconds retry_pause{1000};
};

class ModelDownloads {
 public:
  // `endpoint` is the hub's address without a trailing "/" ("https://huggingface.co"); the
  // caller decides, see hub_endpoint_from_environment(). `models_dir` is made, private to its
  // owner, when missing.
  ModelDownloads(std::filesystem::path models_dir, std::string endpoint, ModelDownloadTuning tuning = {});
  // Stops running downloads and waits for their threads; their .part files stay, and the next
  // start() continues from them.
  ~ModelDownloads();
  ModelDownloads(const ModelDownloads&) = delete;
  ModelDownloads& operator=(const ModelDownloads&) = delete;

  // Nothing when the model is Ready or Downloading; otherwise one thread checks the files already
  // there (right size and hash: kept, no download) and downloads the rest.
  void start(const ModelSpec& spec);
  ModelProgress progress(const ModelSpec& spec) const;
  bool ready(const ModelSpec& spec) const;
  // models_dir / "<owner>--<name>" / revision / file
  std::filesystem::path file_path(const ModelSpec& spec, std::string_view file) const;
  // Downloading: "Downloading the speech model: 45 %"; Failed: the error; Missing: "The speech
  // model has not been downloaded yet."; Ready: "".
  std::string sentence(const ModelSpec& spec) const;

 private:
  struct Download;
  friend ModelProgress wait_for(const ModelDownloads&, const ModelSpec&, std::chrono::milliseconds);

  std::filesystem::path model_dir(const ModelSpec& spec) const;
  ModelProgress progress_locked(const ModelSpec& spec) const;
  void run(Download& download, const ModelSpec& spec);

  const std::filesystem::path models_dir_;
  const std::string endpoint_;
  const ModelDownloadTuning tuning_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::atomic<bool> stopping_{false};  // set by the destructor; transfers and pauses watch it
  std::map<std::string, std::unique_ptr<Download>> downloads_;  // by repo and revision
};

// Waits (for tests and command-line tools) until the model is Ready or Failed, or the timeout
// ends, and says where it stands.
ModelProgress wait_for(const ModelDownloads& downloads, const ModelSpec& spec,
                       std::chrono::milliseconds timeout);

// HF_ENDPOINT without trailing "/" when set and not empty, else "https://huggingface.co".
std::string hub_endpoint_from_environment();

}  // namespace velmo::assistant
