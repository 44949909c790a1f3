#pragma once
// What every route shares: the service's settings, its store, JSON replies with `detail`, the
// signed-in user, and readers for request fields whose failures are sentences.
#include <httplib.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "assistant/answers/answerer.h"
#include "assistant/store.h"
#include "common/result.h"
#include "common/text.h"

namespace velmo::assistant {

using nlohmann::json;

inline constexpr std::size_t kMaxRequestBytes = 12u * 1024 * 1024;
inline constexpr std::size_t kMaxDocumentBytes = 10u * 1024 * 1024;
inline constexpr std::size_t kMaxReportPictureBytes = 8u * 1024 * 1024;
inline constexpr int kMaxDocuments = 20;
// Text kept of one document, and of all of an account's documents together.
inline constexpr std::size_t kMaxDocumentCharacters = 200'000;
inline constexpr std::size_t kMaxLibraryCharacters = 1'000'000;
inline constexpr std::string_view kTooLargeDetail =
    "The request is larger than 12 MB, the most the assistant service takes. Send a smaller file.";

// What an account may keep, so that one account cannot fill the disk or make the store slow for
// everyone. A day's sessions fit many times over; tests shrink them.
struct KeptLimits {
  std::size_t session_lines = 3'000;
  std::size_t session_answers = 3'000;
  std::size_t session_characters = 2'000'000;  // of its lines and answers together
  std::size_t sessions = 1'000;                // the account's newest; starting one more removes the oldest
  std::size_t reports_a_day = 20;
};

struct ServiceConfig {
  std::string data_dir;
  std::string web_root;     // the built front end; empty or missing: no web app
  std::string guide_media;  // the guide's videos (velmo/videos/) and pictures (guide/)
  std::int64_t access_lifetime_ms = 15 * 60 * 1000;
  // The address and port it serves (the port is filled in when the server binds): the web app's
  // own origin, and the hosts requests may name.
  std::string host = "127.0.0.1";
  int port = 0;
  // Origins allowed to call the API from a page and to receive sign-in codes, besides the web
  // app's own origin and the desktop app's.
  std::vector<std::string> extra_origins;
  // The network address it also serves while --lan is on (empty when off), and why --lan is on
  // but no phone can reach it, if so.
  std::string lan_host;
  std::string lan_problem;
  // Set where the app started the service: turns --lan on or off by restarting the service, or
  // says why it cannot.
  std::function<Status(bool lan)> restart_with_lan;
  // The clock pairing codes expire by; the system's when empty.
  std::function<std::int64_t()> pairing_clock;
  LanguageModel language_model;  // off unless --llm-url names one
  // How long a request's line and headers may take to arrive, all together.
  std::int64_t header_deadline_ms = 10'000;
  KeptLimits kept;
};

class TranscriptionQueue;
class LibraryIndex;
class PairingCodes;

struct Context {
  Store& store;
  ServiceConfig config;
  TranscriptionQueue& transcriptions;
  LibraryIndex& library;  // told of every change to an account's documents
  PairingCodes& pairing;
};

// 1234567 as "1,234,567".
std::string with_thousands(std::size_t n);

void send_json(httplib::Response& res, int status, const json& body);
void send_error(httplib::Response& res, int status, std::string_view detail);

// True when the request says its body is JSON (application/json, with or without parameters).
bool is_json_request(const httplib::Request& req);

// The request's JSON object; on failure a 400 or 415 reply has been sent. A body of another type
// is refused, so that a page cannot pass one off without the browser asking first.
std::optional<json> read_json_object(const httplib::Request& req, httplib::Response& res,
                                     bool empty_is_object);

// The id of the signed-in user; on failure a 401 reply has been sent.
std::optional<std::int64_t> require_user(Context& ctx, const httplib::Request& req, httplib::Response& res);
std::string bearer_token(const httplib::Request& req);

// A positive decimal id from a path segment; nothing for anything else.
std::optional<std::int64_t> parse_id(std::string_view text);

// Field readers. Each fails with the sentence to send as 422 when the field has the wrong type
// or is too long; an absent (or null) field gives nothing.
Result<std::optional<std::string>> text_field(const json& body, const char* name, std::size_t max_chars,
                                              const char* label);
Result<std::optional<bool>> bool_field(const json& body, const char* name);
// An id given as a number or as decimal text.
Result<std::optional<std::int64_t>> id_field(const json& body, const char* name);

// A multipart request's part, when the request is multipart and has it.
const httplib::MultipartFormData* form_part(const httplib::Request& req, const char* name);
bool is_multipart(const httplib::Request& req);

}  // namespace velmo::assistant
