// When a line is a question. Transcripts come from the recogniser without punctuation or
// capitals, so the rules look at the words: how the line opens, after any small talk.
#include <array>
#include <set>
#include <string>

#include "assistant/answers/answerer.h"
#include "assistant/answers/text_tools.h"

namespace velmo::assistant {
namespace {

using Words = std::vector<std::string>;

const std::set<std::string, std::less<>> kInterrogatives = {
    "what", "what's", "whats", "why", "how", "how's", "when", "where", "which", "who", "whom", "whose"};

// "Can you ...", "Have you ever ...", "Is there ...": an auxiliary verb followed by its subject.
const std::set<std::string, std::less<>> kAuxiliaries = {
    "can", "could", "would", "will",  "do",     "does",   "did",    "have",
    "has", "had",   "are",   "is",    "was",    "were",   "should", "shall",
    "may", "might", "won't", "don't", "didn't", "aren't", "isn't",  "haven't"};
const std::set<std::string, std::less<>> kSubjects = {
    "you", "your", "we", "i", "there", "it", "they", "this", "that", "he", "she", "anyone", "someone", "any"};

// Openings that ask for an answer without being grammatically a question.
const std::array<std::string_view, 22> kPrompts = {"tell me",          "tell us",
                                                   "describe",         "explain",
                                                   "walk me through",  "walk us through",
                                                   "talk me through",  "talk us through",
                                                   "talk about",       "give me",
                                                   "give us",          "share",
                                                   "elaborate",        "imagine",
                                                   "suppose",          "let's say",
                                                   "i'd like to hear", "i would like to hear",
                                                   "i'd like to know", "i would like to know",
                                                   "i'm curious",      "i was wondering"};

// Small talk that may come before the real opening: "So, okay, tell me ...".
const std::set<std::string, std::less<>> kLeadIns = {
    "so",   "okay",   "ok",   "well", "and",  "alright", "right", "now",  "um",      "uh",        "great",
    "good", "thanks", "cool", "next", "then", "yeah",    "yes",   "also", "perfect", "excellent", "nice"};

// "How nice", "What a great answer": exclamations, not questions.
const std::set<std::string, std::less<>> kExclaimed = {"nice",      "great",  "interesting", "cool",
                                                       "wonderful", "lovely", "amazing",     "funny",
                                                       "awesome",   "true",   "fantastic",   "exciting"};

bool opens_with(const Words& w, std::size_t at, std::string_view phrase) {
  const Words p = words_of(phrase);
  if (at + p.size() > w.size()) return false;
  for (std::size_t i = 0; i < p.size(); ++i)
    if (w[at + i] != p[i]) return false;
  return true;
}

}  // namespace

bool is_question(std::string_view line) {
  const std::string text(trim(line));
  if (text.empty()) return false;
  if (text.back() == '?') return words_of(text).size() >= 1;
  const Words w = words_of(text);
  std::size_t at = 0;
  while (at < w.size() && kLeadIns.count(w[at])) ++at;
  if (at + 1 >= w.size() && !(at < w.size() && (w[at] == "describe" || w[at] == "explain"))) {
    // One word left (or none): "Why", "Okay": too little to answer.
    return false;
  }
  const std::string& first = w[at];
  if (kInterrogatives.count(first)) {
    if ((first == "what" && (w[at + 1] == "a" || w[at + 1] == "an")) ||
        (first == "how" && kExclaimed.count(w[at + 1]))) {
      return false;
    }
    return true;
  }
  if (kAuxiliaries.count(first) && kSubjects.count(w[at + 1])) return true;
  for (auto prompt : kPrompts)
    if (opens_with(w, at, prompt)) return true;
  // A question tucked into the end of a remark: "..., but how did you measure it".
  for (std::size_t i = at + 1; i + 1 < w.size(); ++i) {
    if ((w[i] == "how" || w[i] == "why" || w[i] == "what") && kAuxiliaries.count(w[i + 1]) &&
        i + 2 < w.size() && kSubjects.count(w[i + 2])) {
      return true;
    }
    if (opens_with(w, i, "can you") || opens_with(w, i, "could you") || opens_with(w, i, "tell me about") ||
        opens_with(w, i, "walk me through")) {
      return true;
    }
  }
  return false;
}

bool should_answer(std::string_view mode, bool line_is_question, bool auto_answer) {
  if (mode == "now" || mode == "answer") return true;
  return mode == "auto" && line_is_question && auto_answer;
}

}  // namespace velmo::assistant
