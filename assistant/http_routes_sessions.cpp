/*
 * Serves interview sessions over HTTP: creating, listing, reading, changing, extending and closing
 * them, taking transcript lines, and producing answers and transcriptions. Handlers bound to one
 * session start with owned_session, which sends its own error reply, so an empty result means
 * return at once. The handlers that make answers check room and gather an AnswerContext inside one
 * store call, compose outside it, and save the result in a second store call. Audio goes through
 * queued_transcription, shared by sessions and the sound test. What is heard goes back to the
 * client and becomes part of a session only when posted as a transcript line.
 */
#include <utility>

#include "assistant/answers/answerer.h"
#include "assistant/answers/picture_limits.h"
#include "assistant/cvs.h"
#include "assistant/http_routes.h"
#include "assistant/json_text.h"
#include "assistant/library_index.h"
#include "assistant/sessions.h"
#include "assistant/speech/prompt_words.h"
#include "assistant/speech/speech_model.h"
#include "assistant/speech/transcriber.h"
#include "assistant/text_extract.h"
#include "assistant/transcription_queue.h"

namespace velmo::assistant {
namespace {

// The group takes exactly one path segment and is the first in the pattern, so matches[1] is the
// session id here and in each route built by adding a suffix. A path such as /sessions/12/close
// does not match the bare pattern, because the group cannot cross a slash.
constexpr const char* kSessionPath = R"(/api/v1/velmo/console/sessions/([^/]+))";
constexpr std::string_view kNotFound =
    "This interview session was not found. Open it again from your dashboard.";
constexpr std::string_view kOver = "This interview session has ended. Extend it or start a new interview.";
constexpr std::size_t kMaxLineChars = 10000;
constexpr std::size_t kMaxClientIdChars = 100;

// Suffixes are appended to a regular expression, so characters special to one would need escaping;
// the suffixes used below are plain text.
std::string route(const char* suffix) { return std::string(kSessionPath) + suffix; }

// The sentence refusing `lines` more lines and `answers` more answers when the session would
// hold more than an account keeps of one; nothing when there is room. An answer's characters are
// known only once written, so the last one may take a session a little past the limit.
std::optional<std::string> no_room(const KeptLimits& kept, const SessionSize& size, std::size_t lines,
                                   std::size_t answers, std::size_t characters) {
  // The limit itself is put in the sentence, not the session's present size, which may already be
  // past it.
  auto refusal = [](std::size_t most, const char* what) {
    return "This interview session holds " + with_thousands(most) + " " + what +
           ", the most Velmo keeps in one session. Start a new interview to go on.";
  };
  // Reaching a limit exactly is allowed: with a limit of 1000 lines, 999 held plus 1 passes and
  // 1000 plus 1 is refused. The checks run in the order lines, answers, characters, and the first
  // one exceeded gives the sentence.
  if (size.lines + lines > kept.session_lines) return refusal(kept.session_lines, "lines");
  if (size.answers + answers > kept.session_answers) return refusal(kept.session_answers, "answers");
  // Callers that only add an answer pass 0 characters, so this refuses them only when the stored
  // total is already over the limit.
  if (size.characters + characters > kept.session_characters)
    return refusal(kept.session_characters, "characters");
  // An empty result means there is room. Callers test the result as "full", so a value is the
  // refusal.
  return std::nullopt;
}

// The signed-in user's session named by the path; on failure the 401 or 404 reply is sent.
std::optional<Session> owned_session(Context& ctx, const httplib::Request& req, httplib::Response& res) {
  // require_user comes first, so someone not signed in gets its reply and learns nothing about
  // which sessions exist.
  auto user = require_user(ctx, req, res);
  if (!user) return std::nullopt;
  auto id = parse_id(req.matches[1].str());
  // The lookup takes both the user and the id, so another user's session gives the same 404 as one
  // that does not exist. An id that parse_id cannot read skips the store and ends in that 404 too.
  auto session = id ? ctx.store.with([&](Db& db) { return find_session(db, *user, *id); }) : std::nullopt;
  if (!session) send_error(res, 404, kNotFound);
  return session;
}

// Reads a set of optional text fields into `out`; false after a 422 reply.
bool read_text(const json& body, httplib::Response& res, const char* name, std::size_t max_chars,
               const char* label, std::string& out) {
  // There are three outcomes: an error when the field is unacceptable, an empty optional when
  // there is no value, and a text.
  auto value = text_field(body, name, max_chars, label);
  if (!value) {
    send_error(res, 422, value.error());
    return false;
  }
  // With no value, out is left alone. Callers rely on this by putting their defaults in out before
  // the call.
  if (value.value()) out = trim(*value.value());
  return true;
}

// Accepts 1 to 16 bytes of letters, hyphens and underscores, so "en" and "pt-BR" pass while an
// empty code or one with a digit, a space or a slash does not. This checks the form only, not
// whether the language is supported.
bool valid_language(const std::string& code) {
  if (code.empty() || code.size() > 16) return false;
  for (char c : code) {
    // The cast is required: isalpha has undefined behaviour for negative values, which bytes of
    // non-English text have where char is signed.
    if (!std::isalpha(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
  }
  return true;
}

// Defaults are set first and then overwritten by the fields that arrive. Everything is validated
// before the store is touched, so a refused request leaves nothing behind.
void create_session(Context& ctx, const httplib::Request& req, httplib::Response& res) {
  auto user = require_user(ctx, req, res);
  if (!user) return;
  auto body = read_json_object(req, res, false);
  if (!body) return;
  Session s;
  s.user_id = *user;
  s.mode = "non-coding";
  s.language = "en";
  s.client = "web";
  // The chain stops at the first bad field. read_text has then sent the 422, so the handler only
  // returns and must not reply again.
  if (!read_text(*body, res, "title", 300, "the session name", s.title) ||
      !read_text(*body, res, "mode", 20, "the interview type", s.mode) ||
      !read_text(*body, res, "language", 16, "the language", s.language) ||
      !read_text(*body, res, "client", 20, "the client", s.client) ||
      !read_text(*body, res, "company", 200, "the company", s.company) ||
      !read_text(*body, res, "role", 200, "the role", s.role) ||
      !read_text(*body, res, "job_description", 20000, "the job description", s.job_description) ||
      !read_text(*body, res, "instructions", 4000, "the instructions", s.instructions)) {
    return;
  }
  if (s.mode != "coding" && s.mode != "non-coding") {
    return send_error(res, 422, "Choose the interview type coding or non-coding.");
  }
  if (!valid_language(s.language))
    return send_error(res, 422, "Choose the interview language from the list.");
  // A name that is missing or blank after trimming falls back to this title, unlike a blank mode
  // or language, which is refused above.
  if (s.title.empty()) s.title = "Interview";
  auto auto_answer = bool_field(*body, "auto_answer");
  if (!auto_answer) return send_error(res, 422, auto_answer.error());
  // Automatic answers are on unless the client sends false.
  s.auto_answer = auto_answer.value().value_or(true);
  auto cv_id = id_field(*body, "cv_id");
  if (!cv_id) return send_error(res, 422, cv_id.error());
  s.cv_id = cv_id.value();
  s.created_at = now_ms();

  // The CV's ownership check and the insert share one store call. The limit on kept sessions is
  // applied after the insert, so the new session counts towards it. An empty result has one cause,
  // a CV that is not this user's, and so maps to the 404 below.
  auto created = ctx.store.with([&](Db& db) -> std::optional<Session> {
    if (s.cv_id && !cv_belongs_to(db, *user, *s.cv_id)) return std::nullopt;
    s.id = insert_session(db, s);
    keep_newest_sessions(db, *user, ctx.config.kept.sessions);
    return s;
  });
  if (!created)
    return send_error(res, 404, "The chosen CV was not found. Choose another one and start again.");
  json reply = {{"session", session_json(*created, now_ms())}};
  reply["max_minutes"] = created->max_minutes;
  send_json(res, 201, reply);
}

// Adds one line of conversation and, when should_answer says so, an answer to it. The order
// matters: a known client id is answered first, then an ended session is refused, then the line is
// stored, and the answer is composed last. A new line gives 201, a repeated one 200.
void post_transcript(Context& ctx, const httplib::Request& req, httplib::Response& res) {
  auto session = owned_session(ctx, req, res);
  if (!session) return;
  auto body = read_json_object(req, res, false);
  if (!body) return;
  std::string speaker = std::string(kSpeakerInterviewer);
  std::string text;
  std::string mode = "auto";
  if (!read_text(*body, res, "speaker", 20, "the speaker", speaker) ||
      !read_text(*body, res, "text", kMaxLineChars, "the line", text) ||
      !read_text(*body, res, "answer", 10, "the answer mode", mode)) {
    return;
  }
  if (speaker != kSpeakerInterviewer && speaker != kSpeakerUser) {
    return send_error(res, 422, "Send the speaker as interviewer or user.");
  }
  if (mode != "auto" && mode != "now") return send_error(res, 422, "Send the answer mode as auto or now.");
  if (text.empty()) return send_error(res, 422, "The line is empty. Send the words that were said.");
  auto client_id = text_field(*body, "client_id", kMaxClientIdChars, "the line's client id");
  if (!client_id) return send_error(res, 422, client_id.error());
  std::optional<std::string> key = client_id.value();
  // An empty client id counts as none. Kept as a key, it would make the second line sent with an
  // empty id look like a retry of the first.
  if (key && key->empty()) key.reset();

  // A retry of a post whose reply was lost: the line is there already, so is its answer. It is
  // answered even once the session is over, since the line was made while it was open.
  if (key) {
    auto known = ctx.store.with([&](Db& db) -> std::optional<json> {
      auto line = find_line_by_client_id(db, session->id, *key);
      if (!line) return std::nullopt;
      json reply = {{"success", true}, {"transcript", line_json(*line)}};
      if (auto answer = first_answer_to(db, session->id, line->id)) reply["answer"] = answer_json(*answer);
      return reply;
    });
    if (known) return send_json(res, 200, *known);
  }
  if (session->over(now_ms())) return send_error(res, 409, kOver);

  bool question = is_question(text);
  // Decided before the store call, because the room check must know whether an answer will be
  // added and the context is gathered only for one.
  bool answer_now = should_answer(mode, question, session->auto_answer);
  AnswerContext context;
  std::optional<std::string> full;
  // The duplicate check, room check, context and insert run in one store call, so no other post
  // can slip between them. An empty result means either a duplicate or a full session; full tells
  // the two apart afterwards.
  std::optional<Line> made = ctx.store.with([&](Db& db) -> std::optional<Line> {
    // Two copies of one post racing each other: the second finds the first's line here.
    if (key && find_line_by_client_id(db, session->id, *key)) return std::nullopt;
    full = no_room(ctx.config.kept, session_size(db, session->id), 1, answer_now ? 1 : 0, utf8_length(text));
    if (full) return std::nullopt;
    // Taken before the insert, so what is read from the database here cannot include the new line.
    // compose_answer receives that line separately as text.
    if (answer_now) context = answer_context(db, *session, ctx.config.language_model);
    return insert_line(db, session->id, speaker, text, question, key);
  });
  // Must be tested before made, which is empty in this case as well.
  if (full) return send_error(res, 413, *full);
  // With full ruled out, the only way here is a client id that was already stored, so key is known
  // to hold a value. The reply has no answer, since the other copy of the post saves its answer in
  // a later store call and may still be composing it.
  if (!made) {
    json reply = ctx.store.with([&](Db& db) {
      auto line = find_line_by_client_id(db, session->id, *key);
      return json{{"success", true}, {"transcript", line_json(*line)}};
    });
    return send_json(res, 200, reply);
  }
  const Line& line = *made;
  json reply = {{"success", true}, {"transcript", line_json(line)}};
  if (answer_now) {
    // The documents are fetched and the answer is composed outside a store call: documents takes
    // the store itself, and the store is not held while the answer is written.
    context.read = ctx.library.documents(ctx.store, session->user_id);
    std::string written = compose_answer(context, text);
    // The line was stored earlier, so if composing throws, the line stays in the session without
    // an answer.
    Answer answer =
        ctx.store.with([&](Db& db) { return insert_answer(db, session->id, line.id, text, written); });
    reply["answer"] = answer_json(answer);
  }
  send_json(res, 201, reply);
}

// Answers a line already in the session, whatever its speaker or the automatic answer setting. It
// does not look for earlier answers, so asking twice adds two; a retried transcript post still
// reports the one first_answer_to picks.
void answer_line(Context& ctx, const httplib::Request& req, httplib::Response& res) {
  auto session = owned_session(ctx, req, res);
  if (!session) return;
  auto body = read_json_object(req, res, false);
  if (!body) return;
  auto line_id = id_field(*body, "transcript_id");
  if (!line_id) return send_error(res, 422, line_id.error());
  if (!line_id.value()) return send_error(res, 422, "Send transcript_id: the line to answer.");
  AnswerContext context;
  std::optional<std::string> full;
  auto line = ctx.store.with([&](Db& db) {
    // The line is looked up within this session, so an id from another session is reported as not
    // found.
    auto found = find_line(db, session->id, *line_id.value());
    // Adds no line and one answer, so the line count does not grow. The context is gathered only
    // if the line exists and there is room.
    if (found) full = no_room(ctx.config.kept, session_size(db, session->id), 0, 1, 0);
    if (found && !full) context = answer_context(db, *session, ctx.config.language_model);
    return found;
  });
  if (!line)
    return send_error(res, 404,
                      "That line is not part of this session. Choose a line from the conversation.");
  if (full) return send_error(res, 413, *full);
  if (session->over(now_ms())) return send_error(res, 409, kOver);
  context.read = ctx.library.documents(ctx.store, session->user_id);
  std::string written = compose_answer(context, line->message);
  Answer answer = ctx.store.with(
      [&](Db& db) { return insert_answer(db, session->id, line->id, line->message, written); });
  send_json(res, 201, {{"answer", answer_json(answer)}});
}

// Answers from a picture instead of a transcript line. The cheap checks (part present, session
// open, picture size) come before the store is read and the picture is processed.
void screenshot(Context& ctx, const httplib::Request& req, httplib::Response& res) {
  auto session = owned_session(ctx, req, res);
  if (!session) return;
  const auto* image = form_part(req, "image");
  if (!image || image->content.empty()) {
    return send_error(res, 400, "No screenshot arrived. Send the picture as the form part \"image\".");
  }
  if (session->over(now_ms())) return send_error(res, 409, kOver);
  // The router limits the bytes of a request, but a small compressed file can unpack to a very
  // large picture, so the pixels are checked separately before it is read.
  if (auto fits = check_picture_pixels(image->content); !fits) return send_error(res, 413, fits.error());
  std::optional<std::string> full;
  AnswerContext context = ctx.store.with([&](Db& db) {
    full = no_room(ctx.config.kept, session_size(db, session->id), 0, 1, 0);
    return full ? AnswerContext{} : answer_context(db, *session, ctx.config.language_model);
  });
  if (full) return send_error(res, 413, *full);
  context.read = ctx.library.documents(ctx.store, session->user_id);
  // Optional part: only the text "true", with blanks around it ignored, turns the flag on. A
  // missing part or any other text means false.
  const auto* left_out = form_part(req, "left_out_velmo");
  ScreenshotAnswer read =
      answer_from_screenshot(image->content, context, left_out && trim(left_out->content) == "true");
  // No line belongs to a screenshot, so the line id is empty and a fixed word stands where the
  // question would be.
  Answer answer = ctx.store.with(
      [&](Db& db) { return insert_answer(db, session->id, std::nullopt, "Screenshot", read.answer); });
  send_json(res, 201, {{"answer", answer_json(answer)}, {"text_read", read.text_read}});
}

// Used both for the model's status route and inside the 503 reply, so a client can read one shape
// in both places.
json speech_model_json(const SpeechModelStatus& status) {
  // Any state other than the three named is reported as missing.
  const char* state = status.state == ModelState::Ready         ? "ready"
                      : status.state == ModelState::Downloading ? "downloading"
                      : status.state == ModelState::Failed      ? "failed"
                                                                : "missing";
  return {{"state", state},
          {"percent", status.percent},
          {"sentence", status.sentence},
          {"heard", heard_languages()},
          {"supported", supported_languages()}};
}

// The transcription, made on the transcription queue's threads; nothing when the queue refused
// it or the speech model is not there yet (the reply has been sent: 429 or 503, both to be
// tried again).
std::optional<Result<Transcription>> queued_transcription(Context& ctx, std::int64_t user_id,
                                                          const TranscribeRequest& request,
                                                          httplib::Response& res) {
  auto status = speech_model_status();
  // Files already downloaded are checked at start-up in a second or two: worth waiting for.
  if (status.checking) {
    wait_for(*model_downloads(), speech_model_spec(), std::chrono::seconds(20));
    // status is a copy, so it must be read again after the wait. If the wait ran out, the test
    // below turns the request away with 503 instead of holding the worker longer.
    status = speech_model_status();
  }
  // A language for which language_detail has something to say goes on to transcribe even without
  // the model, so the caller is not told to wait for a download that would not settle it.
  if (language_detail(request.language).empty() && !status.ready()) {
    res.set_header("Retry-After", "5");
    const bool downloading = status.state == ModelState::Downloading;
    send_json(
        res, 503,
        {{"detail", downloading ? status.sentence + ". Velmo writes down what was said once it is there."
                                : status.sentence},
         {"model", speech_model_json(status)}});
    return std::nullopt;
  }
  std::optional<Result<Transcription>> heard;
  // The job writes to heard and reads request by reference, so this depends on run returning only
  // once the job has finished or been refused.
  auto queued = ctx.transcriptions.run(user_id, [&] { heard = transcribe(request); });
  if (!queued) {
    res.set_header("Retry-After", "5");
    send_error(res, 429, queued.error());
    return std::nullopt;
  }
  // Two layers: the outer optional is empty when a reply was already sent, and the inner Result
  // holds either the transcription or an error the caller still has to report.
  return heard;
}

// Turns a recording into text for the client. It stores no line itself; lines enter the session
// through post_transcript.
void transcribe_audio(Context& ctx, const httplib::Request& req, httplib::Response& res) {
  auto session = owned_session(ctx, req, res);
  if (!session) return;
  const auto* audio = form_part(req, "audio");
  if (!audio || audio->content.empty()) {
    return send_error(res, 400, "No recording arrived. Send the audio as the form part \"audio\".");
  }
  if (session->over(now_ms())) return send_error(res, 409, kOver);
  const auto* voice = form_part(req, "voice");
  TranscribeRequest request;
  request.audio = audio->content;
  // When the part states no content type, its file name is passed instead as the hint to the
  // audio's format.
  request.content_type =
      audio->content_type.empty() ? std::string_view(audio->filename) : audio->content_type;
  request.language = session->language;
  if (voice) request.voice_sample = voice->content;
  // The role, company and chosen CV supply words likely to be spoken, which the speech model gets
  // as its prompt. The text is read in a short store call before queueing, so the store is not
  // held while the job waits.
  const std::string prompt = ctx.store.with([&](Db& db) {
    return speech_prompt(session->role, session->company, cv_text(db, session->user_id, session->cv_id));
  });
  request.prompt = prompt;
  auto heard = queued_transcription(ctx, session->user_id, request, res);
  if (!heard) return;
  // Here the queue ran the job but the transcription failed, so no reply has been sent yet.
  if (!*heard) return send_error(res, 422, heard->error());
  json segments = json::array();
  for (const auto& segment : heard->value().segments) {
    segments.push_back({{"speaker", segment.speaker},
                        {"text", segment.text},
                        {"start", segment.start_seconds},
                        {"end", segment.end_seconds}});
  }
  json reply = {
      {"text", heard->value().text}, {"segments", segments}, {"duration", heard->value().duration_seconds}};
  if (!heard->value().detail.empty()) reply["detail"] = heard->value().detail;
  send_json(res, 200, reply);
}

// Only auto_answer can be changed. Whether the session is over is not tested, so the setting can
// be changed on an ended session too.
void patch_session(Context& ctx, const httplib::Request& req, httplib::Response& res) {
  auto session = owned_session(ctx, req, res);
  if (!session) return;
  auto body = read_json_object(req, res, false);
  if (!body) return;
  auto auto_answer = bool_field(*body, "auto_answer");
  if (!auto_answer) return send_error(res, 422, auto_answer.error());
  // A wrong type was refused above; this is the case where the field is absent, which must not be
  // taken as false.
  if (!auto_answer.value())
    return send_error(res, 422, "Nothing to change. Send auto_answer as true or false.");
  session->auto_answer = *auto_answer.value();
  ctx.store.with([&](Db& db) {
    db.run("UPDATE sessions SET auto_answer = ? WHERE id = ?", session->auto_answer, session->id);
  });
  send_json(res, 200, {{"session", session_json(*session, now_ms())}});
}

// Closed and over are different: a session whose time has run out can still be extended, so this
// tests closed() and not over(), which the other handlers use.
void extend_session(Context& ctx, const httplib::Request& req, httplib::Response& res) {
  auto session = owned_session(ctx, req, res);
  if (!session) return;
  // Nothing in the body is used; it is only checked, and read_json_object sends the reply when it
  // fails.
  if (!read_json_object(req, res, true)) return;
  if (session->closed())
    return send_error(res, 409, "This interview session is closed. Start a new interview.");
  if (!session->can_extend()) {
    return send_error(res, 409,
                      "This interview session has been extended as far as it can be. Start a new interview.");
  }
  session->max_minutes += kExtensionMinutes;
  session->extensions += 1;
  ctx.store.with([&](Db& db) {
    // The condition on closed_at keeps a session that was closed after owned_session read it from
    // being changed.
    db.run("UPDATE sessions SET max_minutes = ?, extensions = ? WHERE id = ? AND closed_at IS NULL",
           session->max_minutes, session->extensions, session->id);
  });
  send_json(res, 200, {{"session", session_json(*session, now_ms())}});
}

// Closing can be repeated: a session already closed skips the work and gets the same reply with
// its stored summary.
void close_session(Context& ctx, const httplib::Request& req, httplib::Response& res) {
  auto session = owned_session(ctx, req, res);
  if (!session) return;
  if (!session->closed()) {
    std::vector<SummaryLine> lines;
    std::vector<SummaryAnswer> answers;
    ctx.store.with([&](Db& db) {
      for (auto& line : session_lines(db, session->id))
        lines.push_back({line.speaker, line.message, line.is_question});
      // session_answers gives the newest first, so the list is walked backwards to hand the
      // summary its answers in the order they were given.
      auto newest_first = session_answers(db, session->id);
      for (auto it = newest_first.rbegin(); it != newest_first.rend(); ++it)
        answers.push_back({it->question, it->answer});
    });
    // Made between two store calls, so the store is free while the summary is built.
    session->summary = summarise(lines, answers);
    session->closed_at = now_ms();
    ctx.store.with([&](Db& db) {
      // If two requests close the session at once, the first update wins and the second changes no
      // row.
      db.run("UPDATE sessions SET closed_at = ?, summary = ? WHERE id = ? AND closed_at IS NULL",
             session->closed_at, session->summary, session->id);
      // Reading the row back makes the losing request reply with the stored time and summary
      // rather than its own.
      if (auto stored = find_session(db, session->user_id, session->id)) *session = *stored;
    });
  }
  send_json(res, 200, {{"message", "Session finalized."}, {"session", session_json(*session, now_ms())}});
}

}  // namespace

// The handlers keep a reference to ctx, so it must outlive the server they are registered on.
void add_session_routes(Router& server, Context& ctx) {
  server.Get("/api/v1/velmo/console/sessions", [&ctx](const httplib::Request& req, httplib::Response& res) {
    auto user = require_user(ctx, req, res);
    if (!user) return;
    int limit = 50;
    // Without a usable limit 50 sessions are listed; a request for 20 gives 20 and one for 500 is
    // cut to 200. The cut is made in 64 bits, before the narrowing to int.
    if (auto given = parse_id(req.get_param_value("limit")))
      limit = static_cast<int>(std::min<std::int64_t>(*given, 200));
    json sessions = json::array();
    // Read once, so that every session in the list is judged against the same moment.
    std::int64_t now = now_ms();
    ctx.store.with([&](Db& db) {
      for (const auto& s : list_sessions(db, *user, limit)) sessions.push_back(session_json(s, now));
    });
    send_json(res, 200, {{"sessions", std::move(sessions)}});
  });
  server.Post("/api/v1/velmo/console/sessions",
              [&ctx](const httplib::Request& req, httplib::Response& res) { create_session(ctx, req, res); });

  server.Get(kSessionPath, [&ctx](const httplib::Request& req, httplib::Response& res) {
    auto session = owned_session(ctx, req, res);
    if (!session) return;
    // The reply is built as text, leaving the object open for the two arrays added below, so no
    // JSON tree of the whole conversation is needed. The replace handler turns invalid UTF-8 into
    // replacement characters, where the default would throw.
    std::string body = "{\"session\":" +
                       session_json(*session, now_ms()).dump(-1, ' ', false, json::error_handler_t::replace);
    body.reserve(64 * 1024);
    // Read beside the store's writer, and written out after.
    std::vector<Line> lines;
    std::vector<Answer> answers;
    ctx.store.read([&](Db& db) {
      lines = session_lines(db, session->id);
      answers = session_answers(db, session->id);
    });
    body += ",\"transcripts\":[";
    bool first = true;
    for (const auto& line : lines) {
      // exchange returns the old value and clears the flag, so the first line gets no comma and
      // each later one gets one before it: none, "a", then "a,b".
      if (!std::exchange(first, false)) body += ',';
      append_line_json(body, line);
    }
    body += "],\"answers\":[";
    // The flag must be set again, or the answers array would start with a comma.
    first = true;
    for (const auto& answer : answers) {
      if (!std::exchange(first, false)) body += ',';
      append_answer_json(body, answer);
    }
    body += "]}";
    res.status = 200;
    res.set_content(body, "application/json");
  });
  server.Patch(kSessionPath,
               [&ctx](const httplib::Request& req, httplib::Response& res) { patch_session(ctx, req, res); });

  auto post = [&](const char* suffix,
                  void (*handler)(Context&, const httplib::Request&, httplib::Response&)) {
    // handler is captured by value because it is a parameter of this helper and is gone once
    // registration returns; ctx is the caller's object and can be held by reference.
    server.Post(route(suffix), [&ctx, handler](const httplib::Request& req, httplib::Response& res) {
      handler(ctx, req, res);
    });
  };
  post("/transcript", post_transcript);
  post("/answer", answer_line);
  post("/screenshot", screenshot);
  post("/transcribe", transcribe_audio);
  post("/extend", extend_session);
  post("/close", close_session);

  server.Get("/api/v1/velmo/speech-model", [&ctx](const httplib::Request& req, httplib::Response& res) {
    if (!require_user(ctx, req, res)) return;
    send_json(res, 200, speech_model_json(speech_model_status()));
  });
  // Tries a recording without a session, so there is no prompt and no voice sample, and nothing is
  // saved. It shares the transcription queue, and so the same 429 and 503 replies, with real
  // sessions.
  server.Post(
      "/api/v1/velmo/console/sound-test", [&ctx](const httplib::Request& req, httplib::Response& res) {
        auto user = require_user(ctx, req, res);
        if (!user) return;
        const auto* audio = form_part(req, "audio");
        if (!audio || audio->content.empty()) {
          return send_error(res, 400, "No recording arrived. Send the audio as the form part \"audio\".");
        }
        const auto* language = form_part(req, "language");
        // The language comes from the form, since there is no session to take it from, and is
        // English when the part is missing.
        std::string code = language ? std::string(trim(language->content)) : std::string("en");
        TranscribeRequest request;
        request.audio = audio->content;
        request.content_type =
            audio->content_type.empty() ? std::string_view(audio->filename) : audio->content_type;
        request.language = code;
        auto heard = queued_transcription(ctx, *user, request, res);
        if (!heard) return;
        if (!*heard) return send_error(res, 422, heard->error());
        json reply = {{"text", heard->value().text},
                      {"languages", heard_languages()},
                      {"supported", supported_languages()}};
        if (!heard->value().detail.empty()) reply["detail"] = heard->value().detail;
        send_json(res, 200, reply);
      });
}

}  // namespace velmo::assistant
