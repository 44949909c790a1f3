/*
 * Runs an HTTP server on a thread of its own and answers from a map keyed by request path. Tests
 * set the misbehaviour switches under mutex_; serve() reads them as a request arrives and leaves a
 * content provider that acts on them while the body streams. The provider runs after serve() has
 * let go of the lock, so it takes mutex_ again for the hold and for counting bytes. A held answer
 * sleeps on released_ until release() or the destructor wakes it.
 */
#include "assistant/models/stand_in_hub.h"

#include <algorithm>
#include <stdexcept>

namespace velmo::assistant {
namespace {

constexpr std::size_t kPiece = 16 * 1024;

// Equals the request path without its leading slash, so what the routes capture is looked up as it
// stands.
std::string key_of(const std::string& repo, const std::string& revision, const std::string& path) {
  return repo + "/resolve/" + revision + "/" + path;
}

}  // namespace

StandInHub::StandInHub() {
  const auto file = [this](const httplib::Request& request, httplib::Response& response) {
    serve(request, response, request.matches[1].str());
  };
  // Must be registered before the general route, whose pattern also matches /cdn/ paths: the
  // server takes the first match, and a redirected request would otherwise be redirected again.
  server_.Get(R"(/cdn/(.+))", file);
  server_.Get(R"(/(.+/resolve/.+))",
              [this, file](const httplib::Request& request, httplib::Response& response) {
                bool redirect = false;
                {
                  // The flag is copied out in a scope of its own because serve() locks the same
                  // mutex, which is not recursive.
                  std::lock_guard lock(mutex_);
                  redirect = redirect_;
                }
                if (redirect) {
                  response.set_redirect("/cdn/" + request.matches[1].str(), 302);
                } else {
                  file(request, response);
                }
              });
  // Binding here rather than on the thread means port_ is known before endpoint() can be called.
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("the stand-in hub found no free port on 127.0.0.1");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  // stop() does nothing to a server not yet listening, which would leave the thread running.
  while (!server_.is_running()) std::this_thread::yield();
}

StandInHub::~StandInHub() {
  {
    std::lock_guard lock(mutex_);
    // Set before stop() and join(): an answer still held would otherwise never return, and the
    // join would wait for it.
    stopping_ = true;
  }
  released_.notify_all();
  server_.stop();
  thread_.join();
}

std::string StandInHub::endpoint() const { return "http://127.0.0.1:" + std::to_string(port_); }

void StandInHub::put(const std::string& repo, const std::string& revision, const std::string& path,
                     std::string bytes) {
  std::lock_guard lock(mutex_);
  files_[key_of(repo, revision, path)] = std::move(bytes);
}

void StandInHub::cut_after(std::size_t bytes, int times) {
  std::lock_guard lock(mutex_);
  cut_at_ = bytes;
  cuts_left_ = times;
}

void StandInHub::hold_after(std::size_t bytes) {
  std::lock_guard lock(mutex_);
  hold_at_ = bytes;
  hold_next_ = true;
}

void StandInHub::release() {
  {
    std::lock_guard lock(mutex_);
    held_ = false;
    // Also calls off a hold that no answer has reached yet.
    hold_next_ = false;
  }
  released_.notify_all();
}

void StandInHub::answer_status(int status) {
  std::lock_guard lock(mutex_);
  status_ = status;
}

void StandInHub::ignore_ranges() {
  std::lock_guard lock(mutex_);
  ignore_ranges_ = true;
}

void StandInHub::redirect_files() {
  std::lock_guard lock(mutex_);
  redirect_ = true;
}

int StandInHub::requests() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(ranges_.size());
}

std::vector<std::string> StandInHub::ranges() const {
  std::lock_guard lock(mutex_);
  return ranges_;
}

std::uint64_t StandInHub::bytes_sent() const {
  std::lock_guard lock(mutex_);
  return bytes_sent_;
}

void StandInHub::serve(const httplib::Request& request, httplib::Response& response, const std::string& key) {
  // cpp-httplib 0.11 cuts ranges out of an answer by itself, and wrongly past the end; this hub
  // answers them on its own, as the real one does.
  const_cast<httplib::Request&>(request).ranges.clear();
  const std::string range = request.get_header_value("Range");
  std::lock_guard lock(mutex_);
  // Recorded before any check, so requests() counts refused answers too.
  ranges_.push_back(range);
  const auto found = files_.find(key);
  if (status_ != 0 || found == files_.end()) {
    response.status = status_ != 0 ? status_ : 404;
    return;
  }
  // The provider keeps this reference after the lock is gone. A std::map leaves its elements in
  // place when others are added, so only a put() of this same path may not happen meanwhile.
  const std::string& body = found->second;
  std::size_t from = 0;
  if (!range.empty() && !ignore_ranges_) {
    if (range.rfind("bytes=", 0) != 0 || range.back() != '-') {
      response.status = 400;  // curl asks for "bytes=N-" only
      return;
    }
    // stoull stops at the dash: "bytes=1000-" gives 1000, and a 300000-byte file is answered with
    // "bytes 1000-299999/300000" and 299000 bytes.
    from = std::stoull(range.substr(6));
    // Asking from exactly the end, as for a file already complete, gets 416 as well.
    if (from >= body.size()) {
      response.status = 416;
      response.set_header("Content-Range", "bytes */" + std::to_string(body.size()));
      return;
    }
    response.status = 206;
    response.set_header("Content-Range", "bytes " + std::to_string(from) + "-" +
                                             std::to_string(body.size() - 1) + "/" +
                                             std::to_string(body.size()));
  } else {
    response.status = 200;
  }
  // This answer's misbehaviour, decided now: counted in body bytes from its start.
  std::size_t stop_at = body.size(), hold_at = body.size();
  bool cut = false;
  // Reached only by answers with a body, so a 404 or 416 uses up neither a cut nor a hold.
  if (cuts_left_ > 0) {
    --cuts_left_;
    cut = true;
    stop_at = cut_at_;
  }
  if (hold_next_) {
    hold_next_ = false;
    held_ = true;
    hold_at = hold_at_;
  }
  response.set_content_provider(
      body.size() - from, "application/octet-stream",
      [this, &body, from, stop_at, hold_at, cut](std::size_t offset, std::size_t, httplib::DataSink& sink) {
        // Everything is written in one call, piece by piece; the answer ends when it returns.
        const std::size_t length = body.size() - from;
        std::size_t at = offset;
        // Offsets here count from the start of this answer, not of the file: resumed at 100000
        // with a hold after 50000, it pauses at file byte 150000. A hold at or past the end never
        // waits.
        if (hold_at < length && at < hold_at) {
          if (!send(sink, body, from + at, from + hold_at)) return false;
          at = hold_at;
          std::unique_lock lock(mutex_);
          released_.wait(lock, [this] { return !held_ || stopping_; });
          if (stopping_) return false;
        }
        const std::size_t end = cut ? std::min(stop_at, length) : length;
        if (at < end && !send(sink, body, from + at, from + end)) return false;
        // False drops the connection, so the client sees fewer bytes than the announced length. A
        // cut past the end sends the whole body and still drops it.
        return !cut;
      });
}

bool StandInHub::send(httplib::DataSink& sink, const std::string& body, std::size_t from, std::size_t to) {
  for (std::size_t at = from; at < to; at += kPiece) {
    const std::size_t length = std::min(kPiece, to - at);
    if (!sink.write(body.data() + at, length)) return false;
    // Locked only after the write, so a slow client does not block the tests' calls, and bytes
    // count once written. 300000 bytes go out as 18 full pieces and one of 5088.
    std::lock_guard lock(mutex_);
    bytes_sent_ += length;
  }
  return true;
}

}  // namespace velmo::assistant
