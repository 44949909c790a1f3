/*
 * Stores interview sessions, their transcript lines and their answers in SQL tables, and turns
 * rows back into structs and JSON. Reads bind their arguments, step the statement and copy columns
 * by position into a struct; inserts write the row, then pick up its new id. Session lookups test
 * the user id in the SQL itself, while the line and answer functions filter by session id alone,
 * so ownership has to be settled, as find_session does, before they are called. Times are kept in
 * milliseconds and pass through iso_time on their way into JSON.
 */
#include "assistant/sessions.h"

#include "assistant/cvs.h"

namespace velmo::assistant {
namespace {

// The order here is a contract with read_session, which reads by position from 0 (id) to 16
// (summary): a column put in the middle shifts all later indexes. The trailing space lets a WHERE
// clause be appended directly.
constexpr const char* kSessionColumns =
    "SELECT id, user_id, title, mode, language, client, company, role, job_description, instructions, cv_id, "
    "auto_answer, max_minutes, extensions, created_at, closed_at, summary FROM sessions ";

// The statement must already stand on a row, so call this after step() has returned true. The
// cv_id, closed_at and summary columns are read as optionals, which keeps "not set" apart from 0
// or empty text.
Session read_session(const Stmt& stmt) {
  Session s;
  s.id = stmt.integer(0);
  s.user_id = stmt.integer(1);
  s.title = stmt.text(2);
  s.mode = stmt.text(3);
  s.language = stmt.text(4);
  s.client = stmt.text(5);
  s.company = stmt.text(6);
  s.role = stmt.text(7);
  s.job_description = stmt.text(8);
  s.instructions = stmt.text(9);
  s.cv_id = stmt.optional_integer(10);
  s.auto_answer = stmt.integer(11) != 0;
  s.max_minutes = static_cast<int>(stmt.integer(12));
  s.extensions = static_cast<int>(stmt.integer(13));
  s.created_at = stmt.integer(14);
  s.closed_at = stmt.optional_integer(15);
  s.summary = stmt.optional_text(16);
  return s;
}

}  // namespace

// The minutes are widened to 64 bits before multiplying, since an int product would overflow from
// 35,792 minutes on. With created_at 1,000,000 and 60 minutes the limit is 4,600,000, and that
// very millisecond already counts as over. A session can thus be over while closed_at is still
// empty.
bool Session::over(std::int64_t now) const {
  return closed() || now >= created_at + static_cast<std::int64_t>(max_minutes) * 60 * 1000;
}

// is_open is worked out from `now`, not stored. A session whose time ran out without being closed
// reports is_open false, yet can_extend true while it has extensions left.
nlohmann::json session_json(const Session& s, std::int64_t now) {
  nlohmann::json j = {{"id", s.id},
                      {"title", s.title},
                      {"mode", s.mode},
                      {"language", s.language},
                      {"client", s.client},
                      {"company", s.company},
                      {"role", s.role},
                      {"job_description", s.job_description},
                      {"instructions", s.instructions},
                      {"cv_id", nullptr},
                      {"auto_answer", s.auto_answer},
                      {"max_minutes", s.max_minutes},
                      {"extensions", s.extensions},
                      {"can_extend", s.can_extend()},
                      {"is_open", !s.over(now)},
                      {"created_at", iso_time(s.created_at)},
                      {"closed_at", nullptr},
                      {"summary", nullptr}};
  // The optional fields start as null above, so their keys are present even when there is no value
  // to fill in here.
  if (s.cv_id) j["cv_id"] = *s.cv_id;
  if (s.closed_at) j["closed_at"] = iso_time(*s.closed_at);
  if (s.summary) j["summary"] = *s.summary;
  return j;
}

std::optional<Session> find_session(Db& db, std::int64_t user_id, std::int64_t session_id) {
  // Built once, on the first call, and kept, so the pointer from c_str() stays valid while the
  // statement runs.
  static const std::string sql = std::string(kSessionColumns) + "WHERE id = ? AND user_id = ?";
  auto stmt = db.query(sql.c_str(), session_id, user_id);
  if (!stmt.step()) return std::nullopt;
  return read_session(stmt);
}

// Ties on created_at are broken by id, which gives a fixed order. keep_newest_sessions ranks the
// same way, so the two agree on which sessions are newest.
std::vector<Session> list_sessions(Db& db, std::int64_t user_id, int limit) {
  static const std::string sql =
      std::string(kSessionColumns) + "WHERE user_id = ? ORDER BY created_at DESC, id DESC LIMIT ?";
  std::vector<Session> sessions;
  auto stmt = db.query(sql.c_str(), user_id, limit);
  while (stmt.step()) sessions.push_back(read_session(stmt));
  return sessions;
}

// Takes created_at from the caller, unlike insert_line and insert_answer, which read the clock.
// The id, extensions, closed_at and summary in `s` are ignored: a new session starts with 0
// extensions.
std::int64_t insert_session(Db& db, const Session& s) {
  db.run(
      "INSERT INTO sessions (user_id, title, mode, language, client, company, role, job_description, "
      "instructions, cv_id, auto_answer, max_minutes, extensions, created_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?)",
      s.user_id, s.title, s.mode, s.language, s.client, s.company, s.role, s.job_description, s.instructions,
      s.cv_id, s.auto_answer, s.max_minutes, s.created_at);
  // Read straight after the insert, before another insert on the same connection can change it.
  return db.last_insert_id();
}

nlohmann::json line_json(const Line& line) {
  return {{"id", line.id},
          {"speaker", line.speaker},
          {"message", line.message},
          {"is_question", line.is_question},
          {"created_at", iso_time(line.created_at)}};
}

nlohmann::json answer_json(const Answer& answer) {
  nlohmann::json j = {{"id", answer.id},
                      {"transcript_id", nullptr},
                      {"question", answer.question},
                      {"answer", answer.answer},
                      {"created_at", iso_time(answer.created_at)}};
  if (answer.transcript_id) j["transcript_id"] = *answer.transcript_id;
  return j;
}

// Does not look for an earlier line with the same client_id; a caller handling retries asks
// find_line_by_client_id first.
Line insert_line(Db& db, std::int64_t session_id, std::string speaker, std::string message, bool is_question,
                 const std::optional<std::string>& client_id) {
  // The id stays 0 until the row exists. The strings are moved from here on, so the insert below
  // must bind line.speaker and line.message, not the parameters.
  Line line{0, std::move(speaker), std::move(message), is_question, now_ms()};
  db.run(
      "INSERT INTO lines (session_id, speaker, message, is_question, created_at, client_id) "
      "VALUES (?, ?, ?, ?, ?, ?)",
      session_id, line.speaker, line.message, line.is_question, line.created_at, client_id);
  line.id = db.last_insert_id();
  return line;
}

// The match is within one session, so the same client id in two sessions stands for two different
// lines.
std::optional<Line> find_line_by_client_id(Db& db, std::int64_t session_id, const std::string& client_id) {
  auto stmt = db.query(
      "SELECT id, speaker, message, is_question, created_at FROM lines WHERE session_id = ? AND client_id = "
      "?",
      session_id, client_id);
  if (!stmt.step()) return std::nullopt;
  // Filled by position: the SELECT must list its columns in the order of Line's fields.
  return Line{stmt.integer(0), stmt.text(1), stmt.text(2), stmt.integer(3) != 0, stmt.integer(4)};
}

// If a line has several answers, the lowest id wins.
std::optional<Answer> first_answer_to(Db& db, std::int64_t session_id, std::int64_t line_id) {
  auto stmt = db.query(
      "SELECT id, transcript_id, question, answer, created_at FROM answers "
      "WHERE session_id = ? AND transcript_id = ? ORDER BY id LIMIT 1",
      session_id, line_id);
  if (!stmt.step()) return std::nullopt;
  return Answer{stmt.integer(0), stmt.optional_integer(1), stmt.text(2), stmt.text(3), stmt.integer(4)};
}

// transcript_id is empty for an answer tied to no line; answer_json then shows it as null.
Answer insert_answer(Db& db, std::int64_t session_id, std::optional<std::int64_t> transcript_id,
                     std::string question, std::string text) {
  Answer answer{0, transcript_id, std::move(question), std::move(text), now_ms()};
  db.run(
      "INSERT INTO answers (session_id, transcript_id, question, answer, created_at) VALUES (?, ?, ?, ?, ?)",
      session_id, transcript_id, answer.question, answer.answer, answer.created_at);
  answer.id = db.last_insert_id();
  return answer;
}

// The session id is matched too, so a line id from another session finds nothing.
std::optional<Line> find_line(Db& db, std::int64_t session_id, std::int64_t line_id) {
  auto stmt = db.query(
      "SELECT id, speaker, message, is_question, created_at FROM lines WHERE id = ? AND session_id = ?",
      line_id, session_id);
  if (!stmt.step()) return std::nullopt;
  return Line{stmt.integer(0), stmt.text(1), stmt.text(2), stmt.integer(3) != 0, stmt.integer(4)};
}

std::vector<Line> session_lines(Db& db, std::int64_t session_id) {
  std::vector<Line> lines;
  auto stmt = db.query(
      "SELECT id, speaker, message, is_question, created_at FROM lines WHERE session_id = ? "
      "ORDER BY created_at, id",
      session_id);
  while (stmt.step())
    lines.push_back({stmt.integer(0), stmt.text(1), stmt.text(2), stmt.integer(3) != 0, stmt.integer(4)});
  return lines;
}

// Lengths are summed in the database, so no text is loaded. Lines "Hi" and "Why?" with one answer
// "Why?" / "Because" give 2 lines, 1 answer and 2 + 4 + 4 + 7 = 17 characters.
SessionSize session_size(Db& db, std::int64_t session_id) {
  SessionSize size;
  // SUM over no rows is NULL; COALESCE makes it 0 for an empty session.
  auto lines = db.query("SELECT COUNT(*), COALESCE(SUM(length(message)), 0) FROM lines WHERE session_id = ?",
                        session_id);
  if (lines.step()) {
    size.lines = static_cast<std::size_t>(lines.integer(0));
    size.characters = static_cast<std::size_t>(lines.integer(1));
  }
  auto answers = db.query(
      "SELECT COUNT(*), COALESCE(SUM(length(question) + length(answer)), 0) FROM answers WHERE session_id = "
      "?",
      session_id);
  if (answers.step()) {
    size.answers = static_cast<std::size_t>(answers.integer(0));
    // Added to the total from the lines, which must therefore be set first.
    size.characters += static_cast<std::size_t>(answers.integer(1));
  }
  return size;
}

// The user id is bound twice: the inner one ranks this account's sessions, the outer one confines
// the deletion to them. With sessions created at 10, 20 and 30 and `keep` 2, the one from 10 goes;
// `keep` 0 removes them all.
void keep_newest_sessions(Db& db, std::int64_t user_id, std::size_t keep) {
  db.run(
      "DELETE FROM sessions WHERE user_id = ? AND id NOT IN (SELECT id FROM sessions WHERE user_id = ? "
      "ORDER BY created_at DESC, id DESC LIMIT ?)",
      user_id, user_id, static_cast<std::int64_t>(keep));
}

std::vector<Answer> session_answers(Db& db, std::int64_t session_id) {
  std::vector<Answer> answers;
  auto stmt = db.query(
      "SELECT id, transcript_id, question, answer, created_at FROM answers WHERE session_id = ? "
      "ORDER BY created_at DESC, id DESC",
      session_id);
  while (stmt.step()) {
    answers.push_back(
        {stmt.integer(0), stmt.optional_integer(1), stmt.text(2), stmt.text(3), stmt.integer(4)});
  }
  return answers;
}

AnswerContext answer_context(Db& db, const Session& s, const LanguageModel& model) {
  AnswerContext context;
  context.language_model = model;
  context.cv_text = cv_text(db, s.user_id, s.cv_id);
  context.job_description = s.job_description;
  context.instructions = s.instructions;
  context.role = s.role;
  context.company = s.company;
  // An exact match: any other mode text counts as not coding.
  context.coding = s.mode == "coding";
  return context;
}

}  // namespace velmo::assistant
