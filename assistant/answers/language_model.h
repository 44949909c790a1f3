#pragma once
// Asking a language model the user runs for an answer: the request Velmo sends and the reply it
// accepts. Only the facts chosen for the question, the question, the role, the company and the
// user's instructions are sent; never the whole CV, the job description or contact details.
#include <string>
#include <vector>

#include "assistant/answers/answerer.h"

namespace velmo::assistant {

struct ModelPrompt {
  std::string question;
  std::string role, company, instructions;
  std::vector<std::string> facts;  // first-person sentences from the user's own material
  std::string draft;               // Velmo's own answer, for the model to improve on
};

// The chat request's JSON body.
std::string chat_request_body(const LanguageModel& model, const ModelPrompt& prompt);

// The model's answer, or empty when it did not answer within the time limit, failed, or
// answered with something a candidate cannot say (code, contact details, far too long).
std::string ask_language_model(const LanguageModel& model, const ModelPrompt& prompt);

}  // namespace velmo::assistant
