/*
 * Downloads the files of a model into the models folder on a background thread, and answers at any
 * moment how far that has come. start() launches run(), which checks what is on disk, fetches the
 * rest into ".part" files, and gives a file its final name once its size and SHA-256 match. Both
 * sides meet in a Download record guarded by mutex_: run() writes it, while progress(), sentence()
 * and wait_for() read it. changed_ announces a start, an end or a shutdown, and stopping_ makes
 * runs give up early.
 */
#include "assistant/models/model_download.h"

#include <sodium.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "assistant/models/model_fetch.h"
#include "assistant/models/model_sentences.h"

namespace velmo::assistant {
namespace fs = std::filesystem;

// One model's run, held by pointer in downloads_ because its thread keeps a reference to it. The
// fields other than thread are read and written under mutex_ once the run has started.
struct ModelDownloads::Download {
  ModelState state = ModelState::Missing;
  std::uint64_t done = 0, total = 0;
  std::string error;
  bool checking = false;
  std::thread thread;
};

namespace {

// Tries in a row that bring nothing before a broken connection fails the download.
constexpr int kRetries = 3;

// Two revisions of one repo are separate downloads with separate progress.
std::string key_of(const ModelSpec& spec) { return spec.repo + "@" + spec.revision; }

std::uint64_t total_size(const ModelSpec& spec) {
  std::uint64_t total = 0;
  for (const auto& file : spec.files) total += file.size;
  return total;
}

// A missing file and an empty one both give 0; where the difference matters, callers also ask
// fs::exists().
std::uint64_t size_or_zero(const fs::path& file) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  return ec ? 0 : size;
}

// Appends to the whole name instead of replacing the extension: "model.bin" becomes
// "model.bin.part" in the same folder.
fs::path part_of(const fs::path& target) { return fs::path(target).concat(".part"); }

// The file was wrong when complete: what arrived goes, so the next try starts clean.
Status damaged(const ModelSpec& spec, const ModelFile& file, const fs::path& part) {
  std::error_code ec;
  fs::remove(part, ec);
  return Status::fail(damaged_sentence(spec, file.path));
}

}  // namespace

// 100 is kept for Ready, since the last byte still has to pass the hash check: 1000 of 1000 bytes
// shows 99 until then. A total of 0 gives 0 rather than a division by zero.
int ModelProgress::percent() const {
  if (state == ModelState::Ready) return 100;
  if (total_bytes == 0) return 0;
  const auto share = static_cast<int>(static_cast<long double>(done_bytes) * 100 / total_bytes);
  return std::clamp(share, 0, 99);
}

ModelDownloads::ModelDownloads(fs::path models_dir, std::string endpoint, ModelDownloadTuning tuning)
    : models_dir_(std::move(models_dir)), endpoint_(std::move(endpoint)), tuning_(tuning) {
  [[maybe_unused]] const int sodium = sodium_init();  // SHA-256 works without it; it picks faster code
  std::error_code ec;
  // Owner-only permissions are set just on a folder created here; one that already exists keeps
  // its own.
  if (!fs::exists(models_dir_, ec) && fs::create_directories(models_dir_, ec)) {
    fs::permissions(models_dir_, fs::perms::owner_all, fs::perm_options::replace, ec);
  }
  // A folder that cannot be made is reported by the download that needs it.
}

// Joins with mutex_ released, because a run needs it to record its end. The flag is set under the
// lock so that a run about to wait in pause() cannot miss the wake-up.
ModelDownloads::~ModelDownloads() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (auto& [key, download] : downloads_) {
    if (download->thread.joinable()) download->thread.join();
  }
}

// Calling this again while the model is downloading or ready does nothing; after a failure it
// starts a new run.
void ModelDownloads::start(const ModelSpec& spec) {
  std::thread finished;
  {
    std::lock_guard lock(mutex_);
    auto& download = downloads_[key_of(spec)];
    if (!download) download = std::make_unique<Download>();
    if (download->state == ModelState::Ready || download->state == ModelState::Downloading) return;
    // Moved out first, as assigning to a thread that is still joinable would end the program. It
    // is joined after the lock is released, so other callers need not wait for it.
    finished = std::move(download->thread);  // a failed run's thread, done with its work
    download->state = ModelState::Downloading;
    download->done = 0;
    download->total = total_size(spec);
    download->error.clear();
    download->checking = true;  // the run first checks what is already here
    // The spec is copied, since the caller's may be gone before the thread ends.
    download->thread = std::thread([this, &d = *download, spec] { run(d, spec); });
  }
  changed_.notify_all();
  if (finished.joinable()) finished.join();
}

// Call with mutex_ held; wait_for() uses it inside its wait condition. A model never started
// reports its full size with nothing done.
ModelProgress ModelDownloads::progress_locked(const ModelSpec& spec) const {
  ModelProgress progress;
  const auto found = downloads_.find(key_of(spec));
  if (found == downloads_.end()) {
    progress.total_bytes = total_size(spec);
    return progress;
  }
  const Download& download = *found->second;
  progress.state = download.state;
  progress.done_bytes = download.done;
  progress.total_bytes = download.total;
  progress.error = download.error;
  progress.checking = download.checking;
  return progress;
}

ModelProgress ModelDownloads::progress(const ModelSpec& spec) const {
  std::lock_guard lock(mutex_);
  return progress_locked(spec);
}

// Ready comes from a run of this object, not from the disk: files left by an earlier process count
// only after start() has checked them.
bool ModelDownloads::ready(const ModelSpec& spec) const { return progress(spec).state == ModelState::Ready; }

// Repo "org/name" at revision "abc" lives in "org--name/abc" under the models folder.
fs::path ModelDownloads::model_dir(const ModelSpec& spec) const {
  std::string folder = spec.repo;
  if (const auto slash = folder.find('/'); slash != std::string::npos) folder.replace(slash, 1, "--");
  return models_dir_ / folder / spec.revision;
}

fs::path ModelDownloads::file_path(const ModelSpec& spec, std::string_view file) const {
  return model_dir(spec) / fs::path(file);
}

std::string ModelDownloads::sentence(const ModelSpec& spec) const {
  const ModelProgress now = progress(spec);
  switch (now.state) {
    case ModelState::Downloading:
      if (now.checking) return "Checking the " + spec.title + " that is already here";
      return "Downloading the " + spec.title + ": " + std::to_string(now.percent()) + " %";
    case ModelState::Failed:
      return now.error;
    case ModelState::Missing:
      return capitalised(spec.title) + " has not been downloaded yet.";
    case ModelState::Ready:
      return "";
  }
  return "";
}

void ModelDownloads::run(Download& download, const ModelSpec& spec) {
  const fs::path dir = model_dir(spec);
  auto set_done = [&](std::uint64_t done) {
    std::lock_guard lock(mutex_);
    download.done = done;
  };
  // Ends early at shutdown, so the destructor does not sit through a retry pause.
  auto pause = [&](std::chrono::milliseconds length) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, length, [&] { return stopping_.load(); });
  };

  // A stop is returned as a failure with an empty sentence; the end of run() sees stopping_ and
  // records Missing, not Failed.
  auto download_all = [&]() -> Status {
    if (auto wrong = description_fault(spec)) return Status::fail(*wrong);
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return Status::fail(folder_sentence(spec, dir, ec.message()));

    // Files already in place and right count as done; wrong ones go.
    std::vector<const ModelFile*> missing;
    std::uint64_t done = 0, still_needed = 0;
    for (const auto& file : spec.files) {
      const fs::path target = file_path(spec, file.path);
      if (fs::exists(target, ec)) {
        // The cheap size comparison comes first, so a file of the wrong size is removed without
        // being hashed.
        const auto hash =
            size_or_zero(target) == file.size ? file_sha256(target) : Result<std::string>::fail("");
        if (hash && hash.value() == file.sha256) {
          done += file.size;
          set_done(done);
          continue;
        }
        fs::remove(target, ec);
      }
      if (stopping_) return Status::fail("");
      const std::uint64_t part = size_or_zero(part_of(target));
      // With 300 of 1000 bytes in the part, 700 are needed. A part of 1200 saves nothing, because
      // it is deleted before the fetch, so the full 1000 count.
      still_needed += file.size - (part <= file.size ? part : 0);
      missing.push_back(&file);
    }
    {
      std::lock_guard lock(mutex_);
      download.checking = false;
    }
    // If the free space cannot be read, the download goes ahead, and a full disk then shows up as
    // NoRoom.
    const auto space = fs::space(dir, ec);
    if (!ec && space.available < still_needed) {
      return Status::fail(room_sentence(spec, dir, still_needed - space.available));
    }

    const FetchSettings settings{tuning_.connect_timeout, tuning_.stall_time};
    for (auto next = missing.begin(); next != missing.end(); ++next) {
      const ModelFile* file = *next;
      const fs::path target = file_path(spec, file->path);
      const fs::path part = part_of(target);
      fs::create_directories(target.parent_path(), ec);
      if (ec) return Status::fail(folder_sentence(spec, dir, ec.message()));
      // Left in place, an overlong part would skip the fetch loop and be reported as damaged.
      if (size_or_zero(part) > file->size) fs::remove(part, ec);
      const std::string url = endpoint_ + "/" + escape_url_path(spec.repo) + "/resolve/" + spec.revision +
                              "/" + escape_url_path(file->path);
      int failures = 0;
      // A part already complete goes straight to the hash check. The exists() test lets a file of
      // size 0 be fetched too.
      while (size_or_zero(part) < file->size || !fs::exists(part, ec)) {
        const FetchOutcome got = fetch_into_part(
            url, part, file->size, settings, [&](std::uint64_t size) { set_done(done + size); }, stopping_);
        if (got.end == FetchEnd::Complete) break;
        // Tries again at once, without counting as a failure.
        if (got.end == FetchEnd::Restart) continue;
        if (got.end == FetchEnd::Cancelled || stopping_) return Status::fail("");
        if (got.end == FetchEnd::Broken) {
          // Any bytes received reset the count to 1, so a slow but advancing download is not given
          // up. When nothing arrives, the fourth failure in a row exceeds kRetries.
          failures = got.received ? 1 : failures + 1;
          if (failures > kRetries) {
            // Only an empty part is removed; one with bytes stays for the next start().
            if (size_or_zero(part) == 0) fs::remove(part, ec);
            return Status::fail(got.http_status == 0 && size_or_zero(part) == 0
                                    ? unreachable_sentence(spec, endpoint_, got.detail)
                                    : broken_sentence(spec, file->path, got.detail));
          }
          // Failures 1, 2 and 3 wait one, two and four times retry_pause.
          pause(tuning_.retry_pause * (1 << (failures - 1)));
          continue;
        }
        if (size_or_zero(part) == 0) fs::remove(part, ec);
        switch (got.end) {
          case FetchEnd::HttpStatus:
            return Status::fail(status_sentence(spec, file->path, got.http_status, dir));
          case FetchEnd::TooLong:
            return damaged(spec, *file, part);
          case FetchEnd::NoRoom: {
            // Sums what this file and the later ones still lack. Both std::min calls keep the
            // unsigned subtractions from wrapping: 500 needed with 800 free gives 0, not a huge
            // number.
            std::uint64_t needed = 0;
            for (auto later = next; later != missing.end(); ++later) {
              const std::uint64_t have = size_or_zero(part_of(file_path(spec, (*later)->path)));
              needed += (*later)->size - std::min((*later)->size, have);
            }
            const auto left = fs::space(dir, ec);
            return Status::fail(room_sentence(spec, dir, needed - std::min(needed, ec ? 0 : left.available)));
          }
          default:
            return Status::fail(write_sentence(spec, dir, got.detail));
        }
      }
      if (size_or_zero(part) != file->size) return damaged(spec, *file, part);
      // Hashed before the move, so a wrong file never gets the final name.
      const auto hash = file_sha256(part);
      if (!hash) return Status::fail(write_sentence(spec, dir, hash.error()));
      if (hash.value() != file->sha256) return damaged(spec, *file, part);
      if (auto placed = move_into_place(part, target); !placed) {
        return Status::fail(write_sentence(spec, dir, placed.error()));
      }
      done += file->size;
      set_done(done);
    }
    return ok_status();
  };

  const Status outcome = download_all();
  {
    std::lock_guard lock(mutex_);
    download.checking = false;
    // Success is tested before stopping_: a run that finished just as shutdown began still counts
    // as Ready.
    if (outcome) {
      download.state = ModelState::Ready;
      download.done = download.total;
    } else if (stopping_) {
      download.state = ModelState::Missing;
    } else {
      download.state = ModelState::Failed;
      download.error = outcome.error();
      std::cerr << "velmo-assistant: " << download.error << "\n";
    }
  }
  changed_.notify_all();
}

// Returns at Ready, Failed or the timeout, whichever comes first, so the caller must look at the
// state. For a model nobody started it waits the whole timeout.
ModelProgress wait_for(const ModelDownloads& downloads, const ModelSpec& spec,
                       std::chrono::milliseconds timeout) {
  std::unique_lock lock(downloads.mutex_);
  downloads.changed_.wait_for(lock, timeout, [&] {
    const auto state = downloads.progress_locked(spec).state;
    return state == ModelState::Ready || state == ModelState::Failed;
  });
  return downloads.progress_locked(spec);
}

// Trailing slashes go because run() adds its own. Unset, empty or nothing but slashes gives the
// public hub.
std::string hub_endpoint_from_environment() {
  const char* value = std::getenv("HF_ENDPOINT");
  std::string endpoint = value != nullptr ? value : "";
  while (!endpoint.empty() && endpoint.back() == '/') endpoint.pop_back();
  return endpoint.empty() ? "https://huggingface.co" : endpoint;
}

}  // namespace velmo::assistant
