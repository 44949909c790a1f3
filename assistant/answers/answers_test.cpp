/*
 * Exercises the steps a transcript line goes through: whether it is a question, whether it gets an
 * answer at once, how passages are ranked for it, the answer itself, and the session's summary.
 * Answers are mostly checked by the phrases they must or must not contain, so the wording around
 * those phrases can change freely. Several expectations quote the fictional CV, so its lines and
 * the expected phrases have to be changed together. No test sets a language model's address, which
 * leaves Velmo's own answers under test. The tests that draw pictures need ImageMagick's convert,
 * the DejaVu Sans font and tesseract on the machine.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "assistant/answers/answerer.h"
#include "assistant/answers/coding_answer.h"
#include "assistant/answers/text_tools.h"
#include "common/process.h"

namespace velmo::assistant {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// A fictional candidate, one fact a line, as CVs are usually written.
const char* kCv = R"(Dana Whitfield - Senior Program Manager

Summary
Program manager with 9 years of experience delivering payment and logistics software.

Experience
- Led the migration of a card payment platform to the cloud for 14 million customers, two months ahead of plan.
- Built and coached a team of 12 engineers and analysts across Berlin and Lisbon.
- Resolved a long disagreement between sales and engineering about release dates by introducing a shared quarterly roadmap.
- Reduced warehouse picking errors by 30 percent with a barcode scanning rollout.

Skills: SAFe, Jira, SQL, stakeholder management.
Education: MSc Computer Science, TU Munich.)";

// Returns a fresh value on each call, so a test can change instructions or mode without affecting
// the others. `coding` stays false and `read` stays unset, which makes the answers come from
// `documents` directly.
AnswerContext context() {
  AnswerContext c;
  c.cv_text = kCv;
  // Shares words such as "cloud", "migration" and "conflicts" with the questions below, so it can
  // influence the choice of facts, yet its sentences are the employer's and must not turn up in an
  // answer.
  c.job_description =
      "You will own the roadmap of our payments team. You will manage conflicts between product and "
      "engineering. Experience with cloud migrations is a plus.";
  c.role = "Program Manager";
  c.company = "Acme";
  // Mentoring two analysts is mentioned here and not in the CV, so an answer that contains it
  // proves that documents are searched too.
  c.documents.push_back(
      {"stories.md", "At my last job I mentored two junior analysts until both were promoted."});
  return c;
}

TEST(IsQuestion, FollowsTheRules) {
  struct Case {
    const char* line;
    bool question;
  };
  // The false cases mark the limits of the opening-word rule. "?" has no words, "why" alone is a
  // fragment, and "How nice." and "what a great story" open like questions but are exclamations.
  // "it is raining today" has the verb after its subject, unlike "is there anything".
  const std::vector<Case> cases = {
      // A question mark settles it.
      {"You worked in Lisbon?", true},
      {"?", false},
      // Interrogative openings, also without punctuation as the recogniser writes them.
      {"what is your biggest weakness", true},
      {"Why do you want to leave your job.", true},
      {"how would you handle a missed deadline", true},
      {"Where do you see yourself in five years", true},
      {"which project are you proudest of", true},
      // An auxiliary verb and its subject.
      {"can you give an example of a conflict", true},
      {"Have you ever managed a remote team", true},
      {"is there anything you would like to ask us", true},
      {"do you know kubernetes", true},
      // Prompts that ask without asking.
      {"Tell me about yourself.", true},
      {"describe a time you failed", true},
      {"Walk me through your last project.", true},
      {"explain how you prioritise", true},
      {"give me an example of leadership", true},
      {"I'd like to hear about your time at the bank.", true},
      // Small talk before the opening.
      {"okay so tell me about your team", true},
      {"great thanks and why this company", true},
      // Questions at the end of a remark.
      {"that sounds hard but how did you measure success", true},
      {"we use scrum here could you tell me how you run planning", true},
      // Statements, exclamations, answers and fragments.
      {"I led a team of twelve engineers.", false},
      {"That is a great answer.", false},
      {"How nice.", false},
      {"what a great story", false},
      {"it is raining today", false},
      {"thank you that is all from my side", false},
      {"why", false},
      {"", false},
      {"   ", false},
  };
  // The quotes around the line keep the empty and the blank case visible in a failure message.
  for (const auto& c : cases) EXPECT_EQ(is_question(c.line), c.question) << "\"" << c.line << "\"";
}

TEST(ShouldAnswer, NowAlwaysAutoOnlyForQuestionsWithAutoAnswerOn) {
  EXPECT_TRUE(should_answer("now", false, false));
  // "answer" acts like "now": it gets an answer although both flags are false.
  EXPECT_TRUE(should_answer("answer", false, false));
  EXPECT_TRUE(should_answer("auto", true, true));
  EXPECT_FALSE(should_answer("auto", true, false));
  EXPECT_FALSE(should_answer("auto", false, true));
  // A mode that is not recognised gets no answer, even with both flags true.
  EXPECT_FALSE(should_answer("later", true, true));
}

TEST(Bm25, RanksTheSentenceThatSharesTheRareWordsFirst) {
  const std::vector<std::string> passages = {
      "I worked on many projects with many teams.",
      "I led the migration of the payment platform to the cloud.",
      "The team moved to a new office in the project year.",
  };
  // Scores come back in the order of the passages, so index 1 is the payment platform sentence. It
  // alone has "cloud" and "migration"; the third passage shares just "project", and the two rarer
  // words must outweigh that.
  const auto scores = Bm25(passages).scores(terms_of("Tell me about a cloud migration project"));
  EXPECT_GT(scores[1], scores[0]);
  EXPECT_GT(scores[1], scores[2]);
  // The second passage contains none of these words, so its score is exactly zero and can be
  // compared without a tolerance.
  EXPECT_EQ(Bm25(passages).scores(terms_of("tell me about it"))[1], 0.0);
}

TEST(ComposeAnswer, DrawsOnTheMatchingPassagesInTheFirstPerson) {
  struct Case {
    const char* question;
    const char* must_contain;
  };
  const std::vector<Case> cases = {
      {"Tell me about a cloud migration you led",
       "I led the migration of a card payment platform to the cloud"},
      {"How do you handle conflict between teams?", "disagreement between sales and engineering"},
      {"Have you built teams before?", "I built and coached a team of 12 engineers"},
      {"Describe your experience mentoring people", "mentored two junior analysts"},  // from a document
      {"Tell me about yourself.", "9 years of experience"},
  };
  for (const auto& c : cases) {
    const auto answer = compose_answer(context(), c.question);
    EXPECT_THAT(answer, HasSubstr(c.must_contain)) << c.question << "\n" << answer;
    EXPECT_THAT(answer, Not(HasSubstr("```")));
  }
  // The answer is tied to the role, and the job description steers it without being quoted.
  EXPECT_THAT(compose_answer(context(), "Tell me about a cloud migration you led"),
              AllOf(HasSubstr("Program Manager role at Acme"), Not(HasSubstr("cloud migrations is a plus"))));
}

TEST(ComposeAnswer, FollowsMentionInstructionsAndCopesWithNothingToGoOn) {
  auto c = context();
  // Two kinds of instruction in one text: the first is about style, while the second names a fact
  // and has to reappear as a sentence the candidate can say.
  c.instructions = "Keep answers under a minute. Mention my SAFe certification.";
  EXPECT_THAT(compose_answer(c, "What are your strengths?"),
              HasSubstr("I would also mention my SAFe certification."));

  // Nothing in the CV or the document is about colours, so this takes the path where no passage
  // matches.
  const auto unmatched = compose_answer(context(), "What is your favourite colour?");
  EXPECT_THAT(unmatched, HasSubstr("9 years of experience"));  // the CV's summary

  // With an empty context the answer has to say that there is nothing to draw on, since
  // compose_answer() never returns an empty text.
  const auto empty = compose_answer(AnswerContext{}, "Tell me about yourself.");
  EXPECT_THAT(empty, HasSubstr("no CV or documents"));
}

TEST(ComposeAnswer, FiguresOnlyTheUserKnowsComeFromTheInstructionsOrNowhere) {
  // Without instructions no figure is made up: no salary, no notice period.
  for (const char* q : {"What are your salary expectations?", "What is your notice period?"}) {
    const auto answer = compose_answer(context(), q);
    // Rejects every digit, not just amounts of money or time. The CV is full of figures (9 years,
    // 14 million, 12 engineers, 30 percent), so falling back on its summary or bullets for these
    // questions would fail as well.
    EXPECT_EQ(answer.find_first_of("0123456789"), std::string::npos) << q << "\n" << answer;
  }
  auto c = context();
  c.instructions = "My notice period is one month. I am looking for 85,000 euros a year. Keep answers short.";
  // The question and the expected sentence have no word in common, so the link between starting
  // and a notice period has to be made by subject and not by matching words.
  EXPECT_THAT(compose_answer(c, "When could you start?"), HasSubstr("My notice period is one month."));
  EXPECT_THAT(compose_answer(c, "What are your salary expectations?"), HasSubstr("85,000 euros a year"));
  for (const char* q : {"Tell me about yourself.", "Why do you want to leave your current job?"}) {
    const auto shorter = compose_answer(c, q);
    std::size_t words = 0;
    for (std::size_t i = 0; i < shorter.size(); ++i)
      words += shorter[i] != ' ' && (i == 0 || shorter[i - 1] == ' ');
    EXPECT_LE(words, 80u) << shorter;
    // Shortening has to drop whole sentences; a cut in the middle of one to reach the 80 words
    // would fail here.
    EXPECT_TRUE(shorter.ends_with(".") || shorter.ends_with("?")) << shorter;
  }
}

TEST(CodingAnswer, SkeletonInTheLanguageTheQuestionNames) {
  struct Case {
    const char* question;
    const char* fallback;
    const char* fence;
    const char* in_code;
  };
  // The newline after each tag matters: without it "```java" would also match a JavaScript block,
  // and "```c" a C++ or C# one. An empty fallback means the language must come from the question,
  // including the spoken form "c plus plus". The last case shows that a fallback may be a common
  // name, "C#", and still gives the tag "csharp".
  const std::vector<Case> cases = {
      {"Write a function that reverses a linked list", "", "```python\n", "def reverse_list(head):"},
      {"Implement binary search in Java", "", "```java\n",
       "static int binarySearch(int[] items, int target)"},
      {"implement an lru cache in c plus plus", "", "```cpp\n", "class LruCache"},
      {"Write a function in Go that merges two sorted arrays", "", "```go\n", "func mergeSorted(a, b []int)"},
      {"write a palindrome check using c", "", "```c\n", "int palindrome_check("},
      {"Write a SQL query for the top customers", "", "```sql\n", "SELECT"},
      {"How would you find duplicates in an array in TypeScript?", "", "```typescript\n",
       "function findDuplicates(items: number[]): number[]"},
      {"Reverse a string", "rust", "```rust\n",
       "fn reverse_string("},  // the session's language when none is named
      {"Sort an array of integers", "C#", "```csharp\n", "public static List<int>"},
  };
  for (const auto& c : cases) {
    // Has no CV or documents, so the code has to come from the question and the language alone.
    AnswerContext ctx;
    ctx.coding = true;
    ctx.programming_language = c.fallback;
    const auto answer = compose_answer(ctx, c.question);
    EXPECT_THAT(answer, AllOf(HasSubstr(c.fence), HasSubstr(c.in_code))) << c.question << "\n" << answer;
    // One opening and one closing fence.
    std::size_t fences = 0;
    // Searching on from `p + 3` steps past the fence just found; from `p` the same one would be
    // found for ever. A fence at 40 makes the next search start at 43.
    for (auto p = answer.find("```"); p != std::string::npos; p = answer.find("```", p + 3)) ++fences;
    EXPECT_EQ(fences, 2u) << c.question;
  }
  // Words that are languages only in context.
  EXPECT_EQ(language_of("how would you go about sorting this", ""), "python");
  // Here "node" is an element of the list and names no language, so with an empty fallback the
  // result is the default.
  EXPECT_EQ(language_of("walk through this linked list node by node", ""), "python");
}

TEST(CodingAnswer, OnlyCodingQuestionsInCodingSessionsGetCode) {
  AnswerContext coding = context();
  coding.coding = true;
  // Together with the next check this shows that both conditions are needed: a coding session
  // without a coding question gets no code, nor does a coding question in an ordinary session.
  EXPECT_THAT(compose_answer(coding, "Tell me about a cloud migration you led"), Not(HasSubstr("```")));
  EXPECT_THAT(compose_answer(context(), "Write a function that reverses a linked list"),
              Not(HasSubstr("```")));
  // A task that would close the comment around it stays inside it.
  coding.coding = true;
  const auto answer = compose_answer(coding, "write a function in c that strips */ comments");
  EXPECT_THAT(answer, HasSubstr("/* write a function in c that strips   comments */"));
}

TEST(Screenshot, ReadsTheQuestionFromThePicture) {
  // A picture of a question, drawn by ImageMagick with a plain font.
  const std::string png_path = ::testing::TempDir() + "velmo-question-" + std::to_string(::getpid()) + ".png";
  // The process id in the file name keeps test runs going on at the same time from overwriting
  // each other's picture. If the command fails there is no file, which shows up below as an empty
  // `png`.
  run_and_capture({"convert", "-size", "1000x160", "xc:white", "-fill", "black", "-pointsize", "36", "-font",
                   "DejaVu-Sans", "-annotate", "+20+60", "Interview task 3", "-annotate", "+20+120",
                   "How do you handle conflict between teams?", png_path});
  std::ifstream in(png_path, std::ios::binary);
  // The extra parentheses around the first iterator are needed; without them this line would
  // declare a function called `png`.
  const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Removed before the ASSERT, which leaves the test at once when it fails and would otherwise
  // leave the file behind.
  std::remove(png_path.c_str());
  ASSERT_FALSE(png.empty()) << "ImageMagick's convert is needed to draw the test picture";

  const auto answer = answer_from_screenshot(png, context());
  EXPECT_THAT(answer.text_read, HasSubstr("conflict between teams"));
  // StartsWith also proves that the heading "Interview task 3", drawn above the question, is left
  // out of the quote.
  EXPECT_THAT(answer.answer,
              StartsWith("The screenshot asks: \u201CHow do you handle conflict between teams?\u201D"));
  EXPECT_THAT(answer.answer, HasSubstr("disagreement between sales and engineering"));
}

TEST(Screenshot, ACodingTaskOnScreenGetsTheSameSolutionAsWhenAsked) {
  const std::string png_path =
      ::testing::TempDir() + "velmo-coding-task-" + std::to_string(::getpid()) + ".png";
  run_and_capture({"convert", "-size", "1400x160", "xc:white", "-fill", "black", "-pointsize", "36", "-font",
                   "DejaVu-Sans", "-annotate", "+20+60", "Problem 2", "-annotate", "+20+120",
                   "Write a function that checks if a string is a palindrome.", png_path});
  std::ifstream in(png_path, std::ios::binary);
  const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(png_path.c_str());
  ASSERT_FALSE(png.empty()) << "ImageMagick's convert is needed to draw the test picture";
  AnswerContext coding;
  coding.coding = true;
  // `programming_language` stays empty, so Java can be learnt from this sentence alone; otherwise
  // the answer would be in Python.
  coding.instructions = "Answer coding questions in Java.";
  const auto answer = answer_from_screenshot(png, coding);
  EXPECT_THAT(answer.answer, HasSubstr("```java\n"));
  EXPECT_THAT(answer.answer, HasSubstr("static boolean isPalindrome(String text)"));
  // A known task has to get its complete solution, not a skeleton with parts left to fill in.
  EXPECT_THAT(answer.answer, Not(HasSubstr("TODO")));
  // A task on screen gets code in a session set up as behavioural too, in Python when nothing
  // names a language.
  const auto behavioural = answer_from_screenshot(png, AnswerContext{});
  // This differs from compose_answer(), which gives no code for a spoken coding question outside a
  // coding session.
  EXPECT_THAT(behavioural.answer, HasSubstr("```python\n"));
  EXPECT_THAT(behavioural.answer, HasSubstr("def is_palindrome("));
}

TEST(Screenshot, QuotesTheTaskItFoundNotTheTextAroundIt) {
  // A task statement with its example, and well below it another window's text.
  const std::string png_path =
      ::testing::TempDir() + "velmo-task-block-" + std::to_string(::getpid()) + ".png";
  // The baselines are at 60, 105 and 340. The example follows the task by 45 pixels and belongs to
  // its block, while the gap of 235 before the last line has to separate that line from it.
  run_and_capture({"convert",
                   "-size",
                   "1400x420",
                   "xc:white",
                   "-fill",
                   "black",
                   "-pointsize",
                   "32",
                   "-font",
                   "DejaVu-Sans",
                   "-annotate",
                   "+20+60",
                   "Write a function that checks if a string is a palindrome.",
                   "-annotate",
                   "+20+105",
                   "Example: level gives True",
                   "-annotate",
                   "+20+340",
                   "Earlier answers Copy Tell me about a project you led",
                   png_path});
  std::ifstream in(png_path, std::ios::binary);
  const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(png_path.c_str());
  ASSERT_FALSE(png.empty()) << "ImageMagick's convert is needed to draw the test picture";
  const auto answer = answer_from_screenshot(png, AnswerContext{});
  // Makes sure OCR did read the distant line. Without this, the check that the answer leaves it
  // out could pass simply because it was never recognised.
  ASSERT_THAT(answer.text_read, HasSubstr("Earlier answers"));
  // The task and its example are two lines in the picture and are joined by a single space in the
  // quote.
  EXPECT_THAT(answer.answer,
              StartsWith("The screenshot asks: \u201CWrite a function that checks if a string is a "
                         "palindrome. Example: level gives True\u201D"));
  EXPECT_THAT(answer.answer, Not(HasSubstr("Earlier answers")));
  EXPECT_THAT(answer.answer, HasSubstr("def is_palindrome("));
  EXPECT_THAT(answer.answer, Not(HasSubstr("without Velmo's console")));
  // Taken with Velmo's windows off the screen, the answer says so under the question.
  EXPECT_THAT(
      answer_from_screenshot(png, AnswerContext{}, true).answer,
      HasSubstr("gives True\u201D\n(Read from your screen without Velmo's console and floating panel, which "
                "left it for the picture.)\n\n"));
}

TEST(Screenshot, SaysWhenThePictureCannotBeRead) {
  // Three ways to be unreadable: no bytes at all, bytes that are not a picture, and a correct PNG
  // signature followed by 64 zero bytes in place of real content.
  for (const std::string& picture : {std::string(), std::string("not a picture at all"),
                                     std::string("\x89PNG\r\n\x1A\n", 8) + std::string(64, '\0')}) {
    const auto answer = answer_from_screenshot(picture, context());
    // The context has a full CV, yet the answer must admit that nothing was read instead of
    // offering facts for an unknown question.
    EXPECT_EQ(answer.text_read, "");
    EXPECT_THAT(answer.answer, HasSubstr("I could not read any text in this screenshot."));
  }
}

TEST(Summarise, ListsWhatWasAskedAndTheGistOfEachAnswer) {
  const std::vector<SummaryLine> lines = {
      {"interviewer", "Tell me about a cloud migration you led", true},
      {"user", "Sure, it was the payment platform.", false},
      {"interviewer", "Why do you want to leave?", true},
  };
  // The first entry belongs to a question in `lines` by its text. "Why do you want to leave?" has
  // no entry, and "Screenshot" stands for an answer with no spoken question behind it.
  const std::vector<SummaryAnswer> answers = {
      {"Tell me about a cloud migration you led",
       "I led the migration of a payment platform. It took a year."},
      {"Screenshot", "Here is how I would go about it.\n\n```python\ndef f(): pass\n```"},
  };
  const auto s = summarise(lines, answers);
  // The screenshot's answer counts towards the 2 answers although one of the 2 questions has none,
  // so equal totals do not mean that everything was answered.
  EXPECT_THAT(
      s,
      HasSubstr("3 lines (2 from the interviewer, 1 from you); 2 questions were asked and 2 answers were"));
  EXPECT_THAT(s, HasSubstr("1. \u201CTell me about a cloud migration you led\u201D: I led the migration of a "
                           "payment platform."));
  EXPECT_THAT(s, Not(HasSubstr("It took a year")));
  EXPECT_THAT(s, HasSubstr("2. \u201CWhy do you want to leave?\u201D: not answered."));
  // Just the sentence before the code is kept; the block itself is replaced by the note "(with
  // code)".
  EXPECT_THAT(s, HasSubstr("From a screenshot: Here is how I would go about it. (with code)"));
  EXPECT_EQ(summarise({}, {}), "Nothing was said or asked in this session.");
}

}  // namespace
}  // namespace velmo::assistant
