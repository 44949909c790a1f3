// The evaluation table: every question in testdata/questions.tsv, asked in a session of each
// fictional candidate (an engineer, a product manager) against each job description, with the
// checks a reader would make: can the answer be said out loud, as it is, in that interview?
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "assistant/answers/answerer.h"
#include "assistant/answers/question_kind.h"

namespace velmo::assistant {
namespace {

// Returns the whole file as one string. A file that cannot be opened gives an empty string and no
// error, so a missing table is noticed by the row count check in the test below. The build has to
// define VELMO_ANSWERS_TESTDATA as the folder.
std::string read(const std::string& name) {
  std::ifstream in(std::string(VELMO_ANSWERS_TESTDATA) + "/" + name);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// `kind` is spelled as kind_name() spells it; `language` is the tag expected after the opening
// code fence and is looked at for coding rows alone.
struct Row {
  std::string kind, question, language;
};

std::vector<Row> table() {
  std::vector<Row> rows;
  std::istringstream in(read("questions.tsv"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    Row r;
    std::istringstream fields(line);
    std::getline(fields, r.kind, '\t');
    std::getline(fields, r.question, '\t');
    // When a row has no third column this read fails and leaves `language` empty, so rows that are
    // not coding tasks may leave it out.
    std::getline(fields, r.language, '\t');
    rows.push_back(r);
  }
  return rows;
}

std::string kind_name(QuestionKind k) {
  // at() throws for a kind with no entry, so a new QuestionKind needs a name here before a row can
  // use it.
  static const std::map<QuestionKind, std::string> names = {
      {QuestionKind::introduction, "introduction"},
      {QuestionKind::behavioural, "behavioural"},
      {QuestionKind::strengths, "strengths"},
      {QuestionKind::weaknesses, "weaknesses"},
      {QuestionKind::motivation, "motivation"},
      {QuestionKind::goals, "goals"},
      {QuestionKind::salary, "salary"},
      {QuestionKind::availability, "availability"},
      {QuestionKind::their_questions, "their_questions"},
      {QuestionKind::technical, "technical"},
      {QuestionKind::coding, "coding"},
      {QuestionKind::other, "other"}};
  return names.at(k);
}

// Lower-case words, for comparing runs of words whatever the punctuation.
std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '\'') {
      cur += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (!cur.empty()) {
      out.push_back(cur);
      cur.clear();
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// The distinct runs of n neighbouring words: "a b c" with n = 2 gives "a b " and "b c ". A text
// shorter than n words gives none; writing the test as i + n <= size keeps the unsigned sum from
// wrapping below zero.
std::set<std::string> runs(const std::string& text, std::size_t n) {
  const auto w = words(text);
  std::set<std::string> out;
  for (std::size_t i = 0; i + n <= w.size(); ++i) {
    std::string run;
    for (std::size_t j = 0; j < n; ++j) run += w[i + j] + " ";
    out.insert(run);
  }
  return out;
}

// Counts the distinct n-word runs that `a` has in common with `b`, leaving out those also found in
// `except`. Seven words copied in a row count as 3 when n is 5; a copy shorter than n words counts
// as 0.
std::size_t shared(const std::string& a, const std::string& b, std::size_t n,
                   const std::string& except = "") {
  const auto ra = runs(a, n), rb = runs(b, n), re = runs(except, n);
  std::size_t count = 0;
  for (const auto& r : ra) count += rb.count(r) && !re.count(r);
  return count;
}

// The answer without its code blocks.
std::string prose_of(const std::string& answer) {
  std::string out;
  std::size_t at = 0;
  // Each round keeps the text before a fence and jumps past the closing one. A fence that is never
  // closed drops everything after it.
  for (;;) {
    const auto open = answer.find("```", at);
    out += answer.substr(at, open == std::string::npos ? std::string::npos : open - at);
    if (open == std::string::npos) break;
    const auto close = answer.find("```", open + 3);
    if (close == std::string::npos) break;
    at = close + 3;
  }
  return out;
}

std::vector<std::string> sentences_in(const std::string& prose) {
  std::vector<std::string> out;
  std::string cur;
  for (std::size_t i = 0; i < prose.size(); ++i) {
    cur += prose[i];
    // A mark ends a sentence only before white space or the end of the text, so "3.5" stays whole.
    // A line break also ends one, which makes a heading without a full stop a sentence of its own
    // that fails the end mark check.
    const bool mark = prose[i] == '.' || prose[i] == '?' || prose[i] == '!';
    const bool end = i + 1 == prose.size() || std::isspace(static_cast<unsigned char>(prose[i + 1]));
    if ((mark && end) || prose[i] == '\n') {
      auto b = cur.find_first_not_of(" \n");
      if (b != std::string::npos) out.push_back(cur.substr(b, cur.find_last_not_of(" \n") - b + 1));
      cur.clear();
    }
  }
  // Text left after the last end mark is kept, so that an answer cut off in mid-sentence is still
  // checked.
  auto b = cur.find_first_not_of(" \n");
  if (b != std::string::npos) out.push_back(cur.substr(b));
  return out;
}

// What every answer must be, whatever it was asked: something the user can say as it is.
void expect_sayable(const std::string& answer, std::size_t min_words, std::size_t max_words) {
  // ASSERT leaves this function only, not the test that called it, so the remaining questions are
  // still asked.
  ASSERT_FALSE(answer.empty());
  const std::string prose = prose_of(answer);
  // Built from the whole answer, code blocks included, while the word count and the sentence
  // checks use the prose alone. Entries in the list below must be lower case to match.
  const std::string lowered = [&] {
    std::string l;
    for (char c : answer) l += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return l;
  }();
  for (const char* contact :
       {"@", "://", "www.", "github", "linkedin", "+48", "555 010", "example.org", "example.net", "todo"})
    EXPECT_EQ(lowered.find(contact), std::string::npos) << "contains \"" << contact << "\":\n" << answer;
  const auto n = words(prose).size();
  EXPECT_GE(n, min_words) << answer;
  EXPECT_LE(n, max_words) << answer;
  // Words no sentence ends on unless it was cut; "learn from" and "rely on" are whole.
  static const std::set<std::string> dangling = {"and", "or", "but", "into", "the", "a", "an", "of", "my"};
  for (const auto& s : sentences_in(prose)) {
    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(s[0])) ||
                std::isdigit(static_cast<unsigned char>(s[0])))
        << "a sentence starts in lower case: \"" << s << "\"";
    EXPECT_TRUE(s.back() == '.' || s.back() == '?' || s.back() == '!') << "no end mark: \"" << s << "\"";
    const auto w = words(s);
    // A sentence made of marks alone has no words, and w.back() on an empty vector would be
    // undefined.
    ASSERT_FALSE(w.empty()) << s;
    EXPECT_FALSE(dangling.count(w.back())) << "ends on \"" << w.back() << "\": \"" << s << "\"";
    EXPECT_EQ(s.find("..."), std::string::npos) << "cut short: \"" << s << "\"";
    // The added spaces let a lone "i" match as the first or last word too.
    EXPECT_EQ((" " + s + " ").find(" i "), std::string::npos) << "lower-case I: \"" << s << "\"";
  }
}

struct Job {
  std::string file, role, company;
};

TEST(AnswerEvaluation, EveryQuestionForBothCandidatesAndBothJobs) {
  const auto rows = table();
  // Stops here when the table is missing or cut short; with no rows the loops below would pass
  // without checking anything.
  ASSERT_GE(rows.size(), 30u);
  const std::map<std::string, std::string> cvs = {{"engineer", read("cv_engineer.txt")},
                                                  {"product manager", read("cv_product_manager.md")}};
  const std::vector<Job> jobs = {{"jd_payments_engineer.txt", "Senior Backend Engineer", "Northwind Pay"},
                                 {"jd_health_product.txt", "Lead Product Manager", "Caremesh"}};
  // Kinds whose answer is built on a fact: it must come from this session's CV.
  const std::set<std::string> from_cv = {"introduction", "behavioural", "strengths", "motivation", "goals"};

  for (const auto& [who, cv] : cvs) {
    // The lookup relies on these two keys. A third candidate would be compared with the engineer
    // alone.
    const std::string& other_cv = cvs.at(who == "engineer" ? "product manager" : "engineer");
    for (const auto& job : jobs) {
      const std::string jd = read(job.file);
      // Starts empty for each candidate and job: two sessions may share an answer, two questions
      // in one session may not.
      std::map<std::string, std::string> seen;  // answer → question
      for (const auto& row : rows) {
        SCOPED_TRACE(who + " / " + job.role + ": " + row.question);
        // A fresh context for each row, so the coding flag cannot carry over. The language model
        // keeps its empty url and is therefore off.
        AnswerContext c;
        c.cv_text = cv;
        c.job_description = jd;
        c.role = job.role;
        c.company = job.company;
        c.coding = row.kind == "coding";
        EXPECT_EQ(kind_name(kind_of(row.question, c.coding)), row.kind);
        const std::string answer = compose_answer(c, row.question);

        if (row.kind == "coding") {
          // The line break after the tag makes the match exact: "c" is not satisfied by a "cpp"
          // block.
          EXPECT_NE(answer.find("```" + row.language + "\n"), std::string::npos) << answer;
          expect_sayable(answer, 10, 120);
        } else {
          EXPECT_EQ(answer.find("```"), std::string::npos) << answer;
          expect_sayable(answer, 40, 120);
          if (from_cv.count(row.kind)) {
            EXPECT_GT(shared(answer, cv, 5), 0u) << "no fact from the CV:\n" << answer;
          }
          // Runs that this candidate's own CV also contains are excused, since both CVs may use
          // the same phrase.
          EXPECT_EQ(shared(answer, other_cv, 5, cv), 0u) << "a fact from the other candidate's CV:\n"
                                                         << answer;
          EXPECT_EQ(shared(answer, jd, 6, cv), 0u) << "quotes the job description:\n" << answer;
        }
        // emplace() keeps the earlier entry when the answer is already there, so the message can
        // name the question that got it first.
        auto [it, added] = seen.emplace(answer, row.question);
        EXPECT_TRUE(added) << "the same answer as \"" << it->second << "\":\n" << answer;
      }
    }
  }
}

TEST(AnswerEvaluation, BadInputGivesAnAnswerOrAnHonestSentence) {
  const std::string pm_cv = read("cv_product_manager.md");
  std::string long_question;
  // Adds 480 words of rambling before the real question, which comes last.
  for (int i = 0; i < 40; ++i)
    long_question += "and then there was the part about the platform and the team ";
  long_question += "so what would you say is your biggest weakness";

  struct Case {
    const char* name;
    AnswerContext context;
  };
  // The cases are filled in by index, so adding one means raising this size as well.
  std::vector<Case> cases(6);
  cases[0].name = "no CV at all";
  cases[0].context.role = "Lead Product Manager";
  cases[1].name = "a scanned CV with no text";
  // Not empty, yet without a single word: a check for an empty string would not catch it.
  cases[1].context.cv_text = "\f\n   \n\f\n";
  cases[2].name = "a CV of contact details only";
  cases[2].context.cv_text =
      "Jane Doe\njane.doe@example.com\n+44 7700 900 123\nhttps://linkedin.com/in/jane-doe-example\n";
  cases[3].name = "a job description in German";
  cases[3].context.cv_text = pm_cv;
  cases[3].context.job_description =
      "Wir suchen eine erfahrene Produktmanagerin für unsere Buchungsplattform. Sie verantworten die Roadmap "
      "und "
      "arbeiten eng mit Entwicklung und Design zusammen. Erfahrung im Gesundheitswesen ist ein Plus.";
  cases[3].context.company = "Caremesh";
  cases[4].name = "documents but no CV";
  cases[4].context.documents.push_back(
      {"stories.md",
       "When our biggest client threatened to leave, I ran a weekly call with their team for two "
       "months and we renewed the contract for three years."});
  cases[5].name = "a one-line CV";
  cases[5].context.cv_text = "Nurse";

  for (const auto& c : cases) {
    for (const std::string& question :
         {std::string("Why?"), std::string("Hello"), std::string("Tell me about yourself."),
          std::string("Describe a time you failed."), std::string("What are your salary expectations?"),
          std::string("What do you know about Kubernetes?"), long_question}) {
      SCOPED_TRACE(std::string(c.name) + ": " + question.substr(0, 60));
      std::string answer;
      // If compose_answer() throws, `answer` stays empty and expect_sayable() reports that too,
      // then the loop goes on.
      EXPECT_NO_THROW(answer = compose_answer(c.context, question));
      // The lower limit is 25 words here, against 40 in the table test, because there is little to
      // build an answer from.
      expect_sayable(answer, 25, 120);
      EXPECT_EQ(shared(answer, c.context.job_description, 6), 0u) << answer;
      // Only the long question has eight words or more, so it is the only one that can fail this
      // check.
      EXPECT_EQ(shared(answer, question, 8), 0u) << "repeats the question:\n" << answer;
    }
  }
}

}  // namespace
}  // namespace velmo::assistant
