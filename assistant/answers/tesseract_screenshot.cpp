// Screenshot questions: the picture's text read by the `tesseract` command, then answered
// like a spoken question.
#include <string>

#include "assistant/answers/answerer.h"
#include "assistant/answers/coding_answer.h"
#include "assistant/answers/text_tools.h"
#include "assistant/speech/temp_file.h"
#include "common/process.h"

namespace velmo::assistant {
namespace {

constexpr std::size_t kMaxQuestionChars = 600;

bool is_picture(std::string_view b) {
  return (b.size() > 8 && b.substr(0, 8) == "\x89PNG\r\n\x1A\n") ||
         (b.size() > 3 && b.substr(0, 3) == "\xFF\xD8\xFF");  // JPEG, should a browser send one
}

std::string read_text(std::string_view picture) {
  if (!is_picture(picture)) return {};
  TempFile file(picture);
  if (!file.ok()) return {};
  auto out = run_and_capture({"tesseract", file.path(), "stdout", "-l", "eng"});
  return out ? std::string(trim(out.value())) : std::string();
}

// The lines of the picture's text, trimmed, without blank ones.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (auto line = trim(std::string_view(text).substr(start, end - start)); !line.empty())
      lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

std::string clip(std::string s) {
  if (s.size() > kMaxQuestionChars) {
    s.resize(kMaxQuestionChars);
    while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80)
      s.pop_back();  // whole characters
    if (!s.empty()) s.pop_back();
    s += "...";
  }
  return s;
}

}  // namespace

ScreenshotAnswer answer_from_screenshot(std::string_view png, const AnswerContext& context) {
  ScreenshotAnswer out;
  out.text_read = read_text(png);
  if (out.text_read.empty()) {
    out.answer =
        "I could not read any text in this screenshot. Make sure the question is visible and large enough on "
        "screen, then take the screenshot again, or type the question.";
    return out;
  }
  const auto lines = lines_of(out.text_read);
  std::string all;
  for (const auto& l : lines) all += (all.empty() ? "" : " ") + l;

  // A coding task is answered as a whole; otherwise the first line that reads as a question is
  // the question, and the whole text when none does.
  std::string question = clip(all);
  if (!(context.coding && is_coding_question(all))) {
    for (const auto& l : lines) {
      if (is_question(l) && words_of(l).size() >= 3) {
        question = clip(l);
        break;
      }
    }
  }
  out.answer = "The screenshot asks: \u201C" + question + "\u201D\n\n" + compose_answer(context, question);
  return out;
}

}  // namespace velmo::assistant
