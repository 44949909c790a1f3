#pragma once
// The words an interview is likely to hold that a speech model may not know: the role, the
// company and the technical terms of the CV ("PostgreSQL", "Kubernetes", "C++", "AWS"), as one
// short line the model is primed with.
#include <string>
#include <string_view>

namespace velmo::assistant {

// At most `most_terms` distinct terms, in the order the CV names them.
std::string speech_prompt(std::string_view role, std::string_view company, std::string_view cv,
                          std::size_t most_terms = 24);

// The text with words that sound like one of the prompt's terms written as that term: "slow
// poster SQL query" with "PostgreSQL" in the prompt becomes "slow PostgreSQL query". Up to three
// words are joined; their letters may differ from the term's in one of every five (and the first
// letter must match), so only near misses are mended.
std::string spell_terms(std::string_view text, std::string_view prompt);

}  // namespace velmo::assistant
