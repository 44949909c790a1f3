#include "assistant/http_router.h"

#include "assistant/http_common.h"

namespace velmo::assistant {
namespace {

enum class BodyRead { Whole, TooLarge, Broken };

// Reads the body into the request as the library would (the body, a form's fields or a
// multipart request's parts), stopping once more than `limit` bytes have come.
BodyRead read_body(httplib::Request& req, const httplib::ContentReader& reader, std::size_t limit) {
  std::size_t received = 0;
  auto count = [&](std::size_t n) {
    received += n;
    return received <= limit;
  };
  auto outcome = [&](bool read) {
    if (read) return BodyRead::Whole;
    return received > limit ? BodyRead::TooLarge : BodyRead::Broken;
  };
  if (req.is_multipart_form_data()) {
    httplib::MultipartFormDataMap::iterator current = req.files.end();
    return outcome(reader(
        [&](const httplib::MultipartFormData& file) {
          current = req.files.emplace(file.name, file);
          return true;
        },
        [&](const char* data, std::size_t n) {
          if (!count(n) || current == req.files.end()) return false;
          current->second.content.append(data, n);
          return true;
        }));
  }
  bool read = reader([&](const char* data, std::size_t n) {
    if (!count(n)) return false;
    req.body.append(data, n);
    return true;
  });
  if (read && req.get_header_value("Content-Type").starts_with("application/x-www-form-urlencoded")) {
    httplib::detail::parse_query_text(req.body, req.params);
  }
  return outcome(read);
}

}  // namespace

httplib::Server::HandlerWithContentReader Router::bounded(httplib::Server::Handler handler) const {
  return [handler = std::move(handler), limit = max_body_bytes_](
             const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
    // The request object is the server's own, not a constant: its body is filled here, once.
    auto& request = const_cast<httplib::Request&>(req);
    auto read = read_body(request, reader, limit);
    // A stated length past the limit is dropped by the library itself, which says so.
    if (read == BodyRead::Broken && res.status == 413) read = BodyRead::TooLarge;
    switch (read) {
      case BodyRead::Whole:
        break;
      case BodyRead::TooLarge:
        res.set_header("Connection", "close");
        return send_error(res, 413, kTooLargeDetail);
      case BodyRead::Broken:
        res.set_header("Connection", "close");
        return send_error(res, 400, "The request could not be read. Update Velmo and try again.");
    }
    handler(req, res);
  };
}

void Router::Get(const std::string& pattern, httplib::Server::Handler handler) {
  server_.Get(pattern, std::move(handler));
}
void Router::Post(const std::string& pattern, httplib::Server::Handler handler) {
  server_.Post(pattern, bounded(std::move(handler)));
}
void Router::Patch(const std::string& pattern, httplib::Server::Handler handler) {
  server_.Patch(pattern, bounded(std::move(handler)));
}
void Router::Delete(const std::string& pattern, httplib::Server::Handler handler) {
  server_.Delete(pattern, bounded(std::move(handler)));
}

void Router::finish() {
  auto nothing_here = bounded([](const httplib::Request&, httplib::Response& res) {
    send_error(res, 404, "There is nothing at this address. Update Velmo and try again.");
  });
  server_.Post(".*", nothing_here);
  server_.Put(".*", nothing_here);
  server_.Patch(".*", nothing_here);
  server_.Delete(".*", nothing_here);
}

}  // namespace velmo::assistant
