/*
 * Asks a chat-completions server for one spoken answer and returns it only if it is fit to read
 * out. ask_language_model works out the endpoint, posts the JSON that chat_request_body builds,
 * and takes the text of the first choice. A refused URL, a failed call, a reply of the wrong shape
 * and an unsuitable text all give the same empty string.
 */
#include "assistant/answers/language_model.h"

#include <httplib.h>

#include <nlohmann/json.hpp>

#include "assistant/answers/facts.h"
#include "assistant/answers/phrasing.h"
#include "assistant/answers/text_tools.h"
#include "common/url.h"

namespace velmo::assistant {
namespace {

// Leaves room above the 120 words the prompt asks for; a longer reply is dropped whole, not cut.
constexpr std::size_t kMaxReplyWords = 160;

const char* kSystem =
    "You help a job candidate answer an interview question out loud. Answer as the candidate, in the first "
    "person, in 40 to 120 words of plain, whole sentences: no lists, no headings, no code. Use only the "
    "facts "
    "given; never invent an employer, a number, a date or a skill. If the facts do not answer the question, "
    "say "
    "so honestly and bridge to what they do show.";

}  // namespace

std::string chat_request_body(const LanguageModel& model, const ModelPrompt& p) {
  std::string user = "Question: " + p.question + "\n";
  if (!p.role.empty()) user += "Role applied for: " + p.role + "\n";
  if (!p.company.empty()) user += "Company: " + p.company + "\n";
  if (!p.instructions.empty()) user += "My instructions: " + p.instructions + "\n";
  user += "Facts from my CV and documents:\n";
  for (const auto& f : p.facts) user += "- " + f + "\n";
  if (!p.draft.empty()) user += "A draft answer to improve on: " + p.draft + "\n";
  // With streaming off the reply arrives as one JSON document, which the parsing below relies on.
  return nlohmann::json{
      {"model", model.model},
      {"temperature", 0.3},
      {"stream", false},
      {"messages", {{{"role", "system"}, {"content", kSystem}}, {{"role", "user"}, {"content", user}}}}}
      .dump();
}

std::string ask_language_model(const LanguageModel& model, const ModelPrompt& prompt) {
  const auto url = parse_url(model.url);
  // The client below speaks plain HTTP, so an https URL is refused instead of being sent
  // unencrypted.
  if (!url || url->scheme != "http" || url->host.empty() || url->has_user_info) return {};
  // An empty path and "/v1/" both end up as "/v1/chat/completions"; a path that already ends that
  // way is kept.
  std::string path = url->path.empty() ? "/v1" : url->path;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (!path.ends_with("/chat/completions")) path += "/chat/completions";
  const int port = url->port.empty() ? 80 : std::stoi(url->port);

  httplib::Client client(url->host, port);
  // Applies to connecting, reading and writing separately, not to the call as a whole.
  const auto limit = std::chrono::milliseconds(model.time_limit_ms > 0 ? model.time_limit_ms : 1);
  client.set_connection_timeout(limit);
  client.set_read_timeout(limit);
  client.set_write_timeout(limit);
  auto res = client.Post(path, chat_request_body(model, prompt), "application/json");
  if (!res || res->status != 200) return {};

  // The false turns parse errors into a discarded value instead of an exception.
  const auto reply = nlohmann::json::parse(res->body, nullptr, false);
  if (reply.is_discarded() || !reply.is_object()) return {};
  const auto choices = reply.find("choices");
  if (choices == reply.end() || !choices->is_array() || choices->empty() || !(*choices)[0].is_object())
    return {};
  const auto& message = (*choices)[0].value("message", nlohmann::json::object());
  if (!message.is_object() || !message.contains("content") || !message["content"].is_string()) return {};
  std::string text = trimmed(message["content"].get<std::string>());

  // What the candidate would read out: no code, no contact details, not a speech.
  if (text.empty() || text.find("```") != std::string::npos || word_count(text) > kMaxReplyWords) return {};
  // One contact detail in any sentence rejects the entire reply.
  for (const auto& s : sentences_of(text))
    if (is_contact_detail(s)) return {};
  return text;
}

}  // namespace velmo::assistant
