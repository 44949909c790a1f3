#include "assistant/answers/phrasing.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "assistant/answers/text_tools.h"

namespace velmo::assistant {
namespace {

bool ends_sentence(std::string_view s) {
  return !s.empty() && (s.back() == '.' || s.back() == '!' || s.back() == '?');
}

const std::set<std::string, std::less<>> kOpeningVerbs = {
    "led",         "lead",      "built",       "build",       "ran",        "run",       "managed",
    "manage",      "designed",  "design",      "delivered",   "deliver",    "created",   "developed",
    "develop",     "owned",     "launched",    "drove",       "grew",       "reduced",   "cut",
    "improved",    "increased", "introduced",  "migrated",    "mentored",   "coached",   "wrote",
    "shipped",     "founded",   "established", "implemented", "negotiated", "planned",   "organised",
    "organized",   "oversaw",   "scaled",      "saved",       "won",        "taught",    "trained",
    "worked",      "joined",    "automated",   "architected", "rebuilt",    "headed",    "spearheaded",
    "coordinated", "supported", "analysed",    "analyzed",    "maintained", "set",       "turned",
    "ran",         "defined",   "prioritised", "prioritized", "partnered",  "hired",     "moved",
    "replaced",    "raised",    "interviewed", "tested",      "wrote",      "presented", "resolved"};

const std::set<std::string, std::less<>> kRoleNouns = {
    "manager",    "engineer",   "developer", "designer",  "analyst",      "consultant",
    "leader",     "specialist", "architect", "scientist", "professional", "administrator",
    "researcher", "officer",    "director",  "owner",     "lead",         "accountant",
    "teacher",    "nurse",      "marketer",  "writer",    "editor",       "programmer"};

}  // namespace

std::string lower_first(std::string s) {
  // Keep "I", acronyms ("AWS") and names with a second capital ("McKinsey") as they are.
  if (s.size() > 1 && std::isupper(static_cast<unsigned char>(s[0])) &&
      std::islower(static_cast<unsigned char>(s[1])) && s.rfind("I ", 0) != 0) {
    // Only the first word is examined, so capitals further on do not matter: "The AWS team"
    // becomes "the AWS team", while the K in "McKinsey" keeps its M.
    bool inner_capital = false;
    for (std::size_t i = 1; i < s.size() && s[i] != ' '; ++i)
      inner_capital |= std::isupper(static_cast<unsigned char>(s[i])) != 0;
    if (!inner_capital) s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
  }
  return s;
}

// The rewrites are tried in order and the first that fits wins: an opening verb, then a
// third-person pronoun, then a role noun. A sentence that fits none comes back with only its
// spaces trimmed and its end mark added.
std::string first_person(std::string_view sentence) {
  std::string s = trimmed(sentence);
  if (s.empty()) return s;
  if (!ends_sentence(s)) s += '.';
  const auto words = words_of(s);
  if (words.empty()) return s;
  const bool capital = std::isupper(static_cast<unsigned char>(s[0])) != 0;
  if (kOpeningVerbs.count(words[0]) || (capital && words[0].size() > 4 && words[0].ends_with("ed"))) {
    return "I " + lower_first(s);
  }
  for (std::string_view third : {"He ", "She ", "They "}) {
    if (s.rfind(third, 0) == 0) return "I " + s.substr(third.size());
  }
  // "Program manager with 9 years of experience ..." → "I am a program manager with ...".
  for (std::size_t i = 0; i < std::min<std::size_t>(4, words.size()); ++i) {
    // The linking word must follow the noun directly, which tells a description of a person from a
    // sentence that merely mentions a role. In "Program manager with 9 years", "manager" is word 1
    // and "with" word 2, so it matches.
    if (kRoleNouns.count(words[i]) && i + 1 < words.size() &&
        (words[i + 1] == "with" || words[i + 1] == "who" || words[i + 1] == "and" || words[i + 1] == "at" ||
         words[i + 1] == "in" || words[i + 1] == "for")) {
      return "I am " + with_article(lower_first(s));
    }
  }
  return s;
}

std::string lower_title(std::string_view title) {
  std::string out;
  std::string word;
  // Each word goes through lower_first on its own, so "VP of Engineering" becomes "VP of
  // engineering". An empty word adds nothing, so repeated spaces are kept as they were.
  auto flush = [&] {
    out += lower_first(word);
    word.clear();
  };
  for (char c : title) {
    if (c == ' ') {
      flush();
      out += c;
    } else {
      word += c;
    }
  }
  flush();
  return out;
}

std::string with_article(std::string_view words) {
  std::string w = trimmed(words);
  if (w.empty()) return w;
  const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(w[0])));
  // Letters said as letters: "an MSc", "an SQL test", "a BSc".
  const bool spelled = w.size() > 1 && std::isupper(static_cast<unsigned char>(w[0])) &&
                       std::isupper(static_cast<unsigned char>(w[1]));
  // The letter u is left out of the vowels, so "UX designer" and "user researcher" both get "a".
  const bool vowel = std::string_view("aeio").find(c) != std::string_view::npos ||
                     (spelled && std::string_view("fhlmnrsx").find(c) != std::string_view::npos);
  return (vowel ? "an " : "a ") + w;
}

std::string join_list(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += i + 1 == items.size() ? " and " : ", ";
    out += items[i];
  }
  return out;
}

std::size_t word_count(std::string_view text) {
  std::size_t n = 0;
  bool in_word = false;
  for (char c : text) {
    const bool space = std::isspace(static_cast<unsigned char>(c)) != 0;
    // Counts the places where a word starts, so runs of spaces and spaces at either end add
    // nothing.
    if (!space && !in_word) ++n;
    in_word = !space;
  }
  return n;
}

// Duplicates are found by exact match after trimming. The first copy keeps its place and its
// essential flag, whatever the later one asks for.
void AnswerText::add(std::string sentence, bool essential) {
  sentence = trimmed(sentence);
  if (sentence.empty()) return;
  for (const auto& s : sentences_)
    if (s.text == sentence) return;  // a fact told twice is said once
  sentences_.push_back({std::move(sentence), essential});
}

std::size_t AnswerText::words() const {
  std::size_t n = 0;
  for (const auto& s : sentences_) n += word_count(s.text);
  return n;
}

std::string AnswerText::finish(std::size_t min_words, std::size_t max_words,
                               const std::vector<std::string>& padding) {
  // Going backwards keeps the lower indexes valid after an erase, and the length is measured again
  // at each step. With 20 essential words, then 15, then 10, and a limit of 40, only the last
  // sentence goes, leaving 35. Essential sentences stay even if the answer remains over the limit.
  for (std::size_t i = sentences_.size(); i-- > 0 && words() > max_words;) {
    if (!sentences_[i].essential) sentences_.erase(sentences_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  for (const auto& p : padding) {
    if (words() >= min_words) break;
    // A padding sentence that would pass the limit is skipped and the next one tried. At 20 words
    // with a range of 30 to 40, one of 25 is passed over and one of 12 brings the answer to 32.
    if (words() + word_count(p) <= max_words) add(p);
  }
  std::string out;
  for (const auto& s : sentences_) out += (out.empty() ? "" : " ") + s.text;
  return out;
}

}  // namespace velmo::assistant
