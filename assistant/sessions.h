#pragma once
// Interview sessions with their transcript lines and answers, and the JSON records the front
// end reads.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "assistant/answers/answerer.h"
#include "assistant/store.h"

namespace velmo::assistant {

inline constexpr int kDefaultMaxMinutes = 60;
inline constexpr int kExtensionMinutes = 60;
inline constexpr int kMaxExtensions = 3;

struct Session {
  std::int64_t id = 0;
  std::int64_t user_id = 0;
  std::string title;
  std::string mode;  // "coding" or "non-coding"
  std::string language;
  std::string client;
  std::string company;
  std::string role;
  std::string job_description;
  std::string instructions;
  std::optional<std::int64_t> cv_id;
  bool auto_answer = true;
  int max_minutes = kDefaultMaxMinutes;
  int extensions = 0;
  std::int64_t created_at = 0;
  std::optional<std::int64_t> closed_at;
  std::optional<std::string> summary;

  bool closed() const { return closed_at.has_value(); }
  // Closed, or its time is up: no more lines or answers.
  bool over(std::int64_t now) const;
  bool can_extend() const { return !closed() && extensions < kMaxExtensions; }
};

nlohmann::json session_json(const Session& session, std::int64_t now);

// Only the owner finds a session: another user's id looks like one that does not exist.
std::optional<Session> find_session(Db& db, std::int64_t user_id, std::int64_t session_id);
std::vector<Session> list_sessions(Db& db, std::int64_t user_id, int limit);
std::int64_t insert_session(Db& db, const Session& session);

struct Line {
  std::int64_t id = 0;
  std::string speaker;
  std::string message;
  bool is_question = false;
  std::int64_t created_at = 0;
};

struct Answer {
  std::int64_t id = 0;
  std::optional<std::int64_t> transcript_id;
  std::string question;
  std::string answer;
  std::int64_t created_at = 0;
};

nlohmann::json line_json(const Line& line);
nlohmann::json answer_json(const Answer& answer);

Line insert_line(Db& db, std::int64_t session_id, std::string speaker, std::string message, bool is_question,
                 const std::optional<std::string>& client_id = std::nullopt);
// The line that a post with this client id already made in the session, and the answer made
// with it, if any: a retried post gets these instead of a second line.
std::optional<Line> find_line_by_client_id(Db& db, std::int64_t session_id, const std::string& client_id);
std::optional<Answer> first_answer_to(Db& db, std::int64_t session_id, std::int64_t line_id);
Answer insert_answer(Db& db, std::int64_t session_id, std::optional<std::int64_t> transcript_id,
                     std::string question, std::string answer);
std::optional<Line> find_line(Db& db, std::int64_t session_id, std::int64_t line_id);
std::vector<Line> session_lines(Db& db, std::int64_t session_id);  // oldest first

// How much a session holds: its lines, its answers, and the characters of both.
struct SessionSize {
  std::size_t lines = 0;
  std::size_t answers = 0;
  std::size_t characters = 0;
};
SessionSize session_size(Db& db, std::int64_t session_id);

// Removes the account's oldest sessions, with their lines and answers, past its newest `keep`.
void keep_newest_sessions(Db& db, std::int64_t user_id, std::size_t keep);
std::vector<Answer> session_answers(Db& db, std::int64_t session_id);  // newest first

// Everything a session's answers draw on but the user's documents (which LibraryIndex keeps read):
// its CV (or the user's primary one), job, and the language model to ask, if any.
AnswerContext answer_context(Db& db, const Session& session, const LanguageModel& model = {});

}  // namespace velmo::assistant
