// A whole interview through real HTTP, and who may see which session.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "assistant/speech/test_audio.h"
#include "assistant/test_server.h"

namespace velmo::assistant::testing {
namespace {

// Drives the assistant's console API over real HTTP through one fixture, which adds session
// creation, session URLs and multipart uploads to the test server's sign-in and JSON calls. Each
// test signs in, creates a session and passes its record to path(), so later requests depend on
// ids taken from earlier replies. Together they follow a session through answering, expiry,
// extension and closing, and check retries, ownership and audio input. Status codes carry much of
// the meaning: 409 for a session that is over, 404 for something the caller does not own, 400 for
// a missing part, 422 for unusable input. The speech tests need espeak-ng, and the length test
// needs ffmpeg.
class SessionTest : public ServiceTest {
 protected:
  // A body passed in replaces the default whole; nothing is merged, so a caller that changes only
  // the language must still give title, mode and client. The helper expects 201, so a refused
  // creation has to be posted directly, as the CV check does.
  json create(const std::string& token, const json& body = {{"title", "Engineer · Acme"},
                                                            {"mode", "non-coding"},
                                                            {"language", "en"},
                                                            {"client", "web"}}) {
    return post_json("/api/v1/velmo/console/sessions", token, body, 201);
  }
  // Takes the inner "session" record, not the whole reply of create(), because the id sits in that
  // record. A suffix brings its own leading slash.
  std::string path(const json& session, const std::string& suffix = "") {
    return "/api/v1/velmo/console/sessions/" + std::to_string(session["id"].get<std::int64_t>()) + suffix;
  }
  // Hands back the raw result because callers expect different statuses. The result is false when
  // no response arrived at all, so each caller asserts it before reading the status or body.
  httplib::Result post_form(const std::string& at, const std::string& token, const std::string& part,
                            const std::string& bytes, const std::string& filename, const std::string& type) {
    httplib::MultipartFormDataItems items{{part, bytes, filename, type}};
    return client().Post(at, bearer(token), items);
  }
};

TEST_F(SessionTest, WholeInterviewRoad) {
  std::string token = sign_in_demo();
  json created = create(token, {{"title", "Engineer · Acme"},
                                {"mode", "coding"},
                                {"language", "en"},
                                {"client", "desktop"},
                                {"company", "Acme"},
                                {"role", "Engineer"},
                                {"job_description", "Build Go services."},
                                {"auto_answer", true}});
  json session = created["session"];
  // The length stands beside the session record in the creation reply. The request names none, so
  // it is kDefaultMaxMinutes.
  EXPECT_EQ(created["max_minutes"], 60);
  EXPECT_EQ(session["is_open"], true);
  EXPECT_TRUE(session["closed_at"].is_null());
  EXPECT_EQ(session["can_extend"], true);
  EXPECT_EQ(session["auto_answer"], true);
  EXPECT_EQ(session["mode"], "coding");

  json listed = get_json("/api/v1/velmo/console/sessions?limit=50", token, 200);
  // Exactly one session means the demo user must start with none. The assertion also guards the
  // index on the next line.
  ASSERT_EQ(listed["sessions"].size(), 1u);
  EXPECT_EQ(listed["sessions"][0]["id"], session["id"]);

  // A heard question is answered while Auto-Answer is on; a statement is not.
  json asked = post_json(
      path(session, "/transcript"), token,
      {{"speaker", "interviewer"}, {"text", "Tell me about a hard bug you fixed?"}, {"answer", "auto"}}, 201);
  EXPECT_EQ(asked["transcript"]["is_question"], true);
  EXPECT_EQ(asked["transcript"]["message"], "Tell me about a hard bug you fixed?");
  ASSERT_TRUE(asked["answer"].is_object());
  EXPECT_EQ(asked["answer"]["question"], "Tell me about a hard bug you fixed?");
  EXPECT_FALSE(asked["answer"]["answer"].get<std::string>().empty());

  // The same "auto" mode as the question above, so the missing answer comes from the line itself
  // and not from the setting.
  json said =
      post_json(path(session, "/transcript"), token,
                {{"speaker", "user"}, {"text", "I led the tracking rewrite."}, {"answer", "auto"}}, 201);
  EXPECT_FALSE(said.contains("answer"));

  // Auto-Answer off: questions are stored but only "now" and "answer" write answers.
  json patched = get_json(path(session), token, 200);
  // Changes the setting in the middle of the session; the lines posted after this show that it
  // takes effect at once.
  auto off =
      client().Patch(path(session), bearer(token), json{{"auto_answer", false}}.dump(), "application/json");
  ASSERT_TRUE(off);
  EXPECT_EQ(off->status, 200);
  EXPECT_EQ(body_of(off)["session"]["auto_answer"], false);
  json quiet = post_json(
      path(session, "/transcript"), token,
      {{"speaker", "interviewer"}, {"text", "What is your biggest weakness?"}, {"answer", "auto"}}, 201);
  EXPECT_FALSE(quiet.contains("answer"));
  // The text has no question mark and Auto-Answer is off, so only the "now" mode can account for
  // the answer.
  json now = post_json(path(session, "/transcript"), token,
                       {{"speaker", "interviewer"}, {"text", "Why Acme"}, {"answer", "now"}}, 201);
  EXPECT_TRUE(now["answer"].is_object());
  // Answers the line that was stored without one, naming it by id instead of posting its text
  // again.
  json answered =
      post_json(path(session, "/answer"), token, {{"transcript_id", quiet["transcript"]["id"]}}, 201);
  EXPECT_EQ(answered["answer"]["transcript_id"], quiet["transcript"]["id"]);

  // Just the eight signature bytes of a PNG, with no image behind them. The length is passed
  // explicitly.
  auto shot = post_form(path(session, "/screenshot"), token, "image", std::string("\x89PNG\r\n\x1a\n", 8),
                        "screenshot.png", "image/png");
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->status, 201) << shot->body;
  EXPECT_EQ(body_of(shot)["answer"]["question"], "Screenshot");

  json fetched = get_json(path(session), token, 200);
  // Four lines: the first question, the statement, the quiet question and "Why Acme". The
  // screenshot adds an answer but no line. The four answers belong to the first question, "Why
  // Acme", the quiet question and the screenshot.
  ASSERT_EQ(fetched["transcripts"].size(), 4u);
  EXPECT_EQ(fetched["transcripts"][0]["id"], asked["transcript"]["id"]);  // oldest first
  ASSERT_EQ(fetched["answers"].size(), 4u);
  EXPECT_EQ(fetched["answers"][0]["question"], "Screenshot");  // newest first
  for (const auto& line : fetched["transcripts"]) {
    for (const char* key : {"id", "speaker", "message", "is_question", "created_at"})
      EXPECT_TRUE(line.contains(key)) << key;
  }

  // One extension adds kExtensionMinutes to the limit: 60 + 60 = 120.
  json extended = post_json(path(session, "/extend"), token, {{"client", "desktop"}}, 200);
  EXPECT_EQ(extended["session"]["max_minutes"], 120);

  json closed = post_json(path(session, "/close"), token, json::object(), 200);
  EXPECT_FALSE(closed["session"]["closed_at"].is_null());
  EXPECT_EQ(closed["session"]["is_open"], false);
  EXPECT_FALSE(closed["session"]["summary"].get<std::string>().empty());
  // Only one of three extensions was used, so it is the closing that rules out another.
  EXPECT_EQ(closed["session"]["can_extend"], false);

  // Over: lines, transcription and extension are refused with 409; the summary stays.
  post_json(path(session, "/transcript"), token, {{"speaker", "interviewer"}, {"text", "One more?"}}, 409);
  // These bytes are not a usable recording, yet the reply is 409 and not the 422 that garbage gets
  // in an open session: the session's state is decided before the audio is judged.
  auto heard = post_form(path(session, "/transcribe"), token, "audio", "RIFF....", "speech.wav", "audio/wav");
  ASSERT_TRUE(heard);
  EXPECT_EQ(heard->status, 409);
  post_json(path(session, "/extend"), token, json::object(), 409);
  // Closing twice is not an error: the second call succeeds and returns the summary already
  // stored.
  json again = post_json(path(session, "/close"), token, json::object(), 200);
  EXPECT_EQ(again["session"]["summary"], closed["session"]["summary"]);
}

TEST_F(SessionTest, SessionPastItsLimitAnswers409UntilExtended) {
  std::string token = sign_in_demo();
  json session = create(token)["session"];
  // Ages the session in the database instead of waiting: 61 minutes is 3,660,000 ms, one minute
  // past the default limit of 60.
  store_->with([&](Db& db) {
    db.run("UPDATE sessions SET created_at = created_at - ? WHERE id = ?", std::int64_t{61 * 60 * 1000},
           session["id"].get<std::int64_t>());
  });
  json fetched = get_json(path(session), token, 200);
  EXPECT_EQ(fetched["session"]["is_open"], false);
  EXPECT_TRUE(fetched["session"]["closed_at"].is_null());  // the front end derives "expired"
  post_json(path(session, "/transcript"), token, {{"text", "Are you there?"}}, 409);

  // Being over by time can be undone, unlike being closed. The limit becomes 120 minutes against
  // an age of 61, so the same post that was refused is now accepted.
  json extended = post_json(path(session, "/extend"), token, {{"client", "web"}}, 200);
  EXPECT_EQ(extended["session"]["is_open"], true);
  post_json(path(session, "/transcript"), token, {{"text", "Are you there?"}}, 201);

  // With the extension above these make three, which is kMaxExtensions, so the fourth request is
  // refused although the session is still open.
  for (int i = 0; i < 2; ++i) post_json(path(session, "/extend"), token, json::object(), 200);
  json last = post_json(path(session, "/extend"), token, json::object(), 409);
  EXPECT_TRUE(last["detail"].is_string());
}

// A post whose reply was lost is sent again with the same client id: the service keeps one line
// and answers the retry with the line and answer it already made, even once the session is over.
TEST_F(SessionTest, ALineRetriedWithItsClientIdIsKeptOnce) {
  std::string token = sign_in_demo();
  json session = create(token)["session"];
  json question = {{"speaker", "interviewer"}, {"text", "Why this company?"}, {"client_id", "k1.0"}};
  json first = post_json(path(session, "/transcript"), token, question, 201);
  ASSERT_TRUE(first["answer"].is_object());
  // The status tells the two cases apart: 201 when a line was made, 200 when an existing one is
  // returned.
  json retried = post_json(path(session, "/transcript"), token, question, 200);
  EXPECT_EQ(retried["transcript"]["id"], first["transcript"]["id"]);
  EXPECT_EQ(retried["answer"]["id"], first["answer"]["id"]);

  // The key belongs to one session; another session's line with the same key is its own.
  json other = create(token)["session"];
  json elsewhere = post_json(path(other, "/transcript"), token, question, 201);
  EXPECT_NE(elsewhere["transcript"]["id"], first["transcript"]["id"]);

  post_json(path(session, "/transcript"), token, {{"text", "Go on."}, {"client_id", "k2.0"}}, 201);
  post_json(path(session, "/close"), token, json::object(), 200);
  // The client id is looked up before the session's end matters, so a known key still gets its
  // line after closing, while the new key k3.0 below is refused with 409.
  json late = post_json(path(session, "/transcript"), token, question, 200);
  EXPECT_EQ(late["transcript"]["id"], first["transcript"]["id"]);
  post_json(path(session, "/transcript"), token, {{"text", "New?"}, {"client_id", "k3.0"}}, 409);

  json fetched = get_json(path(session), token, 200);
  // Three posts of the question left one line, and "Go on." is the second. Only the question was
  // answered, so a retry that wrote a second answer would show here.
  ASSERT_EQ(fetched["transcripts"].size(), 2u);
  EXPECT_EQ(fetched["transcripts"][0]["message"], "Why this company?");
  EXPECT_EQ(fetched["answers"].size(), 1u);

  // A key must be a string, and 200 characters is too long. These go to the session that is still
  // open, so the refusal cannot be due to a closed one.
  for (const json& bad : {json(42), json(std::string(200, 'x'))}) {
    post_json(path(other, "/transcript"), token, {{"text", "Hello."}, {"client_id", bad}}, 422);
  }
}

TEST_F(SessionTest, AnotherUsersSessionIsNotFound) {
  std::string mine = sign_in_demo();
  std::string theirs = sign_in_other();
  json session = create(mine)["session"];
  json line = post_json(path(session, "/transcript"), mine, {{"text", "Hello there."}}, 201);

  get_json(path(session), theirs, 404);
  // Listing is not refused; it succeeds and leaves out what belongs to others.
  EXPECT_EQ(get_json("/api/v1/velmo/console/sessions", theirs, 200)["sessions"].size(), 0u);
  post_json(path(session, "/transcript"), theirs, {{"text", "Hi"}}, 404);
  post_json(path(session, "/answer"), theirs, {{"transcript_id", line["transcript"]["id"]}}, 404);
  post_json(path(session, "/close"), theirs, json::object(), 404);
  post_json(path(session, "/extend"), theirs, json::object(), 404);
  auto patch = client().Patch(path(session), bearer(theirs), R"({"auto_answer":false})", "application/json");
  ASSERT_TRUE(patch);
  EXPECT_EQ(patch->status, 404);

  // A line of another session of the same user is not this session's line either.
  json other_session = create(theirs)["session"];
  // The caller owns this session, so the 404 comes from the line id: a line is looked up within
  // the session named in the path, and this one belongs to the other user's session.
  post_json(path(other_session, "/answer"), theirs, {{"transcript_id", line["transcript"]["id"]}}, 404);
  // Another user's CV cannot be named.
  json cvs = get_json("/api/v1/cvs?page=1&page_size=50", mine, 200);
  post_json("/api/v1/velmo/console/sessions", theirs,
            {{"title", "x"},
             {"mode", "coding"},
             {"language", "en"},
             {"client", "web"},
             {"cv_id", cvs["items"][0]["id"]}},
            404);
  // Shows that the refused close changed nothing, beyond having returned the right status.
  EXPECT_EQ(get_json(path(session), mine, 200)["session"]["is_open"], true);
}

TEST_F(SessionTest, SoundTestAndTranscribeNeedTheirAudioPart) {
  std::string token = sign_in_demo();
  json session = create(token)["session"];
  // The part is named "voice", not "audio". An upload under the wrong name counts as missing and
  // gets 400, even though it carries a file.
  auto none = post_form(path(session, "/transcribe"), token, "voice", "x", "voice.wav", "audio/wav");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->status, 400);
  auto test = post_form("/api/v1/velmo/console/sound-test", token, "language", "en", "", "");
  ASSERT_TRUE(test);
  EXPECT_EQ(test->status, 400);
  EXPECT_TRUE(body_of(test)["detail"].is_string());
}

// Returns the bytes of a WAV spoken by espeak-ng, or an empty string if the command fails. The
// process id in the file name keeps test processes running at the same time from overwriting each
// other's speech.
std::string spoken_wav(const std::string& words) {
  std::string path = "/tmp/velmo-assistant-spoken-" + std::to_string(::getpid()) + ".wav";
  std::string command = "espeak-ng -v en-us+klatt2 -w " + path + " '" + words + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return {};
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  std::remove(path.c_str());
  return bytes.str();
}

// Builds a 16 kHz mono 16-bit PCM WAV in memory. Each second takes 16000 * 2 = 32,000 bytes, so 60
// seconds give 1,920,000 bytes of samples after a 44-byte header.
std::string silent_wav(int seconds) {
  // WAV numbers are little-endian, so the low byte goes first: 16000 is 0x3E80 and is written 80
  // 3E 00 00.
  auto u32 = [](std::uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto u16 = [](std::uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  std::uint32_t data = 16000u * 2 * seconds;
  // The RIFF size leaves out its own first 8 bytes, hence 36 + data: 4 for "WAVE", 24 for the
  // format chunk and 8 for the data chunk's header. The byte rate 32000 and block size 2 must
  // agree with the rate and sample width.
  return "RIFF" + u32(36 + data) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(16000) + u32(32000) + u16(2) +
         u16(16) + "data" + u32(data) + std::string(data, '\0');
}

TEST_F(SessionTest, TranscribesSpeechThroughTheService) {
  std::string token = sign_in_demo();
  std::string speech = spoken_wav("tell me about your experience with software projects");
  // A WAV header alone is 44 bytes, so anything longer holds samples. This also catches the empty
  // string of a failed command.
  ASSERT_GT(speech.size(), 44u) << "espeak-ng is needed to make the test speech";
  json session = create(token)["session"];
  auto heard = post_form(path(session, "/transcribe"), token, "audio", speech, "speech.wav", "audio/wav");
  ASSERT_TRUE(heard);
  ASSERT_EQ(heard->status, 200) << heard->body;
  json reply = body_of(heard);
  // The words were given in lower case, so the capital T is put there by the service. Checking
  // only the opening leaves room for later words to be misheard.
  EXPECT_NE(reply["text"].get<std::string>().find("Tell me about"), std::string::npos) << reply;
  ASSERT_TRUE(reply["segments"].is_array());
  ASSERT_FALSE(reply["segments"].empty());
  EXPECT_TRUE(reply["segments"][0]["text"].is_string());
  EXPECT_TRUE(reply["segments"][0]["speaker"].is_string());

  // Silence is a valid recording: it gives 200 with empty text, not an error.
  auto silent =
      post_form("/api/v1/velmo/console/sound-test", token, "audio", silent_wav(1), "mic.wav", "audio/wav");
  ASSERT_TRUE(silent);
  ASSERT_EQ(silent->status, 200) << silent->body;
  EXPECT_EQ(body_of(silent)["text"], "");
  // The sound check warns before an interview in a language heard less well or not at all.
  EXPECT_EQ(body_of(silent)["languages"], json::array({"en"}));
  EXPECT_GT(body_of(silent)["supported"].size(), 90u);

  // An English question in a German session is written in English.
  json german = create(
      token, {{"title", "De"}, {"mode", "non-coding"}, {"language", "de"}, {"client", "web"}})["session"];
  auto mixed = post_form(path(german, "/transcribe"), token, "audio", speech, "speech.wav", "audio/wav");
  ASSERT_TRUE(mixed);
  EXPECT_EQ(mixed->status, 200);
  EXPECT_NE(body_of(mixed)["text"].get<std::string>().find("software projects"), std::string::npos)
      << mixed->body;

  json model = get_json("/api/v1/velmo/speech-model", token, 200);
  EXPECT_EQ(model["state"], "ready");
  EXPECT_EQ(model["sentence"], "");

  // The name and type claim WAV, but the content decides: audio that is present but unreadable
  // gets 422, while a missing part gets 400.
  auto garbage =
      post_form(path(session, "/transcribe"), token, "audio", "not audio at all", "x.wav", "audio/wav");
  ASSERT_TRUE(garbage);
  EXPECT_EQ(garbage->status, 422);
  EXPECT_TRUE(body_of(garbage)["detail"].is_string());
}

TEST_F(SessionTest, RecordingsLongerThanAMinuteAreRefusedWithASentence) {
  // A minute of silence is cheap to hear; past it the service refuses before recognising a word,
  // whether it reads the WAV itself or has FFmpeg decode a browser's recording.
  std::string token = sign_in_demo();
  json session = create(token)["session"];
  // One second over the limit, and also the most that ffmpeg_decode_16k returns. Decoding stops at
  // 61 seconds, so a longer recording still comes out above 60 and is recognised as too long.
  const std::string over = silent_wav(61);
  const std::string over_webm = converted(over, "webm");
  ASSERT_FALSE(over_webm.empty()) << "ffmpeg is needed to make the test WebM";
  // The audio is held by reference, so the clips of nearly 2 MB are not copied for each case. They
  // must be named variables that outlive the table; a temporary would leave a dangling reference.
  struct Case {
    std::string path;
    const std::string& audio;
    const char* name;
    int status;
  };
  const std::string minute = silent_wav(60);
  // The limit is inclusive: exactly 60 seconds passes and 61 does not. The refusals cover the WAV
  // reader, the FFmpeg route and the sound test, which shares the limit.
  const std::vector<Case> cases = {
      {path(session, "/transcribe"), over, "long.wav", 422},
      {path(session, "/transcribe"), over_webm, "long.webm", 422},
      {"/api/v1/velmo/console/sound-test", over, "long.wav", 422},
      {path(session, "/transcribe"), minute, "minute.wav", 200},
  };
  for (const auto& c : cases) {
    auto res = post_form(c.path, token, "audio", c.audio, c.name, "");
    ASSERT_TRUE(res) << c.path << " " << c.name;
    EXPECT_EQ(res->status, c.status) << c.path << " " << c.name << ": " << res->body;
    if (c.status == 422) {
      // The whole sentence is compared, so each way of reading a recording must refuse with the
      // same words.
      EXPECT_EQ(body_of(res)["detail"],
                "The recording is longer than 60 seconds, the most Velmo transcribes at once. Send it in "
                "shorter pieces.")
          << c.path << " " << c.name;
    }
  }
}

}  // namespace
}  // namespace velmo::assistant::testing
