/*
 * Brings one file from a URL to its place on disk in separate steps: append to a part through
 * libcurl, hash it, then flush and rename it. fetch_into_part makes a single attempt and sorts its
 * end into a FetchEnd, so retrying and the comparison of the hash are left to the caller. The
 * part's length on disk is the only record of how far a download came, which is why a later
 * attempt or another run can continue it. During a transfer, curl's callbacks and fetch_into_part
 * share one Transfer.
 */
#include "assistant/models/model_fetch.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

namespace velmo::assistant {
namespace {

// Owns an open descriptor and closes it on every way out. It may hold the -1 of a failed open; it
// can't be copied, since two owners would close the same number twice.
struct FileDescriptor {
  int fd = -1;
  explicit FileDescriptor(int value) : fd(value) {}
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
};

// What curl's callbacks need and what they report back. It lives on the stack of fetch_into_part,
// and its pointers are borrowed from that call's arguments, so it must not outlive
// curl_easy_perform.
struct Transfer {
  int fd;
  std::uint64_t size;       // the part's size now
  std::uint64_t file_size;  // what the whole file has
  const std::function<void(std::uint64_t)>* on_size;
  const std::atomic<bool>* cancel;
  bool received = false;
  // This and write_errno tell why write_part gave up; curl reports CURLE_WRITE_ERROR for both.
  bool too_long = false;
  int write_errno = 0;
};

// Appends a block to the part. Returning less than the block's length is how a callback makes curl
// end the transfer.
std::size_t write_part(char* data, std::size_t one, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t length = one * count;
  // Checked before writing, so the part never grows past the file: with 299990 of 300000 bytes
  // there, a block of 20 is refused whole.
  if (t.size + length > t.file_size) {
    t.too_long = true;
    return 0;
  }
  // write() may take less than it was given, so the rest is offered again until the block is done.
  for (std::size_t written = 0; written < length;) {
    const ssize_t n = ::write(t.fd, data + written, length - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so EIO is recorded; a 0 here would hide the failure
      // from fetch_into_part.
      t.write_errno = n < 0 ? errno : EIO;
      return 0;
    }
    written += static_cast<std::size_t>(n);
    t.size += static_cast<std::uint64_t>(n);
  }
  t.received = t.received || length > 0;
  (*t.on_size)(t.size);
  return length;
}

// A result other than 0 makes curl stop with CURLE_ABORTED_BY_CALLBACK. curl also calls this while
// nothing arrives, so a silent connection can be cancelled too.
int watch_cancel(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->cancel->load() ? 1 : 0;
}

// libcurl's set-up is not thread-safe before 7.84; do it once, whichever thread comes first.
void init_curl_once() {
  // The language runs this initialiser once and makes other threads wait for it, so none of them
  // reaches curl_easy_init too early.
  static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
  (void)done;
}

std::string errno_text(int error) { return std::strerror(error); }

}  // namespace

FetchOutcome fetch_into_part(const std::string& url, const std::filesystem::path& part,
                             std::uint64_t file_size, const FetchSettings& settings,
                             const std::function<void(std::uint64_t)>& on_size,
                             const std::atomic<bool>& cancel) {
  FetchOutcome outcome;
  // O_APPEND puts new bytes behind those of an earlier attempt without seeking, and at the start
  // again once the part has been emptied. The mode lets only the owner read and write it.
  FileDescriptor file(::open(part.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
  struct stat info {};
  if (file.fd < 0 || ::fstat(file.fd, &info) != 0) {
    outcome.end = errno == ENOSPC ? FetchEnd::NoRoom : FetchEnd::WriteFailed;
    outcome.detail = errno_text(errno);
    return outcome;
  }
  Transfer transfer{file.fd, static_cast<std::uint64_t>(info.st_size), file_size, &on_size, &cancel};

  init_curl_once();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) {
    outcome.end = FetchEnd::Broken;
    outcome.detail = "libcurl could not start a transfer";
    return outcome;
  }
  std::array<char, CURL_ERROR_SIZE> error{};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error.data());
  // Keeps curl from using signals for its timeouts, which would disturb a program with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // Limits the first address and, with the next option, redirects to HTTP and HTTPS; a redirect to
  // a file: address, for instance, is refused.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);  // the hub sends large files to its CDN
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  // Turns a status of 400 or more into an error, so the hub's error page isn't written into the
  // part.
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "velmo-assistant");
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(settings.connect_timeout.count()));
  // Less than a byte a second for stall_time ends the transfer. There is no limit on the total
  // time, since a large model may take long on a slow line.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(settings.stall_time.count()));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &write_part);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  // curl calls the progress function only when this is 0; without it, cancel would go unnoticed.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &watch_cancel);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
  // Kept apart because write_part moves transfer.size. A part of 100000 bytes asks for
  // "bytes=100000-"; an empty one asks for the whole file.
  const std::uint64_t resumed_from = transfer.size;
  if (resumed_from > 0) curl_easy_setopt(c, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(resumed_from));

  const CURLcode code = curl_easy_perform(c);
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &outcome.http_status);
  outcome.received = transfer.received;
  outcome.detail = error[0] != '\0' ? error.data() : curl_easy_strerror(code);
  // A hub that answers a range with the whole file (curl refuses it so) or with 416: start over.
  const bool range_refused =
      code == CURLE_RANGE_ERROR || (code == CURLE_HTTP_RETURNED_ERROR && outcome.http_status == 416);
  if (code == CURLE_OK) {
    outcome.end = FetchEnd::Complete;
  } else if (range_refused && resumed_from > 0) {
    // The old bytes must go, or O_APPEND would put the whole file behind them. This needs a part
    // that wasn't empty, so the next attempt sends no range and can't end in Restart again.
    outcome.end = ::ftruncate(file.fd, 0) == 0 ? FetchEnd::Restart : FetchEnd::WriteFailed;
    if (outcome.end == FetchEnd::WriteFailed) outcome.detail = errno_text(errno);
    on_size(0);
  } else if (code == CURLE_HTTP_RETURNED_ERROR) {
    outcome.end = FetchEnd::HttpStatus;
  } else if (code == CURLE_ABORTED_BY_CALLBACK) {
    outcome.end = FetchEnd::Cancelled;
  } else if (code == CURLE_WRITE_ERROR && transfer.too_long) {
    outcome.end = FetchEnd::TooLong;
  } else if (code == CURLE_WRITE_ERROR && transfer.write_errno != 0) {
    const int e = transfer.write_errno;
    // A limit on file size or a used-up quota counts as lack of room, like a full disk.
    outcome.end = e == ENOSPC || e == EFBIG || e == EDQUOT ? FetchEnd::NoRoom : FetchEnd::WriteFailed;
    outcome.detail = errno_text(e);
  } else {
    outcome.end = FetchEnd::Broken;
  }
  return outcome;
}

Result<std::string> file_sha256(const std::filesystem::path& file) {
  FileDescriptor in(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.fd < 0) return Result<std::string>::fail(errno_text(errno));
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  // Read in blocks of 64 KiB, so a model of several gigabytes needs no more memory than a small
  // one.
  std::array<unsigned char, 1 << 16> buffer;
  for (;;) {
    const ssize_t n = ::read(in.fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Result<std::string>::fail(errno_text(errno));
    if (n == 0) break;
    crypto_hash_sha256_update(&state, buffer.data(), static_cast<unsigned long long>(n));
  }
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest;
  crypto_hash_sha256_final(&state, digest.data());
  // Two digits for each of the 32 bytes and the closing zero: 65 characters. sodium_bin2hex writes
  // lower case, the form ModelFile::sha256 has.
  std::array<char, crypto_hash_sha256_BYTES * 2 + 1> hex;
  sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
  return Result<std::string>::ok(hex.data());
}

Status move_into_place(const std::filesystem::path& part, const std::filesystem::path& target) {
  {
    // The data must reach the disk before the rename; otherwise a power cut could leave the final
    // name on a file with missing content.
    FileDescriptor data(::open(part.c_str(), O_RDONLY | O_CLOEXEC));
    if (data.fd < 0 || ::fsync(data.fd) != 0) return Status::fail(errno_text(errno));
  }
  // Replaces an existing target in one step, so a reader sees the old file or the new one, never a
  // mixture. Both paths must be on the same file system.
  if (::rename(part.c_str(), target.c_str()) != 0) return Status::fail(errno_text(errno));
  FileDescriptor folder(::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.fd < 0 || ::fsync(folder.fd) != 0) return Status::fail(errno_text(errno));
  return ok_status();
}

std::string escape_url_path(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : path) {
    // char may be signed, and a negative value would give a wrong index into kHex. A space, 0x20,
    // becomes "%20"; the two UTF-8 bytes of "é" become "%C3%A9".
    const auto byte = static_cast<unsigned char>(ch);
    const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                       (byte >= '0' && byte <= '9') || ch == '-' || ch == '.' || ch == '_' || ch == '~' ||
                       ch == '/';
    if (plain) {
      out += ch;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

}  // namespace velmo::assistant
