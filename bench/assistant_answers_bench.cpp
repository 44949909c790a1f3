// Writing one answer as velmo-assistant does inside the transcript post: a CV of two pages and
// 20 documents are read into facts, ranked against the question and written up. Each
// benchmark is one kind of question; the CV and documents are made at start-up from fixed text.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "assistant/answers/answerer.h"

namespace {

using namespace velmo::assistant;

const char* kJobs[] = {"Harbourline Payments", "Tidewater Travel", "Amberfield Games",
                       "Northgate Health",     "Pennine Software", "Brightwater Logistics"};
// Entries with an embedded line break continue on a line indented by two spaces, so a bullet in
// the CV can span two lines. The CV loop indexes this array modulo 8, so that number must follow
// its length.
const char* kActions[] = {
    "Rebuilt the card authorisation service in Kotlin on Spring Boot; authorisation time fell from 450 ms\n"
    "  to 80 ms at 2,000 requests per second.",
    "Moved settlement reports from a nightly batch to a Kafka stream, so merchants see their money within\n"
    "  five minutes instead of the next morning.",
    "Mentored three graduate engineers and ran the team's weekly design review.",
    "Designed the hotel booking API in Java and PostgreSQL that handles 60,000 bookings a day.",
    "Cut the cloud bill by 35 percent by moving idle services to autoscaling groups on AWS.",
    "Led the response to a double-booking incident: found a race condition in the reservation lock and\n"
    "  added a database constraint that ended it.",
    "Wrote the matchmaking service in Java for an online chess game with 200,000 players.",
    "Introduced blameless post-mortems and a weekly reliability review."};

// About 1,000 words: the length of a two-page CV.
std::string two_page_cv() {
  std::string cv =
      "Tomasz Kowalczyk\nBackend Engineer | Gdansk, Poland | tomasz.kowalczyk@example.org | +48 555 010 "
      "203\n\n"
      "PROFILE\nBackend engineer with seven years of experience designing payment and\nbooking systems in "
      "Java "
      "and Kotlin. I care about clear APIs, careful\ntesting and systems that stay quiet at "
      "night.\n\nEXPERIENCE\n";
  for (int j = 0; j < 6; ++j) {
    // The loop counter is appended as the last digit of both years: j = 3 gives "(2013 - 2023)".
    // It also indexes kJobs directly, so the loop bound must not exceed that array's six entries.
    cv += std::string(j == 0 ? "Senior Backend Engineer, " : "Backend Engineer, ") + kJobs[j] + " (201" +
          std::to_string(j) + " - 202" + std::to_string(j) + ")\n";
    // Each job lists all eight actions, starting one further along: job 2 begins with kActions[2]
    // and ends with kActions[1]. The CV thus holds 48 bullets but just eight different texts.
    for (int a = 0; a < 8; ++a) cv += std::string("- ") + kActions[(a + j) % 8] + "\n";
    cv += "\n";
  }
  cv +=
      "SKILLS\nJava, Kotlin, Spring Boot, PostgreSQL, Kafka, Redis, AWS, Terraform,\nDocker, REST API "
      "design\n\n"
      "EDUCATION\nMSc Computer Science, Gdansk University of Technology, 2016\n";
  return cv;
}

// About 300 words each: notes, stories and a project write-up.
std::vector<AnswerDocument> documents() {
  std::vector<AnswerDocument> docs;
  for (int d = 0; d < 20; ++d) {
    std::string text;
    for (int p = 0; p < 6; ++p) {
      // Project numbers run from 0 to 119 without repeats, while the employer rotates: document 1
      // covers projects 6 to 11, from kJobs[1] round to kJobs[0]. Weeks (1 to 6) and percentages
      // (10 to 35) depend on p alone, so they recur in every document.
      text +=
          "In project " + std::to_string(d * 6 + p) + " at " + kJobs[(d + p) % 6] +
          " the team faced a deadline. I planned the work with the product manager, wrote the design, and we "
          "shipped it " +
          std::to_string(p + 1) +
          " weeks early. Customers noticed fewer errors and support tickets fell by " +
          std::to_string(10 + p * 5) + " percent.\n\n";
    }
    docs.push_back({"notes-" + std::to_string(d) + ".md", text});
  }
  return docs;
}

const AnswerContext& context() {
  // Built on the first call and then shared, read-only, by all the benchmarks, so each question is
  // answered from identical input.
  static const AnswerContext c = [] {
    AnswerContext x;
    x.cv_text = two_page_cv();
    x.documents = documents();
    x.role = "Senior Backend Engineer";
    x.company = "Northwind Pay";
    x.job_description =
        "You will design and run the services that authorise and settle card payments for 40,000 merchants. "
        "We work in Kotlin and Java on AWS, with Kafka for events and PostgreSQL for storage.";
    return x;
  }();
  return c;
}

void answer(benchmark::State& state, const char* question) {
  // Fetched before the timed loop, so building the text is not counted. Each iteration then times
  // one whole compose_answer call, and DoNotOptimize keeps its result from being discarded as
  // unused.
  const auto& c = context();
  for (auto _ : state) benchmark::DoNotOptimize(compose_answer(c, question));
}

BENCHMARK_CAPTURE(answer, introduction, "Tell me about yourself.")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(answer, behavioural, "Tell me about a time you worked under pressure.")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(answer, weakness, "What is your biggest weakness?")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(answer, motivation, "Why this company?")->Unit(benchmark::kMillisecond);
// Kafka occurs in the CV and the job description but in none of the 20 documents.
BENCHMARK_CAPTURE(answer, technical, "What is your experience with Kafka?")->Unit(benchmark::kMillisecond);
// Rust occurs nowhere in the CV, the documents or the job description, so this case times a
// question the material has no mention of.
BENCHMARK_CAPTURE(answer, unknown, "Have you worked with Rust?")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
