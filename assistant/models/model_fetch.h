#pragma once
// The pieces of a model download below ModelDownloads: one HTTP transfer into a .part file, and
// the file checks. Internal to velmo_assistant_models.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "common/result.h"

namespace velmo::assistant {

enum class FetchEnd {
  Complete,     // the answer ended normally; the caller checks size and hash
  Restart,      // the hub would not continue the part (200 to a range, 416): it was emptied
  Broken,       // the connection failed or broke off; the part keeps what arrived
  HttpStatus,   // the hub answered with an error status
  TooLong,      // more bytes came than the file has
  NoRoom,       // writing failed with ENOSPC or EFBIG
  WriteFailed,  // writing failed otherwise
  Cancelled,
};

struct FetchOutcome {
  FetchEnd end = FetchEnd::Complete;
  long http_status = 0;   // the last answer's status, 0 when there was none
  std::string detail;     // curl's message or the write error's
  bool received = false;  // whether this transfer added bytes to the part
};

struct FetchSettings {
  std::chrono::seconds connect_timeout;
  std::chrono::seconds stall_time;
};

// Gets `url` into `part`, continuing from the part's current size with a Range request. Calls
// `on_size` with the part's size as it grows (or is emptied); gives up soon after `cancel` is set.
FetchOutcome fetch_into_part(const std::string& url, const std::filesystem::path& part,
                             std::uint64_t file_size, const FetchSettings& settings,
                             const std::function<void(std::uint64_t)>& on_size,
                             const std::atomic<bool>& cancel);

// The file's SHA-256 in lower-case hex; fails with the system's message.
Result<std::string> file_sha256(const std::filesystem::path& file);

// Puts the complete `part` in place as `target`: flushed to disk, renamed in one step, and the
// folder's entry flushed too. Fails with the system's message.
Status move_into_place(const std::filesystem::path& part, const std::filesystem::path& target);

// "a/b c.bin" -> "a/b%20c.bin": each segment escaped for a URL, the slashes kept.
std::string escape_url_path(std::string_view path);

}  // namespace velmo::assistant
