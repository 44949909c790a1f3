/*
 * Decides whether a question is about code, settles on a language tag, and builds a Markdown reply
 * around a fenced program. Questions are split with words_of() and matched against constant
 * tables, so no state passes from one call to the next. language_of() yields a tag in the form
 * coding_answer() expects, which is compared exactly and also printed as the fence label. A
 * question that matches a known shape gets the stored solution; when there is no match, or no text
 * in that language, a skeleton is named from the question's own words.
 */
#include "assistant/answers/coding_answer.h"

#include <map>
#include <set>
#include <vector>

#include "assistant/answers/coding_shapes.h"
#include "assistant/answers/text_tools.h"

namespace velmo::assistant {
namespace {

// Matched as exact words by is_coding_question(), so each inflection needs its own entry: "sort",
// "sorted" and "sorting" are all here. One hit is enough to classify the question.
const std::set<std::string, std::less<>> kCodingWords = {
    "code",      "coding",    "function",   "implement",  "algorithm", "program",  "script",     "method",
    "class",     "array",     "arrays",     "string",     "strings",   "linked",   "tree",       "graph",
    "hash",      "hashmap",   "sort",       "sorted",     "sorting",   "reverse",  "palindrome", "fibonacci",
    "recursion", "recursive", "complexity", "binary",     "stack",     "queue",    "matrix",     "integer",
    "integers",  "parse",     "query",      "sql",        "regex",     "leetcode", "dictionary", "loop",
    "iterate",   "substring", "anagram",    "duplicates", "api",       "endpoint", "debug",      "refactor"};

// Names as people say them, and as the recogniser writes them ("c plus plus", "java script").
const std::vector<std::pair<std::string_view, std::string_view>> kLanguageNames = {
    {"c plus plus", "cpp"},
    {"c++", "cpp"},
    {"cpp", "cpp"},
    {"c sharp", "csharp"},
    {"c#", "csharp"},
    {"csharp", "csharp"},
    {"java script", "javascript"},
    {"javascript", "javascript"},
    {"js", "javascript"},
    {"nodejs", "javascript"},
    {"type script", "typescript"},
    {"typescript", "typescript"},
    {"ts", "typescript"},
    {"python", "python"},
    {"java", "java"},
    {"golang", "go"},
    {"rust", "rust"},
    {"kotlin", "kotlin"},
    {"swift", "swift"},
    {"ruby", "ruby"},
    {"php", "php"},
    {"scala", "scala"},
    {"sql", "sql"},
    {"postgres", "sql"},
    {"mysql", "sql"},
    {"bash", "bash"},
    {"shell", "bash"}};

// Slides the phrase's words over w and stops at the first place where they all line up. Whole
// words are compared, so "java" does not match inside "javascript". *at is written only on a
// match, and a phrase that splits into no words matches at index 0.
bool has_phrase(const std::vector<std::string>& w, std::string_view phrase, std::size_t* at = nullptr) {
  const auto p = words_of(phrase);
  // Adding on the left avoids w.size() - p.size(), which would wrap around in unsigned arithmetic
  // when the phrase is longer than the question.
  for (std::size_t i = 0; i + p.size() <= w.size(); ++i) {
    bool match = true;
    for (std::size_t j = 0; j < p.size() && match; ++j) match = w[i + j] == p[j];
    if (match) {
      if (at) *at = i;
      return true;
    }
  }
  return false;
}

// Picks the language mentioned earliest, or returns an empty string when none is found. best_at
// starts one past the last index, so any first hit replaces it. In "write it in go then java",
// java is found at index 5 and go at index 3 then takes its place.
std::string tag_from(const std::vector<std::string>& w) {
  std::size_t best_at = w.size();
  std::string best;
  for (const auto& [name, tag] : kLanguageNames) {
    std::size_t at = 0;
    // The strict < lets the earlier table row win a tie. In "java script" both that name and
    // "java" start at the same index, so the two-word row must stay above "java".
    if (has_phrase(w, name, &at) && at < best_at) best_at = at, best = std::string(tag);
  }
  // "go" and "c" are ordinary words too; only "in go", "using c" and the like name a language.
  for (std::size_t i = 0; i + 1 < w.size(); ++i) {
    // Only a word before the best hit so far can win, and a "c" followed by "plus" or "sharp" is
    // left to the table's longer names.
    if ((w[i] == "in" || w[i] == "using" || w[i] == "with") && (w[i + 1] == "go" || w[i + 1] == "c") &&
        i + 1 < best_at &&
        !(w[i + 1] == "c" && i + 2 < w.size() && (w[i + 2] == "plus" || w[i + 2] == "sharp"))) {
      best_at = i + 1;
      best = w[i + 1];
    }
  }
  return best;
}

// snake_case words for the function's name: what the task is about, without the asking.
std::vector<std::string> name_words(std::string_view question) {
  static const std::set<std::string, std::less<>> filler = {
      "write",     "implement",   "code",      "function", "program", "method", "script",   "create",
      "given",     "using",       "return",    "returns",  "takes",   "take",   "solve",    "solution",
      "efficient", "efficiently", "algorithm", "simple",   "plus",    "sharp",  "language", "want",
      "need",      "should",      "way",       "best",     "it"};
  std::vector<std::string> out;
  for (const auto& t : words_of(question)) {
    // Three words are enough for a name; anything later in the question is ignored.
    if (out.size() == 3) break;
    bool is_language = false;
    // Each word is compared with both columns, so "go" is dropped through golang's tag although it
    // has no row of its own. "plus" and "sharp" are caught by the filler list instead.
    for (const auto& [name, tag] : kLanguageNames) is_language |= t == name || t == tag;
    if (is_language || filler.count(t) || t.size() < 2) continue;
    if (terms_of(t).empty()) continue;  // a common word
    // A word with a digit or any character outside a to z is dropped whole, since what remains
    // becomes part of a function name.
    bool letters = true;
    for (char c : t) letters &= (c >= 'a' && c <= 'z');
    if (letters) out.push_back(t);
  }
  // Guarantees at least one word, so the skeleton's function is never left without a name.
  if (out.empty()) out.push_back("solve");
  return out;
}

std::string snake(const std::vector<std::string>& w) {
  std::string s;
  for (const auto& p : w) s += (s.empty() ? "" : "_") + p;
  return s;
}
// The first word is capitalised only on request, the later ones in both cases. Words must not be
// empty, because part[0] is written; name_words() drops words shorter than two characters.
std::string camel(const std::vector<std::string>& w, bool first_capital) {
  std::string s;
  for (const auto& p : w) {
    std::string part = p;
    if (!s.empty() || first_capital)
      part[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(part[0])));
    s += part;
  }
  return s;
}

// Returns a small program for the tag, and a tag that no branch handles falls through to Bash. The
// text of each branch ends with a newline, which coding_answer() needs to start the closing fence
// on its own line. task must already be a single line from task_line(), as it is pasted into
// comments unescaped.
std::string skeleton(const std::string& tag, const std::vector<std::string>& name, const std::string& task) {
  // Naming styles differ by language: {"count", "vowels"} gives count_vowels, countVowels and
  // CountVowels.
  const std::string sn = snake(name), cm = camel(name, false), pc = camel(name, true);
  if (tag == "python")
    return "def " + sn + "(data):\n    \"\"\"" + task +
           "\"\"\"\n    if not data:\n        return data\n    result = []\n"
           "    # TODO: the main step, one pass over data if possible\n    return result\n\n\n"
           "if __name__ == \"__main__\":\n    print(" +
           sn + "([3, 1, 2]))\n";
  if (tag == "cpp")
    return "#include <iostream>\n#include <vector>\n\n// " + task + "\nstd::vector<int> " + sn +
           "(const std::vector<int>& data) {\n  std::vector<int> result;\n  if (data.empty()) return "
           "result;\n"
           "  // TODO: the main step, one pass over data if possible\n  return result;\n}\n\nint main() {\n"
           "  for (int x : " +
           sn + "({3, 1, 2})) std::cout << x << ' ';\n  std::cout << '\\n';\n}\n";
  // The C version returns one int instead of a list, so the sample has no memory to allocate or
  // free, and the length travels beside the pointer.
  if (tag == "c")
    return "#include <stdio.h>\n#include <stddef.h>\n\n/* " + task + " */\nint " + sn +
           "(const int *data, size_t n) {\n  if (n == 0) return 0;\n  int result = 0;\n"
           "  /* TODO: the main step, one pass over data if possible */\n  return result;\n}\n\nint "
           "main(void) {\n"
           "  int data[] = {3, 1, 2};\n  printf(\"%d\\n\", " +
           sn + "(data, 3));\n  return 0;\n}\n";
  if (tag == "java")
    return "import java.util.*;\n\npublic class Solution {\n    // " + task + "\n    static List<Integer> " +
           cm +
           "(int[] data) {\n        List<Integer> result = new ArrayList<>();\n        if (data.length == 0) "
           "return result;\n"
           "        // TODO: the main step, one pass over data if possible\n        return result;\n    }\n\n"
           "    public static void main(String[] args) {\n        System.out.println(" +
           cm + "(new int[] {3, 1, 2}));\n    }\n}\n";
  if (tag == "javascript" || tag == "typescript") {
    // Both languages share one template; the flag only switches the type annotations on.
    const bool ts = tag == "typescript";
    return "// " + task + "\nfunction " + cm + (ts ? "(data: number[]): number[] {\n" : "(data) {\n") +
           "  if (data.length === 0) return [];\n  const result" + (ts ? ": number[]" : "") +
           " = [];\n  // TODO: the main step, one pass over data if possible\n  return "
           "result;\n}\n\nconsole.log(" +
           cm + "([3, 1, 2]));\n";
  }
  // The comment begins with the function's name, as Go doc comments do, and the code is indented
  // with tabs as gofmt would write it.
  if (tag == "go")
    return "package main\n\nimport \"fmt\"\n\n// " + cm + ": " + task + "\nfunc " + cm +
           "(data []int) []int {\n\tif len(data) == 0 {\n\t\treturn nil\n\t}\n\tresult := []int{}\n"
           "\t// TODO: the main step, one pass over data if possible\n\treturn result\n}\n\nfunc main() {\n"
           "\tfmt.Println(" +
           cm + "([]int{3, 1, 2}))\n}\n";
  if (tag == "rust")
    return "/// " + task + "\nfn " + sn +
           "(data: &[i32]) -> Vec<i32> {\n    if data.is_empty() {\n        return Vec::new();\n"
           "    }\n    let result = Vec::new();\n    // TODO: the main step, one pass over data if "
           "possible\n    result\n}\n\n"
           "fn main() {\n    println!(\"{:?}\", " +
           sn + "(&[3, 1, 2]));\n}\n";
  if (tag == "csharp")
    return "using System;\nusing System.Collections.Generic;\n\npublic static class Solution\n{\n    // " +
           task + "\n    public static List<int> " + pc +
           "(int[] data)\n    {\n        var result = new List<int>();\n"
           "        if (data.Length == 0) return result;\n        // TODO: the main step, one pass over data "
           "if possible\n"
           "        return result;\n    }\n\n    public static void Main() =>\n        "
           "Console.WriteLine(string.Join(\", \", " +
           pc + "(new[] { 3, 1, 2 })));\n}\n";
  if (tag == "kotlin")
    return "// " + task + "\nfun " + cm +
           "(data: List<Int>): List<Int> {\n    if (data.isEmpty()) return emptyList()\n"
           "    val result = mutableListOf<Int>()\n    // TODO: the main step, one pass over data if "
           "possible\n"
           "    return result\n}\n\nfun main() {\n    println(" +
           cm + "(listOf(3, 1, 2)))\n}\n";
  // The underscore in the Swift signature removes the argument label, so the sample call can pass
  // the array without a name.
  if (tag == "swift")
    return "// " + task + "\nfunc " + cm +
           "(_ data: [Int]) -> [Int] {\n    if data.isEmpty { return [] }\n"
           "    var result: [Int] = []\n    // TODO: the main step, one pass over data if possible\n    "
           "return result\n}\n\n"
           "print(" +
           cm + "([3, 1, 2]))\n";
  if (tag == "ruby")
    return "# " + task + "\ndef " + sn +
           "(data)\n  return data if data.empty?\n\n  result = []\n"
           "  # TODO: the main step, one pass over data if possible\n  result\nend\n\np " +
           sn + "([3, 1, 2])\n";
  // An empty array counts as false in PHP, so !$data is the test for empty input.
  if (tag == "php")
    return "<?php\n// " + task + "\nfunction " + cm +
           "(array $data): array\n{\n    if (!$data) {\n        return [];\n    }\n"
           "    $result = [];\n    // TODO: the main step, one pass over data if possible\n    return "
           "$result;\n}\n\n"
           "print_r(" +
           cm + "([3, 1, 2]));\n";
  if (tag == "scala")
    return "// " + task + "\nobject Solution {\n  def " + cm +
           "(data: Seq[Int]): Seq[Int] = {\n"
           "    if (data.isEmpty) return Seq.empty\n    // TODO: the main step, one pass over data if "
           "possible\n"
           "    Seq.empty\n  }\n\n  def main(args: Array[String]): Unit = println(" +
           cm + "(Seq(3, 1, 2)))\n}\n";
  // A query has no function to name, so only the task is used here. In the Bash text that follows,
  // the default in ${1:-example} keeps set -u from stopping a run without arguments.
  if (tag == "sql")
    return "-- " + task +
           "\nSELECT t.id,\n       COUNT(*) AS total\nFROM   my_table AS t\n"
           "WHERE  t.created_at >= DATE '2024-01-01'  -- TODO: the real filter\nGROUP  BY t.id\n"
           "ORDER  BY total DESC;\n";
  // bash
  return "#!/usr/bin/env bash\nset -euo pipefail\n\n# " + task + "\n" + sn +
         "() {\n  local input=\"$1\"\n  # TODO: the main step\n  echo \"$input\"\n}\n\n" + sn +
         " \"${1:-example}\"\n";
}

// The task as one line for a comment: no line breaks, no comment terminators, not too long.
std::string task_line(std::string_view question) {
  const std::string q(trim(question));
  std::string t;
  for (std::size_t i = 0; i < q.size(); ++i) {
    const char c = q[i];
    // The zero stands in for a missing next character, so the pair test below never reads past the
    // end.
    const char next = i + 1 < q.size() ? q[i + 1] : '\0';
    if ((c == '*' && next == '/') || (c == '"' && next == '"')) {
      t += ' ';
      ++i;  // "*/" and doubled quotes would end the comment or docstring around the task
    } else {
      t += (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
    }
  }
  // 160 bytes pass unchanged; 161 or more are cut to 157 plus three dots, which makes 160 again.
  if (t.size() > 160) {
    t.resize(157);
    t.append("...");
  }
  return t;
}

}  // namespace

bool is_coding_question(std::string_view question) {
  const auto w = words_of(question);
  for (const auto& word : w)
    if (kCodingWords.count(word)) return true;
  // Catches tasks that use none of the listed words, such as "second highest salary".
  if (coding_shape_of(question)) return true;
  // A language name alone is not enough: "do you like python" is rejected, while the same name
  // with "write" or "how would you" is accepted.
  return !tag_from(w).empty() && (has_phrase(w, "write") || has_phrase(w, "how would you"));
}

// The question outranks the fallback, and both go through the same search, so the fallback may be
// a common name such as "golang" as well as a tag.
std::string language_of(std::string_view question, std::string_view fallback) {
  if (auto tag = tag_from(words_of(question)); !tag.empty()) return tag;
  if (auto tag = tag_from(words_of(fallback)); !tag.empty()) return tag;
  const auto w = words_of(fallback);
  // tag_from() accepts these two only after "in", "using" or "with", so a fallback that is just
  // "go" or "c" has to be recognised here.
  if (w.size() == 1 && (w[0] == "go" || w[0] == "c")) return w[0];
  return "python";
}

std::string coding_answer(std::string_view question, std::string_view language) {
  const std::string tag(language);
  if (const CodingShape* shape = coding_shape_of(question)) {
    // A shape can match without a solution in this language, for example an LRU cache in Rust. The
    // empty text then leads on to the skeleton below.
    if (auto code = coding_shape_code(*shape, tag); !code.empty()) {
      return std::string(shape->approach) + "\n\n```" + tag + "\n" + code +
             "```\n\nI would run it on the example first, then on the edge cases: an empty input, a single "
             "element and a very large one.";
    }
  }
  return "Here is how I would go about it. I would first confirm the input and the edge cases (empty input, "
         "a single element, duplicates, very large input), then write the straightforward version, test it "
         "on "
         "a small example and only then improve it, saying the time and space cost as I go.\n\n```" +
         tag + "\n" + skeleton(tag, name_words(question), task_line(question)) +
         "```\n\nI would walk through the example by hand before running it, and name the complexity at the "
         "end.";
}

}  // namespace velmo::assistant
