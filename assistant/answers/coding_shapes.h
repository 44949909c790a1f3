#pragma once
// Complete solutions to the task shapes interviews ask most, in the languages most asked for.
#include <string>
#include <string_view>

namespace velmo::assistant {

struct CodingShape {
  std::string_view name;      // "two_sum"
  std::string_view approach;  // the approach and its cost, in two or three sentences
};

// The shape the question asks for, or nullptr when it is none of them.
const CodingShape* coding_shape_of(std::string_view question);

// The solution of `shape` in `language` (a code block tag: "python", "cpp", ...), with a small
// example run; empty when this language has no solution for the shape.
std::string coding_shape_code(const CodingShape& shape, std::string_view language);

// The solution's text as stored: `language` is a code block tag, or "script" for JavaScript and
// TypeScript together (TypeScript's types between « and »). Empty when there is none.
std::string_view coding_solution(std::string_view shape, std::string_view language);

}  // namespace velmo::assistant
