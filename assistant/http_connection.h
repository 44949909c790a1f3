#pragma once
// The HTTP server's connections: each request's request line and headers must arrive within a
// total deadline, however slowly they trickle in. The library's own read timeout starts again
// with every byte, so a client sending a header line every few seconds could hold its worker for
// ever; past the deadline the request is answered 408 and the connection closed.
#include <httplib.h>

#include <chrono>

namespace velmo::assistant {

class DeadlineServer : public httplib::Server {
 public:
  void set_header_deadline(std::chrono::milliseconds deadline) { header_deadline_ = deadline; }

 private:
  bool process_and_close_socket(socket_t sock) override;

  std::chrono::milliseconds header_deadline_{10'000};
};

}  // namespace velmo::assistant
