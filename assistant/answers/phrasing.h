#pragma once
// Turning CV wording into what a candidate says: first person, whole sentences, an answer of
// a length that can be said in under a minute.
#include <string>
#include <string_view>
#include <vector>

namespace velmo::assistant {

// "Led the migration ..." → "I led the migration ..."; "Program manager with 9 years ..." →
// "I am a program manager with 9 years ..."; other sentences as they are. Always ends with a mark.
std::string first_person(std::string_view sentence);

// "I led ..." stays; "The team ..." → "the team ..."; "AWS ..." and "McKinsey ..." stay.
std::string lower_first(std::string s);

// A job title inside a sentence: "Senior Backend Engineer" → "senior backend engineer"; "VP" and
// "DevOps" stay as they are.
std::string lower_title(std::string_view title);

// "a" or "an" and the words: "an engineer", "a product manager".
std::string with_article(std::string_view words);

// "Go", "Go and SQL", "Go, SQL and Kafka".
std::string join_list(const std::vector<std::string>& items);

std::size_t word_count(std::string_view text);

// Sentences added in order of importance, then cut or padded to a length that can be said.
class AnswerText {
 public:
  void add(std::string sentence, bool essential = false);
  // Drops optional sentences from the end while over `max_words`, then adds `padding` sentences
  // while under `min_words`.
  std::string finish(std::size_t min_words, std::size_t max_words, const std::vector<std::string>& padding);
  std::size_t words() const;

 private:
  struct Sentence {
    std::string text;
    bool essential;
  };
  std::vector<Sentence> sentences_;
};

}  // namespace velmo::assistant
