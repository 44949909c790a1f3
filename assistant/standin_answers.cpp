// Stand-in for the answers library while it is not part of the build: every line ending in "?"
// is a question, and answers quote the start of the CV. Linked only when the real one is absent.
#include "assistant/answers/answerer.h"

namespace velmo::assistant {

bool is_question(std::string_view line) { return !line.empty() && line.back() == '?'; }

bool should_answer(std::string_view mode, bool line_is_question, bool auto_answer) {
  return mode == "now" || (line_is_question && auto_answer);
}

std::string compose_answer(const AnswerContext& context, std::string_view question) {
  return "About \"" + std::string(question) + "\": " +
         (context.cv_text.empty() ? std::string("I would answer from my experience.")
                                  : context.cv_text.substr(0, 200));
}

ScreenshotAnswer answer_from_screenshot(std::string_view, const AnswerContext&) {
  return {"", "The picture could not be read on this machine."};
}

std::string summarise(const std::vector<SummaryLine>& lines, const std::vector<SummaryAnswer>& answers) {
  return std::to_string(lines.size()) + " lines, " + std::to_string(answers.size()) + " answers.";
}

}  // namespace velmo::assistant
