#pragma once
// How this candidate explains the subjects interviews ask about most: a rate limiter, an A/B
// test, a roadmap's priorities. General knowledge, never a claim about the user's past.
#include <string>
#include <string_view>

namespace velmo::assistant {

// One or two sentences in the first person, or empty when the question is about none of them.
std::string explanation_for(std::string_view question);

}  // namespace velmo::assistant
