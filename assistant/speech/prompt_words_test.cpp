/*
 * Runs both functions on fixed sentences and compares whole strings, so a change to the term rules
 * or to the spacing of the line shows up here. No audio or model is needed.
 */
#include "assistant/speech/prompt_words.h"

#include <gtest/gtest.h>

namespace velmo::assistant {
namespace {

// Go, Python, Kubernetes and Redis are missing from the expected line because one leading capital
// does not make a term; the second PostgreSQL is dropped as a duplicate.
TEST(SpeechPrompt, NamesTheRoleTheCompanyAndTheCvsTechnicalTerms) {
  const std::string cv =
      "Jane Doe\nSenior engineer at Lumen (2019-2024). Built services in Go and Python on Kubernetes;\n"
      "tuned PostgreSQL and Redis; AWS (EC2, S3), gRPC, C++ and C#, Node.js. Led a team of 5.\n"
      "Skills: JavaScript, TypeScript, PostgreSQL, REST.";
  EXPECT_EQ(
      speech_prompt(" Backend Engineer ", "Acme", cv),
      "Backend Engineer at Acme. PostgreSQL, AWS, EC2, S3, gRPC, C++, C#, Node.js, JavaScript, TypeScript, "
      "REST.");
  // The limit of one ends the scan before AWS is reached.
  EXPECT_EQ(speech_prompt("", "", "PostgreSQL and AWS", 1), "PostgreSQL.");
  EXPECT_EQ(speech_prompt("Designer", "", "I like drawing."), "Designer.");
  EXPECT_EQ(speech_prompt("", "", ""), "");
}

TEST(SpellTerms, MendsNearMissesOfThePromptsTermsOnly) {
  const std::string prompt = "Backend engineer at Acme. PostgreSQL, JavaScript, Kubernetes, REST, gRPC.";
  struct Case {
    const char* heard;
    const char* written;
  };
  // Of this prompt only PostgreSQL and JavaScript can replace anything: Kubernetes is not picked
  // as a term, and REST and gRPC have four letters.
  const Case cases[] = {
      {"Tell me about a time you tuned the slow-poster SQL query.",
       "Tell me about a time you tuned the slow-PostgreSQL query."},
      {"Have you used java script on the front end?", "Have you used JavaScript on the front end?"},
      {"How do you run postgresql backups?", "How do you run PostgreSQL backups?"},
      {"We moved to Postgre SQL last year.", "We moved to PostgreSQL last year."},
      // Not near enough, or too short to tell from an ordinary word.
      {"Tell me about the rest of your team.", "Tell me about the rest of your team."},
      {"What is your biggest weakness?", "What is your biggest weakness?"},
      {"Where do you see yourself in five years?", "Where do you see yourself in five years?"},
  };
  for (const auto& c : cases) EXPECT_EQ(spell_terms(c.heard, prompt), c.written) << c.heard;
  EXPECT_EQ(spell_terms("slow poster SQL", ""), "slow poster SQL");
}

}  // namespace
}  // namespace velmo::assistant
