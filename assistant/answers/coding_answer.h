#pragma once
// Answers to coding questions: an approach in a few sentences and a code skeleton.
#include <string>
#include <string_view>

namespace velmo::assistant {

// A question that asks for code or about code: "write a function ...", "reverse a linked list".
bool is_coding_question(std::string_view question);

// The language the question names, as the tag of a fenced code block ("python", "cpp", "java",
// "javascript", "typescript", "go", "rust", "csharp", "kotlin", "swift", "ruby", "php", "sql",
// "bash", "c", "scala"); `fallback` (same tags or common names) when it names none; "python"
// when that is empty or unknown too.
std::string language_of(std::string_view question, std::string_view fallback);

// The approach and a fenced skeleton in the chosen language, named after the task.
std::string coding_answer(std::string_view question, std::string_view language);

}  // namespace velmo::assistant
