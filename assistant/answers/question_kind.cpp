/*
 * Sorts a question by looking for fixed phrases in its words, with no scoring: the checks run from
 * top to bottom and the first match decides. Narrow subjects such as salary or notice period come
 * before broad wording such as "have you" or "what is", which would otherwise claim them. Moving a
 * check or adding a short phrase to an early list can therefore change the kind of questions that
 * later lists now handle.
 */
#include "assistant/answers/question_kind.h"

#include <string>
#include <vector>

#include "assistant/answers/coding_answer.h"
#include "assistant/answers/text_tools.h"

namespace velmo::assistant {
namespace {

// `padded` must start and end with a space and have single spaces between words, as kind_of builds
// it; otherwise the first or last word could not match.
bool has(const std::string& padded, std::string_view phrase) {
  return padded.find(" " + std::string(phrase) + " ") != std::string::npos;
}

bool any(const std::string& padded, std::initializer_list<std::string_view> phrases) {
  for (auto p : phrases)
    if (has(padded, p)) return true;
  return false;
}

// Only the start of the word is fixed, so "strength" also finds "strengths". A stem that ends in a
// space matches the whole word again.
bool any_prefix(const std::string& padded, std::initializer_list<std::string_view> stems) {
  for (auto s : stems)
    if (padded.find(" " + std::string(s)) != std::string::npos) return true;
  return false;
}

}  // namespace

QuestionKind kind_of(std::string_view question, bool coding_session) {
  // The words with a space at each end, so that phrases match whole words only.
  std::string q = " ";
  for (const auto& w : words_of(question)) q += w + " ";
  // Outside a coding session the same question goes on through the lists, and the check near the
  // end makes it technical if nothing matches sooner.
  if (coding_session && is_coding_question(question)) return QuestionKind::coding;
  // Comes first among the phrase lists, so "Do you have any questions about the salary?" is an
  // invitation to ask, not a salary question.
  if (any(q, {"questions for us", "questions for me", "any questions", "anything you would like to ask",
              "anything you'd like to ask", "like to ask us", "want to ask us"}))
    return QuestionKind::their_questions;
  // The space after "pay" keeps "payments" from counting as a question about salary.
  if (any_prefix(q, {"salary", "compensation", "pay ", "paid", "package", "rate expectation"}) ||
      any(q, {"expected pay", "how much", "day rate"}))
    return QuestionKind::salary;
  if (any(q,
          {"notice period", "when can you start", "when could you start", "start date", "available to start",
           "your availability", "how soon", "earliest you could start", "when would you be available"}))
    return QuestionKind::availability;
  if (any_prefix(q, {"weakness", "weak point", "weak spot", "area of improvement", "areas of improvement",
                     "area for improvement", "development area", "improve on", "worst quality"}))
    return QuestionKind::weaknesses;
  // Has to come before the technical check, where the "what are" in "What are your strengths?"
  // would match.
  if (any_prefix(q, {"strength", "strong point", "best at", "good at", "why should we hire", "what makes you",
                     "unique", "greatest asset", "colleagues say", "manager say", "stand out"}))
    return QuestionKind::strengths;
  if (any(q,
          {"five years", "5 years", "ten years", "career goals", "your goals", "long term", "see yourself"}))
    return QuestionKind::goals;
  if (any(q, {"about yourself", "introduce yourself", "your background", "walk me through your cv",
              "walk me through your resume", "through your career", "through your cv", "through your resume",
              "who are you", "your story", "your journey"}))
    return QuestionKind::introduction;
  // Besides the listed phrases, "why" in a question of at most four words counts, which covers
  // short forms such as "Why our team?" that no list could spell out.
  if (any(q, {"why this company",
              "why us",
              "why do you want",
              "why are you interested",
              "why would you like",
              "what attracts you",
              "what interests you",
              "why are you applying",
              "why did you apply",
              "why this role",
              "why this job",
              "why are you leaving",
              "why leave",
              "why do you want to leave",
              "what do you know about us",
              "what do you know about our",
              "why join",
              "motivates you",
              "motivated",
              "excites you",
              "why work"}) ||
      (has(q, "why") && words_of(question).size() <= 4))
    return QuestionKind::motivation;
  // "Have you worked with Rust?" asks about a tool; "Have you built teams before?" for a story.
  if (any(q, {"have you worked with", "have you used", "have you ever used", "have you ever worked with",
              "are you familiar", "do you know", "have you heard"}))
    return QuestionKind::technical;
  // "have you" is broad enough to take in nearly everything asked about the past, so a narrower
  // "have you ..." phrase has to be tested above this point.
  if (any(q, {"a time",          "time when",     "have you",        "did you ever",  "time you",
              "an example",      "a situation",   "situation where", "have you ever", "tell me about a",
              "tell us about a", "describe a",    "conflict",        "disagree",      "disagreement",
              "a mistake",       "failure",       "failed",          "difficult",     "challenge",
              "challenging",     "proud",         "proudest",        "achievement",   "under pressure",
              "tight deadline",  "a project you", "biggest project", "hardest",       "last project",
              "a decision"}))
    return QuestionKind::behavioural;
  // Tells questions about the person from questions about a subject. "What is your favourite
  // book?" sets this, so "what is" does not make it technical. "What is your view on
  // microservices?" leaves it false through "view on", and "what is" then does.
  const bool about_you =
      any(q, {"what is your", "what are your", "what's your", "what was your"}) &&
      !any(q, {"experience with", "experience of", "approach to", "view on", "opinion on"});
  if (is_coding_question(question) || (!about_you && any(q, {"what is", "what are", "what's"})) ||
      any(q, {"how does", "how do", "how would you design", "explain", "difference between", "how would you",
              "what do you know about", "experience with", "worked with", "familiar with", "used",
              "when would you use", "pros and cons", "trade offs", "tradeoffs", "approach to", "how you"}))
    return QuestionKind::technical;
  // Reached when no phrase matched, including for a question with no words.
  return QuestionKind::other;
}

}  // namespace velmo::assistant
