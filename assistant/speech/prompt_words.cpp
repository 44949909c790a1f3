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
  if (w.find('+') != std::string_view::npos || w.find('#') != std::string_view::npos) return upper > 0;
  if (inner_capital && lower > 0) return true;              // PostgreSQL, JavaScript, gRPC
  if (lower == 0 && upper >= 2 && upper <= 6) return true;  // AWS, SQL, REST
  if (digits > 0 && upper > 0) return true;                 // EC2, S3
  if (w.find('.') != std::string_view::npos && w.back() != '.') return lower > 0;  // Node.js
  return false;
}

}  // namespace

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
  std::vector<std::string> terms;
  std::set<std::string> seen;
  for (std::size_t i = 0; i < cv.size() && terms.size() < most_terms;) {
    if (!word_char(cv[i])) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < cv.size() && word_char(cv[j])) ++j;
    std::string_view w = cv.substr(i, j - i);
    while (!w.empty() && (w.back() == '.' || w.back() == '-' || w.back() == '/')) w.remove_suffix(1);
    i = j;
    if (technical(w) && seen.insert(std::string(w)).second) terms.emplace_back(w);
  }
  if (!terms.empty()) {
    if (!line.empty()) line += ' ';
    for (std::size_t i = 0; i < terms.size(); ++i) line += (i ? ", " : "") + terms[i];
    line += '.';
  }
  return line;
}

}  // namespace velmo::assistant
