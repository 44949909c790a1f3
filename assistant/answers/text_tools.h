#pragma once
// Words, sentences and ranking for the answer writer.
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"

namespace velmo::assistant {

// Lower-case words of letters, digits, '+' and '#' (so "c++" and "c#" survive), in order.
std::vector<std::string> words_of(std::string_view text);

// Ranking terms: words_of() without common English words, with plural and -ing/-ed endings
// taken off so that "projects" meets "project" and "leading" meets "lead".
std::vector<std::string> terms_of(std::string_view text);

// trim() as an owned string, for text that is built on.
inline std::string trimmed(std::string_view s) { return std::string(trim(s)); }

// Sentences and bullet points of a text, trimmed, bullet marks removed, at least three words.
std::vector<std::string> sentences_of(std::string_view text);

// Okapi BM25 over a fixed set of short passages.
class Bm25 {
 public:
  explicit Bm25(const std::vector<std::string>& passages);
  // One score per passage, in the order given; 0 for a passage sharing no term with the query.
  // A term's weight (1 when not given) scales its share of the score.
  std::vector<double> scores(const std::vector<std::string>& query_terms,
                             const std::vector<double>& weights = {}) const;

 private:
  std::vector<std::vector<std::string>> terms_;
  double average_length_ = 0;
};

}  // namespace velmo::assistant
