// The summary written when a session is closed.
#include <map>

#include "assistant/answers/answerer.h"
#include "assistant/answers/text_tools.h"

namespace velmo::assistant {
namespace {

// Measured in bytes, not characters, so text with accents is cut after fewer letters. The "(with
// code)" note comes on top.
constexpr std::size_t kGistChars = 220;

// The first sentence of an answer, or the text before its first code block, kept short.
std::string gist(const std::string& answer) {
  // With no code block, find gives npos and substr takes the whole answer.
  std::string text = answer.substr(0, answer.find("```"));
  const auto sentences = sentences_of(text);
  std::string g = sentences.empty() ? std::string(trim(text)) : sentences.front();
  if (g.size() > kGistChars) {
    // Cuts without leaving part of a UTF-8 character: the loop removes trailing continuation
    // bytes, and the pop after it removes the byte that led them, or one plain letter. A plain
    // 300-byte sentence goes to 217, then 216, and ends at 219 with the dots.
    g.resize(kGistChars - 3);
    while (!g.empty() && (static_cast<unsigned char>(g.back()) & 0xC0) == 0x80) g.pop_back();
    if (!g.empty()) g.pop_back();
    g += "...";
  }
  if (answer.find("```") != std::string::npos) g += " (with code)";
  return g;
}

std::string count(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// Pairs questions with answers by their trimmed text, in the order they were given. The map holds
// pointers into `answers`, so that vector must not change while this runs.
std::string summarise(const std::vector<SummaryLine>& lines, const std::vector<SummaryAnswer>& answers) {
  // Any speaker other than "user" is counted as the interviewer.
  std::size_t from_interviewer = 0, from_user = 0;
  std::vector<std::string> questions;
  for (const auto& l : lines) {
    (l.speaker == "user" ? from_user : from_interviewer) += 1;
    if (l.is_question && !trim(l.text).empty()) questions.emplace_back(trim(l.text));
  }
  std::map<std::string, std::vector<const SummaryAnswer*>> by_question;
  std::vector<const SummaryAnswer*> others;  // screenshots, and answers to lines no longer listed
  for (const auto& a : answers) by_question[std::string(trim(a.question))].push_back(&a);

  if (lines.empty() && answers.empty()) return "Nothing was said or asked in this session.";

  std::string out = "The conversation had " + count(lines.size(), "line", "lines") + " (" +
                    std::to_string(from_interviewer) + " from the interviewer, " + std::to_string(from_user) +
                    " from you); " + count(questions.size(), "question was", "questions were") +
                    " asked and " + count(answers.size(), "answer was", "answers were") + " suggested.";
  if (!questions.empty()) {
    out += "\n\nAsked and answered:";
    int n = 0;
    for (const auto& q : questions) {
      out.append("\n").append(std::to_string(++n)).append(". \u201C").append(q).append("\u201D");
      auto it = by_question.find(q);
      if (it != by_question.end() && !it->second.empty()) {
        out.append(": ").append(gist(it->second.front()->answer));
        // A used answer is taken out, so a question asked twice gets the first answer and then the
        // second, and what remains goes under "Other answers".
        it->second.erase(it->second.begin());
      } else {
        out += ": not answered.";
      }
    }
  }
  // The map is ordered by question text, so the leftovers are listed alphabetically by question
  // and not by when they were given.
  for (const auto& [q, left] : by_question)
    for (const auto* a : left) others.push_back(a);
  if (!others.empty()) {
    out += "\n\nOther answers:";
    for (const auto* a : others) {
      out.append("\n- ");
      if (a->question == "Screenshot")
        out.append("From a screenshot");
      else
        out.append("\u201C").append(trim(a->question)).append("\u201D");
      out.append(": ").append(gist(a->answer));
    }
  }
  return out;
}

}  // namespace velmo::assistant
