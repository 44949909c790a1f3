#include "assistant/http_connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>

namespace velmo::assistant {
namespace {

using Clock = std::chrono::steady_clock;

// Rounded up, so that a wait of this long reaches `end`.
int milliseconds_until(Clock::time_point end) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 24 * 60 * 60 * 1000));
}

// Waits up to `timeout_ms` for the socket to become ready for `events`.
bool wait_for(int sock, short events, int timeout_ms) {
  pollfd ready{sock, events, 0};
  int n = 0;
  do {
    n = ::poll(&ready, 1, timeout_ms);
  } while (n < 0 && errno == EINTR);
  return n > 0;
}

void address_of(const sockaddr_storage& address, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    port = ntohs(v4.sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    port = ntohs(v6.sin6_port);
  }
  ip = text;
}

// One connection's socket as the library reads and writes it. While a request's head (request
// line and headers, up to the blank line) is being read, every wait is cut short at the head's
// deadline; once the deadline has passed reads fail, and the library's own reply to the broken
// request is dropped so that the 408 is the only one sent.
class ConnectionStream : public httplib::Stream {
 public:
  ConnectionStream(int sock, std::chrono::milliseconds read_timeout, std::chrono::milliseconds write_timeout)
      : sock_(sock), read_timeout_(read_timeout), write_timeout_(write_timeout) {}

  // Waits (up to `idle`, and while `serving` holds) for the next request's first byte.
  template <class Serving>
  bool wait_for_request(std::chrono::milliseconds idle, Serving serving) {
    if (buffered_ < filled_) return true;
    auto end = Clock::now() + idle;
    while (serving()) {
      int slice = std::min(milliseconds_until(end), 50);
      if (wait_for(sock_, POLLIN, slice)) return true;
      if (slice == 0) return false;
    }
    return false;
  }

  void start_request(std::chrono::milliseconds deadline) {
    head_deadline_ = Clock::now() + deadline;
    in_head_ = true;
    head_match_ = 0;
  }
  bool head_timed_out() const { return timed_out_; }

  bool is_readable() const override {
    if (buffered_ < filled_) return true;
    auto end = Clock::now() + read_timeout_;
    if (in_head_ && head_deadline_ < end) end = head_deadline_;
    return wait_for(sock_, POLLIN, milliseconds_until(end));
  }

  bool is_writable() const override {
    return wait_for(sock_, POLLOUT, static_cast<int>(write_timeout_.count()));
  }

  ssize_t read(char* ptr, size_t size) override {
    if (in_head_ && Clock::now() >= head_deadline_) timed_out_ = true;
    if (timed_out_) return -1;
    if (buffered_ == filled_) {
      if (!is_readable()) {
        // A wait cut short by the deadline rather than ended by the read timeout.
        if (in_head_ && head_deadline_ <= Clock::now() + read_timeout_) timed_out_ = true;
        return -1;
      }
      ssize_t n = 0;
      do {
        n = ::recv(sock_, buffer_.data(), buffer_.size(), 0);
      } while (n < 0 && errno == EINTR);
      if (n <= 0) return n;
      buffered_ = 0;
      filled_ = static_cast<std::size_t>(n);
    }
    std::size_t count = std::min(size, filled_ - buffered_);
    std::copy_n(buffer_.data() + buffered_, count, ptr);
    buffered_ += count;
    if (in_head_) note_head(ptr, count);
    return static_cast<ssize_t>(count);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (timed_out_) return static_cast<ssize_t>(size);
    if (!is_writable()) return -1;
    ssize_t n = 0;
    do {
      n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n;
  }

  // Writes past the dropped replies: the 408 itself.
  void write_directly(const std::string& bytes) {
    timed_out_ = false;
    for (std::size_t sent = 0; sent < bytes.size();) {
      ssize_t n = write(bytes.data() + sent, bytes.size() - sent);
      if (n <= 0) return;
      sent += static_cast<std::size_t>(n);
    }
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      address_of(address, ip, port);
  }

  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      address_of(address, ip, port);
  }

  socket_t socket() const override { return sock_; }

 private:
  // Follows the bytes handed out for the blank line that ends the head.
  void note_head(const char* bytes, std::size_t count) {
    static constexpr char kEnd[] = "\r\n\r\n";
    for (std::size_t i = 0; i < count && in_head_; ++i) {
      if (bytes[i] == kEnd[head_match_]) {
        if (++head_match_ == 4) in_head_ = false;
      } else {
        head_match_ = bytes[i] == '\r' ? 1 : 0;
      }
    }
  }

  int sock_;
  std::chrono::milliseconds read_timeout_;
  std::chrono::milliseconds write_timeout_;
  std::array<char, 4096> buffer_{};
  std::size_t buffered_ = 0;  // bytes of the buffer already handed out
  std::size_t filled_ = 0;
  Clock::time_point head_deadline_{};
  bool in_head_ = false;
  int head_match_ = 0;
  bool timed_out_ = false;
};

std::string timeout_reply(std::chrono::milliseconds deadline) {
  std::string body = "{\"detail\":\"The request took longer than " +
                     std::to_string((deadline.count() + 999) / 1000) +
                     " seconds to arrive. Check the connection and try again.\"}";
  return "HTTP/1.1 408 Request Timeout\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

std::chrono::milliseconds to_ms(time_t sec, time_t usec) {
  return std::chrono::milliseconds(sec * 1000 + usec / 1000);
}

}  // namespace

bool DeadlineServer::process_and_close_socket(socket_t sock) {
  ConnectionStream stream(sock, to_ms(read_timeout_sec_, read_timeout_usec_),
                          to_ms(write_timeout_sec_, write_timeout_usec_));
  auto serving = [this] { return svr_sock_ != INVALID_SOCKET; };
  bool kept = false;
  for (std::size_t left = keep_alive_max_count_; left > 0 && serving(); --left) {
    if (!stream.wait_for_request(std::chrono::seconds(keep_alive_timeout_sec_), serving)) break;
    stream.start_request(header_deadline_);
    bool closed = false;
    kept = process_request(stream, left == 1, closed, nullptr);
    if (stream.head_timed_out()) {
      stream.write_directly(timeout_reply(header_deadline_));
      kept = false;
    }
    if (!kept || closed) break;
  }
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return kept;
}

}  // namespace velmo::assistant
