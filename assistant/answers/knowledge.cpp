/*
 * Picks a ready-made spoken explanation for an interview question by looking for word stems in it.
 * The question is flattened into one string of words with a space on both sides of each, a few
 * extra marker words are appended for spellings that would otherwise be missed, and the table of
 * subjects is then searched from top to bottom. The first subject with a matching stem supplies
 * the whole answer; nothing is scored or combined. The table is constant, so calls share no
 * changing state.
 */
#include "assistant/answers/knowledge.h"

#include <cctype>
#include <vector>

#include "assistant/answers/text_tools.h"

namespace velmo::assistant {
namespace {

struct Subject {
  // A stem may hold a space, as "slow query" does, and then matches two neighbouring words, the
  // second again only by its beginning. The views point at string literals, which live as long as
  // the program; a stem built at run time would need an owner.
  std::vector<std::string_view> stems;  // any one of them, at the start of a question word
  std::string_view explanation;
};

// Row order is priority. "How would you cache a slow query?" fits both the "cach" row and the
// "index" row, and gets the caching answer because that row comes first. Put a narrow subject
// above a broad one such as "scal", and check which questions a new short stem would take from the
// rows below it.
const std::vector<Subject> kSubjects = {
    {{"ratelimit", "limiter", "throttl"},
     "I would use a token bucket per client: each client gets a budget of requests that refills at a fixed "
     "rate, "
     "and a request that finds the bucket empty gets a 429 answer with a retry hint. With several servers I "
     "would "
     "keep the counters in a shared store such as Redis, so every instance sees the same budget."},
    {{"shortener", "shorten"},
     "I would store each long address under a short key made from a counter in base 62, cache the popular "
     "keys "
     "and answer with a redirect. Reads far outnumber writes, so the design is mostly about fast lookups."},
    {{"cach"},
     "I would put the cache in front of the slow reads, give entries an expiry that matches how stale the "
     "data "
     "may be, and decide up front how a write invalidates them, because stale entries cause most caching "
     "bugs."},
    {{"reliab", "uptime", "outage", "incident"},
     "I start by agreeing on service level objectives, then alert on what users feel, such as errors and "
     "latency, rather than on every metric. Every incident gets a blameless review with an owner for each "
     "action."},
    {{"a/b", "experiment", "split test"},
     "I write down the hypothesis and the one metric that decides it before starting, work out the sample "
     "size, "
     "assign users at random, and do not stop early just because the numbers look good."},
    {{"prioriti", "prioritiz", "backlog"},
     "I weigh each item by its reach, its impact, how confident we are and the effort it takes, check it "
     "against "
     "the goal we agreed for the quarter, and say openly what we will not do."},
    {{"nosql", "relational"},
     "A relational database gives me joins, transactions and a schema that protects the data, while a "
     "document or "
     "key-value store trades some of that for simpler scaling and flexible records. I start relational "
     "unless "
     "the access pattern clearly says otherwise."},
    {{"microservice", "monolith"},
     "I would start with a well-structured monolith and split out a service only where a team or a scaling "
     "need "
     "clearly calls for it, because every service boundary adds network calls, deployments and on-call "
     "work."},
    {{"graphql"},
     "REST keeps each resource at its own address and caches well; GraphQL lets a client ask for exactly the "
     "fields it needs in one request, at the cost of harder caching and the need to guard against very "
     "costly "
     "queries."},
    {{"index", "slow query", "slow queries"},
     "I read the query plan first, add an index that matches the filter and sort columns, and check the cost "
     "on "
     "writes, because every index slows down inserts and updates."},
    {{"decision", "data driven", "metric"},
     "I start from the decision we need to make, pick the few numbers that would change it, and check them "
     "against what users tell us, because a metric without context can mislead."},
    {{"stakeholder"},
     "I meet the key stakeholders early, write down what each of them needs and agree on one shared goal, so "
     "later trade-offs are argued against that goal rather than against opinions."},
    {{"deploy", "rollout", "rollback", "downtime", "release"},
     "I ship each change with a rolling or blue-green deploy behind health checks, watch errors and latency "
     "while it goes out, and roll back automatically when they move. Risky changes go out behind a feature "
     "flag "
     "to a small share of users first."},
    {{"scal"},
     "I find the bottleneck with measurements before changing anything, then keep services stateless so they "
     "scale out, move slow work onto queues, and cache or partition the data that is read most."},
    {{"testing", "test strategy", "unit test"},
     "I keep most tests small and fast around the core logic, add a few integration tests over the real "
     "boundaries, and make every bug fix start with a test that fails."},
};

}  // namespace

std::string explanation_for(std::string_view question) {
  // The leading space lets the first word match too, since every stem is searched for with a space
  // before it. Each word adds its own trailing space, so markers appended later also start after
  // one.
  std::string joined = " ";
  for (const auto& w : words_of(question)) joined += w + " ";
  // "a/b" is two words to words_of(); "rate limiter" is one idea.
  std::string lowered;
  // The cast to unsigned char matters: tolower is undefined for negative values, which the bytes
  // of non-ASCII letters can be where char is signed.
  for (char c : question) lowered += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Looks in the lowered question because the slash is still there, so "A/B" is found too; the
  // marker then matches the "a/b" stem.
  if (lowered.find("a/b") != std::string::npos) joined += "a/b ";
  // "rate limiting" holds none of the first row's stems, since "limiter" does not fit "limiting".
  // The marker lets it match "ratelimit".
  if (joined.find(" rate limit") != std::string::npos) joined += "ratelimit ";
  // The space before the stem ties it to the start of a word: "scal" finds "scale" and "scaling"
  // but not "upscale".
  for (const auto& s : kSubjects)
    for (auto stem : s.stems)
      if (joined.find(" " + std::string(stem)) != std::string::npos) return std::string(s.explanation);
  // No stem matched; the empty string tells the caller there is no explanation to offer.
  return {};
}

}  // namespace velmo::assistant
