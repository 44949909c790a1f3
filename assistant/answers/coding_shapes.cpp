// Each shape's solution is complete and runs as it is, with a small example in its main.
// JavaScript and TypeScript share one text: the parts between « and » are TypeScript's types.
#include "assistant/answers/coding_shapes.h"

#include <array>

#include "assistant/answers/text_tools.h"

namespace velmo::assistant {
namespace {

// Each name is a key shared with coding_shape_of() and the solution tables, so renaming one means
// changing it in all of them. Row order does not affect matching. The array lasts for the whole
// program, so pointers to its rows stay valid.
constexpr std::array<CodingShape, 15> kShapes = {{
    {"reverse_linked_list",
     "I would walk the list once and turn each node's pointer to the node before it, keeping the previous "
     "node and the next one in hand. That is O(n) time and O(1) extra space."},
    {"reverse_string",
     "I would reverse the characters in place with two indexes moving towards the middle, or with the "
     "language's own reverse. That is O(n) time."},
    {"palindrome",
     "I would keep only the letters and digits in lower case, then compare from both ends towards the "
     "middle. "
     "That is O(n) time and stops at the first mismatch."},
    {"fibonacci",
     "I would build the sequence bottom up with two running values instead of recursion, so it is O(n) time "
     "and "
     "O(1) space, and refuse a negative input."},
    {"two_sum",
     "I would keep a hash map from each value to its index and, for every number, look up the value that "
     "would complete the target. That is one pass: O(n) time and O(n) space."},
    {"binary_search",
     "I would keep a low and a high index on the sorted input and halve the range each step, comparing with "
     "the "
     "middle element. That is O(log n) time and O(1) space."},
    {"merge_sorted",
     "I would walk both sorted inputs with one index each and always take the smaller head, then append what "
     "is "
     "left. That is O(n + m) time."},
    {"duplicates",
     "I would keep a set of values already seen and report a value the first time it comes back. That is one "
     "pass: O(n) time and O(n) space."},
    {"anagram",
     "I would compare the two words' letters after normalising case and sorting them; counting letters in a "
     "map "
     "would make it O(n)."},
    {"fizzbuzz",
     "I would loop from 1 to n and build the word from the two divisibility checks, so 15 gets both words "
     "without a third branch."},
    {"balanced_brackets",
     "I would push every opening bracket on a stack and, for every closing one, check that it matches the "
     "top. "
     "The text is balanced when the stack ends empty. That is O(n) time."},
    {"max_subarray",
     "I would use Kadane's algorithm: keep the best sum ending at the current element and the best seen so "
     "far. "
     "That is one pass: O(n) time and O(1) space."},
    {"lru_cache",
     "I would pair a hash map with a doubly linked list in use order, so both get and put are O(1) and the "
     "least recently used entry is at the back when the cache is full."},
    {"second_highest",
     "I would take the highest value below the maximum, which also gives NULL when there is no second "
     "value."},
    {"top_customers",
     "I would join customers to their orders, sum per customer, sort by that total and keep the first ten."},
}};

bool has_word(const std::vector<std::string>& w, std::string_view word) {
  for (const auto& x : w)
    if (x == word) return true;
  return false;
}

// rfind() with position 0 can match only at the start of the word, so "merg" covers merge, merges
// and merging.
bool has_prefix(const std::vector<std::string>& w, std::string_view prefix) {
  for (const auto& x : w)
    if (x.rfind(prefix, 0) == 0) return true;
  return false;
}

}  // namespace

// The tests run from top to bottom and the first that holds wins, so where a new rule is placed
// matters as much as its words. The order of words in the question is ignored.
const CodingShape* coding_shape_of(std::string_view question) {
  const auto w = words_of(question);
  // Turns a name into its row. A name missing from kShapes gives nullptr, which callers read as no
  // shape at all.
  auto shape = [](std::string_view name) -> const CodingShape* {
    for (const auto& s : kShapes)
      if (s.name == name) return &s;
    return nullptr;
  };
  if (has_word(w, "lru")) return shape("lru_cache");
  if (has_prefix(w, "palindrom")) return shape("palindrome");
  if (has_word(w, "fibonacci")) return shape("fibonacci");
  if (has_prefix(w, "fizz")) return shape("fizzbuzz");
  if (has_prefix(w, "anagram")) return shape("anagram");
  // The longer form also asks for "contiguous", because "maximum" and "sum" together fit many
  // other tasks.
  if (has_word(w, "subarray") ||
      (has_word(w, "maximum") && has_word(w, "sum") && has_prefix(w, "contiguous")))
    return shape("max_subarray");
  if (has_prefix(w, "parenthes") || has_word(w, "brackets") || has_word(w, "balanced"))
    return shape("balanced_brackets");
  if (has_word(w, "binary") && has_word(w, "search")) return shape("binary_search");
  // Tested before the string rule, so "reverse a linked list of text values" is taken as a list
  // task.
  if (has_prefix(w, "revers") && has_word(w, "linked")) return shape("reverse_linked_list");
  if (has_prefix(w, "revers") && (has_word(w, "string") || has_word(w, "word") || has_word(w, "text")))
    return shape("reverse_string");
  // Comes before the duplicates rule, so "merge two sorted lists and remove duplicates" is
  // answered as a merge.
  if (has_prefix(w, "merg") && has_word(w, "sorted")) return shape("merge_sorted");
  if ((has_word(w, "two") && has_word(w, "sum")) || has_word(w, "twosum") ||
      ((has_word(w, "pair") || has_word(w, "two")) && (has_word(w, "target") || has_word(w, "add"))))
    return shape("two_sum");
  // The stored solution is a query over salaries, so "second largest element" alone does not
  // match.
  if (has_word(w, "second") && (has_word(w, "highest") || has_word(w, "largest")) && has_word(w, "salary"))
    return shape("second_highest");
  if (has_word(w, "top") && has_prefix(w, "customer")) return shape("top_customers");
  if (has_prefix(w, "duplicat")) return shape("duplicates");
  return nullptr;
}

// Fetches the stored text, removes its first newline and, for the shared script text, resolves the
// type marks. An empty return makes coding_answer() use its skeleton.
std::string coding_shape_code(const CodingShape& shape, std::string_view language) {
  const bool script = language == "javascript" || language == "typescript";
  const std::string_view text = coding_solution(shape.name, script ? "script" : language);
  // This must come before text.front(), which is undefined on an empty view.
  if (text.empty()) return {};
  std::string code(text.substr(text.front() == '\n' ? 1 : 0));
  if (language != "javascript" && language != "typescript") return code;
  // « and » (UTF-8 C2 AB, C2 BB) mark TypeScript's types: kept without the marks for
  // TypeScript, dropped for JavaScript, and so is a line left empty by them.
  const bool typed = language == "typescript";
  std::string out;
  bool in_type = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    // At the last byte compare() sees a single character, which cannot equal a two-byte mark, so
    // code[i + 1] exists whenever this holds.
    if (code.compare(i, 2, "\xC2\xAB") == 0 || code.compare(i, 2, "\xC2\xBB") == 0) {
      // One flag holds the state, so marks cannot be nested. "value«: number»" becomes "value:
      // number" for TypeScript and "value" for JavaScript.
      in_type = code[i + 1] == '\xAB';
      ++i;
      continue;
    }
    if (!in_type || typed) out += code[i];
  }
  std::string lines;
  std::size_t start = 0;
  while (start < out.size()) {
    auto end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(start, end - start);
    // A line that was all type, such as a field declaration, leaves only its indent behind and is
    // dropped. Lines that are truly empty separate functions and are kept.
    const bool blank_by_types = !line.empty() && trimmed(line).empty();
    // Every kept line gets a newline, even a last one that had none, so the closing fence starts
    // on its own line.
    if (!blank_by_types) lines += line + "\n";
    start = end + 1;
  }
  return lines;
}

}  // namespace velmo::assistant
