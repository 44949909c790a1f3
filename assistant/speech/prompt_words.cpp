/*
 * Picks technical terms out of free text and uses them on both sides of speech recognition.
 * speech_prompt joins role, company and the terms of a CV into one line; spell_terms later takes
 * the terms back out of such a line and writes them over near misses in what was heard. Both rely
 * on technical_words, so the rules in technical decide what can be primed and what can be mended.
 */
#include "assistant/speech/prompt_words.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <vector>

namespace velmo::assistant {
namespace {

bool word_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '#' || c == '.' || c == '-' ||
         c == '/';
}

// "PostgreSQL", "JavaScript", "AWS", "C++", "C#", "EC2", "Node.js", "gRPC"; not "The", "I", "2021".
bool technical(std::string_view w) {
  if (w.size() < 2 || w.size() > 24) return false;
  int upper = 0, lower = 0, digits = 0, marks = 0;
  for (char c : w) {
    if (std::isupper(static_cast<unsigned char>(c)))
      ++upper;
    else if (std::islower(static_cast<unsigned char>(c)))
      ++lower;
    else if (std::isdigit(static_cast<unsigned char>(c)))
      ++digits;
    else
      ++marks;
  }
  if (upper + lower == 0) return false;  // a number or a date
  const bool inner_capital =
      std::any_of(w.begin() + 1, w.end(), [](char c) { return std::isupper(static_cast<unsigned char>(c)); });
  // Decided before the capital rules, so a word with these marks needs a capital whatever else it
  // holds: "C++" passes, "c++" does not.
  if (w.find('+') != std::string_view::npos || w.find('#') != std::string_view::npos) return upper > 0;
  if (inner_capital && lower > 0) return true;              // PostgreSQL, JavaScript, gRPC
  if (lower == 0 && upper >= 2 && upper <= 6) return true;  // AWS, SQL, REST
  if (digits > 0 && upper > 0) return true;                 // EC2, S3
  if (w.find('.') != std::string_view::npos && w.back() != '.') return lower > 0;  // Node.js
  return false;
}

// Stops once most terms are found, so earlier terms win a place. Duplicates are compared with
// case: "PostgreSQL" and "PostgreSql" would both be kept.
std::vector<std::string> technical_words(std::string_view text, std::size_t most) {
  std::vector<std::string> terms;
  std::set<std::string> seen;
  for (std::size_t i = 0; i < text.size() && terms.size() < most;) {
    if (!word_char(text[i])) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < text.size() && word_char(text[j])) ++j;
    // Marks that belong inside a term also end sentences, so they are cut from the tail only:
    // "Node.js." gives "Node.js". The scan still resumes at j, past the cut marks.
    std::string_view w = text.substr(i, j - i);
    while (!w.empty() && (w.back() == '.' || w.back() == '-' || w.back() == '/')) w.remove_suffix(1);
    i = j;
    if (technical(w) && seen.insert(std::string(w)).second) terms.emplace_back(w);
  }
  return terms;
}

// Lower-case letters and digits only: what is compared.
std::string key_of(std::string_view s) {
  std::string k;
  for (char c : s) {
    if (std::isalnum(static_cast<unsigned char>(c)))
      k += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return k;
}

std::size_t edit_distance(const std::string& a, const std::string& b) {
  // One row of the Levenshtein table is enough: before pass i, row[j] is the distance from the
  // first i - 1 letters of a to the first j of b.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::string spell_terms(std::string_view text, std::string_view prompt) {
  struct Term {
    std::string written, key;
  };
  std::vector<Term> terms;
  for (auto& t : technical_words(prompt, 64)) {
    auto key = key_of(t);
    // Five letters is also the least length for which size / 5 below allows one wrong letter.
    if (key.size() >= 5) terms.push_back({t, key});  // "REST" would turn every "rest" into it
  }
  if (terms.empty()) return std::string(text);
  // The words of the text: letters and digits, with what stands between them kept as it is.
  struct Span {
    std::size_t begin, end;
  };
  std::vector<Span> words;
  for (std::size_t i = 0; i < text.size();) {
    if (!std::isalnum(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < text.size() &&
           (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '+' || text[j] == '#'))
      ++j;
    words.push_back({i, j});
    i = j;
  }
  std::string out;
  std::size_t copied = 0;
  for (std::size_t w = 0; w < words.size();) {
    // The closest term over one to three words; on a tie, the fewer words.
    const Term* best = nullptr;
    std::size_t best_count = 0, best_distance = 0;
    for (std::size_t count = 1; count <= std::min<std::size_t>(3, words.size() - w); ++count) {
      // key_of drops the spaces and hyphens between the joined words: "poster SQL" becomes
      // "postersql", two edits from "postgresql".
      const auto joined = key_of(text.substr(words[w].begin, words[w + count - 1].end - words[w].begin));
      for (const auto& term : terms) {
        if (joined.empty() || joined[0] != term.key[0]) continue;
        const std::size_t distance = edit_distance(joined, term.key);
        // Whole-number division: ten letters allow two edits, nine allow one. An equal distance
        // does not replace the best, so fewer words win, then the earlier term.
        if (distance > term.key.size() / 5 || (best && distance >= best_distance)) continue;
        best = &term;
        best_count = count;
        best_distance = distance;
      }
    }
    if (!best) {
      ++w;
      continue;
    }
    // Words without a match are not copied one by one; they come along here with the untouched
    // text since the last replacement.
    out += text.substr(copied, words[w].begin - copied);
    out += best->written;
    // Both positions move past the last joined word, so the heard words and what stood between
    // them are dropped and not matched again.
    copied = words[w + best_count - 1].end;
    w += best_count;
  }
  out += text.substr(copied);
  return out;
}

std::string speech_prompt(std::string_view role, std::string_view company, std::string_view cv,
                          std::size_t most_terms) {
  std::string line;
  auto trimmed = [](std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
  };
  role = trimmed(role);
  company = trimmed(company);
  if (!role.empty()) line += std::string(role);
  if (!company.empty()) line += (line.empty() ? "" : " at ") + std::string(company);
  if (!line.empty()) line += '.';
  const auto terms = technical_words(cv, most_terms);
  if (!terms.empty()) {
    if (!line.empty()) line += ' ';
    for (std::size_t i = 0; i < terms.size(); ++i) line += (i ? ", " : "") + terms[i];
    // When spell_terms reads the line back, technical_words cuts this full stop from the last
    // term.
    line += '.';
  }
  return line;
}

}  // namespace velmo::assistant
