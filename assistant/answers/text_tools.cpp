/*
 * Turns free text into words, ranking terms and sentences, and scores passages against a query by
 * the terms they share. words_of() splits and lower-cases; terms_of() drops stop words from its
 * result and stems the rest, and the Bm25 constructor runs terms_of() on each passage. scores()
 * takes its query terms as given, so a caller has to pass them through terms_of() for them to meet
 * the stored ones. Apart from two constant tables built on first use, the functions share no
 * state.
 */
#include "assistant/answers/text_tools.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <set>

namespace velmo::assistant {
namespace {

// Looked up before stemming, so the list holds full forms such as "does" and "being". An entry
// must have the shape words_of() delivers: lower case, with no closing apostrophe or "'s".
const std::set<std::string, std::less<>>& stop_words() {
  static const std::set<std::string, std::less<>> words = {
      "a",       "about",  "an",      "and",    "any",    "are",   "as",      "at",    "be",       "been",
      "but",     "by",     "can",     "could",  "did",    "do",    "does",    "for",   "from",     "give",
      "had",     "has",    "have",    "how",    "i",      "if",    "in",      "into",  "is",       "it",
      "its",     "me",     "my",      "of",     "on",     "or",    "our",     "so",    "some",     "tell",
      "than",    "that",   "the",     "their",  "them",   "then",  "there",   "these", "they",     "this",
      "to",      "us",     "was",     "we",     "were",   "what",  "when",    "where", "which",    "while",
      "who",     "why",    "will",    "with",   "would",  "you",   "your",    "yours", "yourself", "describe",
      "explain", "walk",   "through", "time",   "please", "share", "example", "talk",  "okay",     "ok",
      "well",    "like",   "just",    "really", "also",   "very",  "one",     "more",  "most",     "all",
      "each",    "other",  "such",    "only",   "own",    "under", "over",    "after", "before",   "during",
      "without", "within", "up",      "out",    "off",    "again", "here",    "both",  "because",  "until",
      "ever",    "am",     "being",   "should", "shall",  "might", "must",    "not",   "no",       "yes"};
  return words;
}

bool word_char(char c) {
  // std::isalnum needs an unsigned char value; a negative char would be undefined behaviour.
  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '#' || c == '\'';
}

std::string stem(std::string w) {
  static const std::map<std::string, std::string, std::less<>> irregular = {
      {"led", "lead"},      {"built", "build"},   {"ran", "run"},      {"wrote", "write"},
      {"taught", "teach"},  {"made", "make"},     {"grew", "grow"},    {"drove", "drive"},
      {"won", "win"},       {"began", "begin"},   {"chose", "choose"}, {"spoke", "speak"},
      {"people", "person"}, {"children", "child"}};
  if (auto it = irregular.find(w); it != irregular.end()) return it->second;
  auto ends = [&](std::string_view s) {
    return w.size() > s.size() && w.compare(w.size() - s.size(), s.size(), s) == 0;
  };
  if (w.size() > 4 && ends("ies")) {
    w.resize(w.size() - 3);
    w += 'y';
    return w;
  }
  bool verb_ending = false;
  // The length limits keep short words whole: "bring" (5 letters) keeps its "ing" and "need" (4)
  // its "ed". "class" and "status" keep their last "s".
  if (w.size() > 5 && ends("ing"))
    w.resize(w.size() - 3), verb_ending = true;
  else if (w.size() > 4 && ends("ed"))
    w.resize(w.size() - 2), verb_ending = true;
  else if (w.size() > 3 && ends("s") && !ends("ss") && !ends("us"))
    w.resize(w.size() - 1);
  // A stem of three letters keeps its double: "adding" gives "add", not "ad".
  if (verb_ending && w.size() > 3 && w[w.size() - 1] == w[w.size() - 2] &&
      !std::isdigit(static_cast<unsigned char>(w.back()))) {
    w.pop_back();  // "planning" → "plann" → "plan"
  }
  return w;
}

}  // namespace

std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : text) {
    if (word_char(c)) {
      cur += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (!cur.empty()) {
      out.push_back(std::move(cur));
      cur.clear();
    }
  }
  if (!cur.empty()) out.push_back(std::move(cur));
  // The closing quote goes first, so that "candidate's'" still loses its "'s". A word of
  // apostrophes alone becomes empty and stays in the list, which is why terms_of() tests for empty
  // words.
  for (auto& w : out) {
    while (!w.empty() && w.back() == '\'') w.pop_back();
    if (w.size() > 2 && w.compare(w.size() - 2, 2, "'s") == 0) w.resize(w.size() - 2);
  }
  return out;
}

std::vector<std::string> terms_of(std::string_view text) {
  std::vector<std::string> out;
  for (auto& w : words_of(text)) {
    if (w.empty() || stop_words().count(w)) continue;
    out.push_back(stem(std::move(w)));
  }
  return out;
}

std::vector<std::string> sentences_of(std::string_view text) {
  std::vector<std::string> out;
  // Cleans one candidate and keeps it only if three words remain. Marks are taken off in a loop,
  // so "> - Led a team" loses both.
  auto flush = [&](std::string s) {
    s = trim(s);
    // Bullet marks: "-", "*", "•" (UTF-8), "1." / "2)".
    for (;;) {
      if (!s.empty() && (s[0] == '-' || s[0] == '*' || s[0] == '#' || s[0] == '>'))
        s = trim(s.substr(1));
      else if (s.rfind("\xE2\x80\xA2", 0) == 0)
        s = trim(s.substr(3));
      else
        break;
    }
    std::size_t digits = 0;
    while (digits < s.size() && std::isdigit(static_cast<unsigned char>(s[digits]))) ++digits;
    // One or two digits count as list numbering: "2. Led a team" loses its "2.", while "2019. Led
    // a team" keeps the year.
    if (digits > 0 && digits < 3 && digits < s.size() && (s[digits] == '.' || s[digits] == ')') &&
        digits + 1 < s.size() && s[digits + 1] == ' ') {
      s = trim(s.substr(digits + 1));
    }
    if (words_of(s).size() >= 3) out.push_back(std::move(s));
  };
  std::string cur;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n' || c == '\r') {
      flush(std::move(cur));
      cur.clear();
      continue;
    }
    cur += c;
    const bool ends = c == '.' || c == '!' || c == '?' || c == ';';
    const bool next_is_space = i + 1 >= text.size() || std::isspace(static_cast<unsigned char>(text[i + 1]));
    // "e.g. " and "3.5 years" do not end a sentence: the next word must begin with a capital.
    if (ends && next_is_space) {
      std::size_t j = i + 1;
      while (j < text.size() && text[j] == ' ') ++j;
      // The end of the text, a digit, a line break or a non-ASCII byte also lets the sentence end;
      // only a lower-case letter holds it open.
      const bool capital_next = j >= text.size() || std::isupper(static_cast<unsigned char>(text[j])) ||
                                !std::isalpha(static_cast<unsigned char>(text[j]));
      if (capital_next) {
        flush(std::move(cur));
        cur.clear();
      }
    }
  }
  // The last sentence may lack an end mark; an empty rest is dropped by the word count.
  flush(std::move(cur));
  return out;
}

Bm25::Bm25(const std::vector<std::string>& passages) {
  double total = 0;
  for (const auto& p : passages) {
    // Repeated terms are kept, because scores() counts them.
    terms_.push_back(terms_of(p));
    total += terms_.back().size();
  }
  average_length_ = passages.empty() ? 0 : total / passages.size();
}

std::vector<double> Bm25::scores(const std::vector<std::string>& query_terms,
                                 const std::vector<double>& weights) const {
  constexpr double k1 = 1.2, b = 0.75;
  const double n = static_cast<double>(terms_.size());
  std::map<std::string, double> query;  // a term asked twice counts once, at its highest weight
  for (std::size_t i = 0; i < query_terms.size(); ++i) {
    const double w = i < weights.size() ? weights[i] : 1.0;
    auto [it, added] = query.emplace(query_terms[i], w);
    if (!added) it->second = std::max(it->second, w);
  }
  std::map<std::string, int> document_frequency;
  for (const auto& terms : terms_) {
    // As a set, a passage counts once for a term however often it repeats it.
    std::set<std::string> seen(terms.begin(), terms.end());
    for (const auto& [q, w] : query)
      if (seen.count(q)) ++document_frequency[q];
  }
  std::vector<double> out(terms_.size(), 0.0);
  for (std::size_t d = 0; d < terms_.size(); ++d) {
    const double length = static_cast<double>(terms_[d].size());
    for (const auto& [q, weight] : query) {
      const auto df = document_frequency.find(q);
      if (df == document_frequency.end()) continue;
      double tf = 0;
      for (const auto& t : terms_[d]) tf += t == q;
      if (tf == 0) continue;
      // The added 1 keeps this above zero even for a term in every passage: of 3 passages, a term
      // in 1 gives log(2.67) = 0.98, a term in all 3 gives log(1.14) = 0.13.
      const double idf = std::log(1 + (n - df->second + 0.5) / (df->second + 0.5));
      // Long passages gain less from a match. With one occurrence, a passage of average length
      // gets the factor 2.2 / 2.2 = 1, one twice as long 2.2 / 3.1 = 0.71.
      out[d] += weight * idf * tf * (k1 + 1) /
                (tf + k1 * (1 - b + b * length / (average_length_ > 0 ? average_length_ : 1)));
    }
  }
  return out;
}

}  // namespace velmo::assistant
