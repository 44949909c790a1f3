#pragma once
// The assistant's judgement on transcript lines: which are questions, and the suggested answer,
// written in the first person from the passages of the user's CV, the job description, the
// session's instructions and the user's documents that best match the question.
//
// Everything here is pure and thread-safe, except answer_from_screenshot(), which runs the
// `tesseract` command (several may run at once).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::assistant {

struct AnswerDocument {
  std::string name;  // file name, e.g. "star-stories.md"
  std::string text;  // text taken from the file
};

// Documents already read into what answers are written from. Reading is most of an answer's
// work, so a caller that answers often about the same documents reads them once.
struct ReadDocuments;
std::shared_ptr<const ReadDocuments> read_documents(const std::vector<AnswerDocument>& documents);

// A language model the user runs (llama.cpp's server, Ollama, ...), asked through its
// OpenAI-compatible chat endpoint with the facts the answer would be written from. Off when
// `url` is empty; a model that is slow, absent or answers oddly leaves Velmo's own answer.
struct LanguageModel {
  std::string url;  // "http://127.0.0.1:8080/v1" or the full ".../v1/chat/completions"
  std::string model = "local";
  int time_limit_ms = 4000;
};

// What a session knows about the interview.
struct AnswerContext {
  std::string cv_text;
  std::string job_description;
  std::string instructions;
  std::vector<AnswerDocument> documents;
  // The same documents read already; when set, `documents` is not looked at.
  std::shared_ptr<const ReadDocuments> read;
  std::string role;
  std::string company;
  bool coding = false;  // the session's mode is "coding"
  // The language a coding answer is written in when the question names none (e.g. "cpp");
  // empty means Python.
  std::string programming_language;
  LanguageModel language_model;
};

// A line is a question when it ends with "?" or, in English, opens like one ("what", "how",
// "can you", "tell me", "describe", "walk me through", ...). Blank lines never are.
bool is_question(std::string_view line);

// Whether a transcript line posted with `mode` ("auto", "now") gets an answer at once: "now"
// always; "auto" when the line is a question and the session's Auto-Answer is on.
bool should_answer(std::string_view mode, bool line_is_question, bool auto_answer);

// A short first-person answer (a few sentences) to `question`. In a coding session a coding
// question gets a fenced code block ("```python" ...) with a skeleton in the language the
// question names. Never empty.
std::string compose_answer(const AnswerContext& context, std::string_view question);

struct ScreenshotAnswer {
  std::string text_read;  // what OCR read from the picture; empty when nothing could be read
  std::string answer;     // never empty: says so when the picture could not be read
};

// Reads the text of a screenshot (PNG bytes) and answers the question it shows. With
// `left_out_own_windows` (the desktop app took Velmo's windows off the screen for the picture)
// the answer says so under the question it quotes.
ScreenshotAnswer answer_from_screenshot(std::string_view png, const AnswerContext& context,
                                        bool left_out_own_windows = false);

struct SummaryLine {
  std::string speaker;  // "interviewer" or "user"
  std::string text;
  bool is_question = false;
};

struct SummaryAnswer {
  std::string question;  // or "Screenshot"
  std::string answer;
};

// The written summary of a closed session: what was asked and what Velmo suggested.
std::string summarise(const std::vector<SummaryLine>& lines, const std::vector<SummaryAnswer>& answers);

}  // namespace velmo::assistant
