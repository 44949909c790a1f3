#pragma once
// Route registration that reads every request body itself, counting the bytes as they arrive:
// a chunked body or one without a length is refused with 413 once it passes the limit, instead
// of being buffered whole before any handler runs.
#include <httplib.h>

#include <cstddef>
#include <string>

namespace velmo::assistant {

class Router {
 public:
  Router(httplib::Server& server, std::size_t max_body_bytes)
      : server_(server), max_body_bytes_(max_body_bytes) {}

  void Get(const std::string& pattern, httplib::Server::Handler handler);
  void Post(const std::string& pattern, httplib::Server::Handler handler);
  void Patch(const std::string& pattern, httplib::Server::Handler handler);
  void Delete(const std::string& pattern, httplib::Server::Handler handler);
  // Bodies sent to an address no route takes are read under the same limit and answered 404.
  void finish();

 private:
  httplib::Server::HandlerWithContentReader bounded(httplib::Server::Handler handler) const;

  httplib::Server& server_;
  std::size_t max_body_bytes_;
};

}  // namespace velmo::assistant
