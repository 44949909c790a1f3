// Every stored solution runs as it is and prints what its example should: each one is written
// to a file and run by the language's own tools (Python, Node.js, g++, Java), and TypeScript's
// text passes its compiler in strict mode.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "assistant/answers/coding_shapes.h"
#include "common/process.h"

namespace velmo::assistant {
namespace {

namespace fs = std::filesystem;

// Lower-case words, digits and minus signs of a program's output, whatever the language's print
// format: "[0, 1]", "(0, 1)" and "0 1" all read "0 1".
std::string tokens(const std::string& out) {
  std::string t, cur;
  for (char c : out) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '-') {
      cur += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (!cur.empty()) {
      t += (t.empty() ? "" : " ") + cur;
      cur.clear();
    }
  }
  if (!cur.empty()) t += (t.empty() ? "" : " ") + cur;
  return t;
}

struct Shape {
  const char* question;
  const char* prints;
};

const std::vector<Shape> kShapes = {
    {"reverse a linked list", "3 2 1"},
    {"reverse a string", "weivretni"},
    {"check whether a string is a palindrome", "true"},
    {"return the nth fibonacci number", "0 1 1 2 3 5 8 13 21 34"},
    {"two sum", "0 1"},
    {"binary search", "3"},
    {"merge two sorted arrays", "1 2 3 4 9 10"},
    {"find the duplicates", "3 1"},
    {"are two strings anagrams", "true"},
    {"fizzbuzz", "1 2 fizz 4 buzz fizz 7 8 fizz buzz 11 fizz 13 14 fizzbuzz"},
    {"balanced brackets", "true false"},
    {"maximum subarray", "6"},
    {"lru cache", "-1 1 3"},
};

std::string write(const fs::path& dir, const std::string& name, const std::string& text) {
  fs::create_directories(dir);
  std::ofstream(dir / name) << text;
  return (dir / name).string();
}

std::string run_in(const fs::path& dir, const std::string& command) {
  auto out = run_and_capture({"sh", "-c", "cd '" + dir.string() + "' && " + command + " 2>&1"});
  return out ? out.value() : "could not start sh";
}

// A folder of this run's own, so that two test runs on one machine never delete each other's files.
struct ScratchFolder {
  fs::path path;
  ScratchFolder() {
    std::string pattern = (fs::path(::testing::TempDir()) / "velmo-coding-solutions-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path = pattern;
  }
  ~ScratchFolder() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

TEST(CodingSolutions, RunAndPrintTheirExample) {
  const ScratchFolder scratch;
  ASSERT_FALSE(scratch.path.empty()) << "no scratch folder could be made in " << ::testing::TempDir();
  const fs::path& root = scratch.path;
  for (const auto& s : kShapes) {
    const CodingShape* shape = coding_shape_of(s.question);
    ASSERT_NE(shape, nullptr) << s.question;
    SCOPED_TRACE(std::string(shape->name));
    const fs::path dir = root / std::string(shape->name);

    write(dir, "solution.py", coding_shape_code(*shape, "python"));
    EXPECT_EQ(tokens(run_in(dir, "python3 solution.py")), s.prints) << "Python";

    write(dir, "solution.js", coding_shape_code(*shape, "javascript"));
    EXPECT_EQ(tokens(run_in(dir, "node solution.js")), s.prints) << "JavaScript";

    write(dir, "solution.cpp", coding_shape_code(*shape, "cpp"));
    EXPECT_EQ(tokens(run_in(dir, "g++ -std=c++17 -Wall -Werror -o solution solution.cpp && ./solution")),
              s.prints)
        << "C++";

    const fs::path java = dir / "java";
    write(java, "Solution.java", coding_shape_code(*shape, "java"));
    EXPECT_EQ(tokens(run_in(java, "java Solution.java")), s.prints) << "Java";

    write(dir, "solution.ts", coding_shape_code(*shape, "typescript"));
    EXPECT_EQ(run_in(dir, "'" VELMO_TSC "' --strict --noEmit --target es2022 --lib es2022,dom solution.ts"),
              "")
        << "TypeScript";
  }
}

TEST(CodingSolutions, SqlShapesAndLanguagesWithoutASolution) {
  for (const char* q : {"second highest salary", "top customers by revenue", "find duplicate emails"}) {
    const CodingShape* shape = coding_shape_of(q);
    ASSERT_NE(shape, nullptr) << q;
    EXPECT_NE(coding_shape_code(*shape, "sql").find("SELECT"), std::string::npos) << q;
  }
  EXPECT_EQ(coding_shape_of("design a parking garage"), nullptr);
  EXPECT_EQ(coding_shape_code(*coding_shape_of("two sum"), "cobol"), "");
}

}  // namespace
}  // namespace velmo::assistant
