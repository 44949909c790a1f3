/*
 * Turns HTTP requests into checked values and sends JSON replies, errors included, for the route
 * handlers. Helpers that are handed the response send their own refusal and return an empty
 * optional, so a caller must stop there and not reply again. The field readers work on the object
 * read_json_object returns and only hand back a failure sentence, which leaves the reply to the
 * caller. Nothing here keeps state between calls.
 */
#include "assistant/http_common.h"

#include <charconv>

#include "assistant/text_extract.h"
#include "assistant/tokens.h"

namespace velmo::assistant {

std::string with_thousands(std::size_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever the digits still to come form whole groups of three: for 1234567,
    // before i = 1 (6 left) and i = 4 (3 left). The i > 0 test keeps 123456 from starting with a
    // comma.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

void send_json(httplib::Response& res, int status, const json& body) {
  res.status = status;
  // Stored text may hold bytes that are not UTF-8 (an uploaded file, a raw request): they are
  // replaced in the reply rather than failing it.
  res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

void send_error(httplib::Response& res, int status, std::string_view detail) {
  send_json(res, status, {{"detail", detail}});
}

bool is_json_request(const httplib::Request& req) {
  // A page may send text/plain or a form anywhere without asking first; only a JSON type takes
  // a preflight, so only a JSON type is read as JSON.
  std::string type = req.get_header_value("Content-Type");
  // Without a ';', find gives npos and substr keeps the whole value. "Application/JSON;
  // charset=utf-8" is cut at the ';' and lowercased, so it matches.
  return to_lower(trim(std::string_view(type).substr(0, type.find(';')))) == "application/json";
}

std::optional<json> read_json_object(const httplib::Request& req, httplib::Response& res,
                                     bool empty_is_object) {
  // Comes before the type checks so that a call with no body needs no Content-Type. When
  // empty_is_object is false, an empty body goes on to be refused with 415 or 400.
  if (trim(req.body).empty() && empty_is_object) return json::object();
  // Tested before the general type check, which would also refuse a form but with a less specific
  // sentence.
  if (is_multipart(req)) {
    send_error(res, 415, "This call takes a JSON body, not a form. Send the fields as JSON.");
    return std::nullopt;
  }
  if (!is_json_request(req)) {
    send_error(res, 415,
               "This call takes a JSON body sent as application/json. Send the fields as JSON with that "
               "Content-Type.");
    return std::nullopt;
  }
  // With exceptions turned off, malformed text yields a discarded value instead of throwing.
  json body = json::parse(req.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) {
    send_error(res, 400, "The request body is not a JSON object. Send the fields as a JSON object.");
    return std::nullopt;
  }
  return body;
}

std::string bearer_token(const httplib::Request& req) {
  std::string header = req.get_header_value("Authorization");
  constexpr std::string_view kPrefix = "Bearer ";
  // Also keeps header[i] in range in the loop below.
  if (header.size() <= kPrefix.size()) return {};
  for (std::size_t i = 0; i < kPrefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(header[i])) !=
        std::tolower(static_cast<unsigned char>(kPrefix[i]))) {
      return {};
    }
  }
  return std::string(trim(std::string_view(header).substr(kPrefix.size())));
}

std::optional<std::int64_t> require_user(Context& ctx, const httplib::Request& req, httplib::Response& res) {
  std::string token = bearer_token(req);
  if (token.empty()) {
    send_error(res, 401, "Please sign in to use Velmo.");
    return std::nullopt;
  }
  auto user = ctx.store.with([&](Db& db) { return user_for_access_token(db, token); });
  if (!user) send_error(res, 401, "Your sign-in has expired. Sign in again.");
  return user;
}

std::optional<std::int64_t> parse_id(std::string_view text) {
  // Eighteen digits always fit in an int64, whose largest value has nineteen.
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so "12a" gives 12 with end short of the
  // text's end. It accepts a minus sign, so "-5" is refused by the value test, as is "0".
  if (error != std::errc() || end != text.data() + text.size() || value <= 0) return std::nullopt;
  return value;
}

Result<std::optional<std::string>> text_field(const json& body, const char* name, std::size_t max_chars,
                                              const char* label) {
  using R = Result<std::optional<std::string>>;
  auto found = body.find(name);
  if (found == body.end() || found->is_null()) return R::ok(std::nullopt);
  if (!found->is_string()) return R::fail(std::string("Send ") + label + " as text.");
  // get_ref throws on a value of another type, so the string check must stay ahead of it.
  const auto& text = found->get_ref<const std::string&>();
  if (utf8_length(text) > max_chars) {
    return R::fail(std::string("Keep ") + label + " to at most " + std::to_string(max_chars) +
                   " characters.");
  }
  return R::ok(text);
}

Result<std::optional<bool>> bool_field(const json& body, const char* name) {
  using R = Result<std::optional<bool>>;
  auto found = body.find(name);
  if (found == body.end() || found->is_null()) return R::ok(std::nullopt);
  if (!found->is_boolean()) return R::fail(std::string("Send ") + name + " as true or false.");
  return R::ok(found->get<bool>());
}

Result<std::optional<std::int64_t>> id_field(const json& body, const char* name) {
  using R = Result<std::optional<std::int64_t>>;
  auto found = body.find(name);
  if (found == body.end() || found->is_null()) return R::ok(std::nullopt);
  std::optional<std::int64_t> id;
  if (found->is_number_integer()) {
    auto value = found->get<std::int64_t>();
    // An unsigned number above the int64 range, such as 9223372036854775808, turns negative in the
    // conversion and is refused here. A fraction such as 1.0 is no integer and leaves id empty.
    if (value > 0) id = value;
  } else if (found->is_string()) {
    id = parse_id(found->get_ref<const std::string&>());
  }
  if (!id) return R::fail(std::string("Send ") + name + " as the id of a record.");
  return R::ok(id);
}

bool is_multipart(const httplib::Request& req) { return req.is_multipart_form_data(); }

const httplib::MultipartFormData* form_part(const httplib::Request& req, const char* name) {
  if (!is_multipart(req)) return nullptr;
  auto found = req.files.find(name);
  // The pointer leads into req.files, so it must not outlive the request.
  return found == req.files.end() ? nullptr : &found->second;
}

}  // namespace velmo::assistant
