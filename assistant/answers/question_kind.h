#pragma once
// What kind of answer a question asks for: the writer tells a story for "Tell me about a
// time ...", names a real weakness for "What is your biggest weakness?", and so on.
#include <string_view>

namespace velmo::assistant {

enum class QuestionKind {
  introduction,  // "Tell me about yourself", "Walk me through your CV"
  behavioural,   // "Tell me about a time ...", "Describe a conflict ..."
  strengths,
  weaknesses,
  motivation,  // "Why this company?", "Why do you want this job?"
  goals,       // "Where do you see yourself in five years?"
  salary,
  availability,     // notice period, start date
  their_questions,  // "Do you have any questions for us?"
  technical,        // "What is ...", "How does ... work", "How would you design ..."
  coding,           // a task that asks for code
  other,
};

// `coding_session`: in a coding interview a coding task is answered with code.
QuestionKind kind_of(std::string_view question, bool coding_session);

}  // namespace velmo::assistant
