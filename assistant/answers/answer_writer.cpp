// The suggested answer: the kind of question decides the shape (a story, a strength with its
// evidence, an honest bridge), and the user's own facts, ranked against the question, the role
// and the job description, fill it. The job description steers the choice and is never quoted.
#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <numeric>
#include <set>

#include "assistant/answers/answerer.h"
#include "assistant/answers/coding_answer.h"
#include "assistant/answers/facts.h"
#include "assistant/answers/knowledge.h"
#include "assistant/answers/language_model.h"
#include "assistant/answers/phrasing.h"
#include "assistant/answers/question_kind.h"
#include "assistant/answers/text_tools.h"

namespace velmo::assistant {

// Defined outside the unnamed namespace because a session's context can carry one in `read`, which
// spares parsing the same documents for each question.
struct ReadDocuments {
  std::vector<Fact> facts;  // each document's facts, then its summary's sentences, in order
};

namespace {

// An answer aims for 40 to 120 words, or up to 80 when the instructions ask for a short one.
constexpr std::size_t kMinWords = 40, kMaxWords = 120, kShortMaxWords = 80;
// Weights are relative to 1.0 for a word of the question itself. kJobWeight must stay below
// kExpansionWeight: read_material uses the latter as the cut that keeps role and job words out of
// the question's own score.
constexpr double kExpansionWeight = 0.4, kJobWeight = 0.1, kFocusWeight = 0.5;
// An expanded word counts for a little more when judging whether a fact answers the question at all.
constexpr double kOwnExpansionWeight = 0.5;

// Questions whose words rarely appear in a CV, mapped to words that do.
const std::map<std::string, std::vector<std::string>, std::less<>> kExpansions = {
    {"strength", {"led", "built", "improved", "delivered", "result"}},
    {"weakness", {"improve", "learn", "feedback", "delegate"}},
    {"conflict", {"disagreement", "disagreed", "stakeholder", "resolved", "aligned", "proposed"}},
    {"disagree", {"disagreement", "disagreed", "stakeholder", "resolved", "proposed"}},
    {"leadership", {"led", "team", "mentored", "coached"}},
    {"lead", {"team", "managed", "mentored", "coached"}},
    {"failure", {"mistake", "incident", "outage", "wrong", "lesson", "removed", "once"}},
    {"fail", {"mistake", "incident", "outage", "wrong", "lesson", "removed", "once"}},
    {"mistake", {"incident", "wrong", "lesson", "removed", "once"}},
    {"challenge", {"difficult", "incident", "peak", "deadline", "rewrite", "pulled"}},
    {"difficult", {"incident", "peak", "deadline", "disagreed", "race"}},
    {"problem", {"incident", "found", "fix", "race", "leak"}},
    {"pressure", {"incident", "peak", "deadline", "night", "hour", "pulled", "launch", "still"}},
    {"deadline", {"early", "ahead", "plan", "week", "month"}},
    {"achievement", {"reduced", "increased", "improved", "delivered", "grew", "cut"}},
    {"proud", {"reduced", "increased", "improved", "delivered", "grew", "cut"}},
    {"team", {"collaborated", "colleague", "cross", "mentored", "coached"}},
    {"stakeholder", {"sales", "engineering", "aligned", "roadmap", "agreed"}},
    {"prioriti", {"roadmap", "priority", "backlog", "trade"}},
    {"customer", {"user", "client", "interview", "feedback"}},
    {"data", {"metric", "analysis", "sql", "experiment"}},
    {"mentor", {"mentored", "coached", "junior", "taught"}},
    {"improve", {"reduced", "cut", "improved", "faster"}},
    {"scale", {"latency", "traffic", "million", "throughput"}},
    {"deploy", {"downtime", "migration", "release", "rollout", "reliability", "post-mortem"}},
    {"release", {"downtime", "rollout", "launch", "shipped"}},
    {"downtime", {"migration", "reliability", "incident", "on-call"}},
};

// Two lists in step: weights[i] belongs to terms[i], so both grow together in add. A word that
// occurs twice is entered twice and counts twice.
struct Query {
  std::vector<std::string> terms;
  std::vector<double> weights;
  void add(std::string_view text, double weight) {
    for (auto& t : terms_of(text)) {
      terms.push_back(std::move(t));
      weights.push_back(weight);
    }
  }
};

// Gathers everything that should steer the choice of facts, in falling order of trustworthiness to
// the question: its own words, what they expand to, then the role, the job description and the
// user's wishes.
Query query_of(std::string_view question, const AnswerContext& c, double job_weight) {
  Query q;
  q.add(question, 1.0);
  // The count is taken before anything is added, so expansions are not expanded in turn:
  // "strength" brings in "improved", which begins with the key "improve" and would pull in that
  // entry's words as well.
  const std::size_t own = q.terms.size();
  // A key matches any term that begins with it, and one term can match several: "leadership" takes
  // the words of both "leadership" and "lead". The loop goes by index because add can move the
  // vector's storage.
  for (std::size_t i = 0; i < own; ++i)
    for (const auto& [key, extra] : kExpansions)
      if (q.terms[i].rfind(key, 0) == 0)
        for (const auto& e : extra) q.add(e, kExpansionWeight);
  q.add(c.role, job_weight);
  // A third of the role's weight, about 0.033 a word, so thirty words of the description weigh as
  // much as one word of the question.
  q.add(c.job_description, job_weight / 3);
  // Only sentences that open with one of these verbs count, so "Focus on payments" steers the
  // ranking while "Keep answers short" leaves it alone.
  for (const auto& sentence : sentences_of(c.instructions)) {
    const auto w = words_of(sentence);
    if (!w.empty() && (w[0] == "focus" || w[0] == "highlight" || w[0] == "emphasise" || w[0] == "emphasize" ||
                       w[0] == "mention" || w[0] == "stress"))
      q.add(sentence, kFocusWeight);
  }
  return q;
}

// Chooses between the two wordings most writers carry, one for product and delivery roles and one
// for engineers. The CV's title is used when the session names no role. Whole words are compared,
// so "Product Owner" counts and "Production Engineer" does not.
bool product_side(const AnswerContext& c, const Profile& p) {
  const auto w = words_of(c.role.empty() ? p.title : c.role);
  for (const auto& word : w)
    if (word == "product" || word == "program" || word == "programme" || word == "project" ||
        word == "delivery" || word == "owner")
      return true;
  return false;
}

// A skill inside a sentence: "Product discovery" → "product discovery"; "Java", "A/B testing"
// and "Spring Boot" stay as they are.
std::string in_sentence(const std::string& skill) {
  // Single words are kept because they are often names. The early return also covers an empty
  // skill, on which substr(1) below would throw.
  if (skill.find(' ') == std::string::npos) return skill;
  // The skill is lowered only if lowering changes nothing after the first letter: "Product
  // discovery" qualifies, while "Spring Boot" has a second capital and is taken for a name.
  return lower_title(skill).substr(1) == skill.substr(1) ? lower_first(skill) : skill;
}

// Never empty, so callers can put it into a sentence without a test. write_motivation compares the
// result with "this role", so that wording has to change in both places.
std::string role_phrase(const AnswerContext& c) {
  const std::string role = trimmed(c.role), company = trimmed(c.company);
  if (!role.empty() && !company.empty()) return "the " + role + " role at " + company;
  if (!role.empty()) return "the " + role + " role";
  if (!company.empty()) return "this role at " + company;
  return "this role";
}

// Comes without a closing comma or full stop, which the callers add. A fact without an employer
// gives an empty string even if it names a role, and callers choose another opening for it.
std::string where(const Fact& f) {
  if (!f.employer.empty() && !f.role.empty())
    return "as " + with_article(lower_title(f.role)) + " at " + f.employer;
  if (!f.employer.empty()) return "at " + f.employer;
  return {};
}

// Compares the whole first word, so "a" does not match "after". A text without words matches
// nothing.
bool starts_with_word(std::string_view s, std::initializer_list<std::string_view> openers) {
  const auto w = words_of(s);
  if (w.empty()) return false;
  for (auto o : openers)
    if (w[0] == o) return true;
  return false;
}

// Everything the user's material says, read once per answer.
struct Material {
  // The vectors go by position: scores[i] and question_scores[i] belong to facts[i]. The writers
  // hold pointers into `facts` and tell facts apart by address, so the vector must not change once
  // read_material has filled it.
  Profile cv;
  std::vector<Fact> facts;              // the CV's facts first, then the documents'
  std::vector<double> scores;           // against the question, the role and the job description
  std::vector<double> question_scores;  // against the question's own words alone

  // The highest-scoring fact that passes `fits` and is not in `used`, or null when none does.
  // Writers pass `used` to keep one fact from being told twice.
  const Fact* best(const std::function<bool(const Fact&)>& fits,
                   const std::set<const Fact*>& used = {}) const {
    const Fact* out = nullptr;
    double best_score = 0;
    for (std::size_t i = 0; i < facts.size(); ++i) {
      const Fact& f = facts[i];
      if (!fits(f) || used.count(&f)) continue;
      // A figure makes a claim checkable: it tips a tie.
      const double s = scores[i] + (f.has_number ? 0.15 : 0) + (f.source == "cv" ? 0.1 : 0);
      // The first fitting fact is taken even at a score of zero, so a question that matches
      // nothing still gets one; answers_question is there to judge whether it is relevant. The
      // bonuses add up: a CV fact with a figure at 1.0 reaches 1.25 and beats a plain document
      // fact at 1.2. On an exact tie the earlier fact stays.
      if (!out || s > best_score) out = &f, best_score = s;
    }
    return out;
  }
  double score_of(const Fact* f) const {
    for (std::size_t i = 0; i < facts.size(); ++i)
      if (&facts[i] == f) return scores[i];
    return 0;
  }
  // Whether the fact answers the question itself, not only the job around it.
  bool answers_question(const Fact* f) const {
    // The fact is found by its address, so it must be a pointer that best returned; a copy with
    // the same text gives false. The score must be above 1.0, not equal to it.
    for (std::size_t i = 0; i < facts.size(); ++i)
      if (&facts[i] == f) return question_scores[i] > 1.0;
    return false;
  }
};

// A plain statement counts as a story when it comes from a document but not when it comes from the
// CV, where only achievements and stories do.
bool is_story(const Fact& f) {
  return f.kind == FactKind::achievement || f.kind == FactKind::story ||
         (f.kind == FactKind::statement && f.source != "cv");
}

// Reads the CV, adds the documents' facts and scores the lot twice: once with all the query's
// terms to rank facts, once with the question's own to judge whether a fact answers it.
Material read_material(const AnswerContext& c, const Query& q) {
  Material m;
  m.cv = read_profile(c.cv_text);
  for (auto& f : m.cv.facts) m.facts.push_back(f);
  // Documents already read for the session are reused; otherwise they are parsed now.
  const auto documents = c.read ? c.read : read_documents(c.documents);
  m.facts.insert(m.facts.end(), documents->facts.begin(), documents->facts.end());
  std::vector<std::string> texts;
  // Role and employer are part of the scored text, so a question that names a former employer
  // finds the facts from that job even if their sentences do not mention it.
  for (const auto& f : m.facts) texts.push_back(f.text() + " " + f.role + " " + f.employer);
  m.scores = Bm25(texts).scores(q.terms, q.weights);
  // Words too common in CVs to show that a fact answers the question.
  static const std::set<std::string, std::less<>> weak = {
      "design",   "run",     "make",  "use",        "work",      "service",  "system", "sure",
      "stay",     "get",     "go",    "take",       "way",       "thing",    "need",   "want",
      "project",  "problem", "new",   "good",       "day",       "week",     "book",   "handle",
      "approach", "think",   "know",  "experience", "favourite", "favorite", "like",   "love",
      "enjoy",    "best",    "worst", "year",       "decision",  "data"};
  Query own;
  // Picks the terms for the second score. Words of the question keep 1.0, expansions go from 0.4
  // to 0.5, and role and job words at 0.1 or less fall below the cut. Terms from a "focus on"
  // sentence, at 0.5, pass it too.
  for (std::size_t i = 0; i < q.terms.size(); ++i) {
    // The question's own words and what they expand to; not the role or job description.
    if (q.weights[i] < kExpansionWeight || weak.count(q.terms[i])) continue;
    own.terms.push_back(q.terms[i]);
    // Comparing with 1.0 exactly works because query_of passes that same literal and nothing is
    // computed from it.
    own.weights.push_back(q.weights[i] == 1.0 ? 1.0 : kOwnExpansionWeight);
  }
  // Built from the same texts in the same order, so these scores line up with `facts` as the first
  // ones do.
  m.question_scores = Bm25(texts).scores(own.terms, own.weights);
  return m;
}

// The sentences of a fact as the user tells them.
std::vector<std::string> told(const Fact& f) {
  // Gives one sentence for each of the fact's, in the same order, so story can use an index into
  // one for the other. Callers take front() without a test and so rely on a fact having at least
  // one sentence.
  std::vector<std::string> out;
  for (const auto& s : f.sentences) out.push_back(first_person(s));
  return out;
}

// What the role and the user have in common, as single words or the user's skill names, never
// the job description's sentences: the CV's skills the job description names first, then the
// nouns both use ("payments", "roadmap").
std::vector<std::string> shared_topics(const AnswerContext& c, const Material& m, std::size_t limit) {
  // Fills one list in two passes up to `limit`: first whole skills, then single nouns if there is
  // room left. An empty job description gives an empty list, and callers then use a general
  // phrase.
  std::vector<std::string> out;
  const auto job = terms_of(c.job_description);
  const std::set<std::string> job_terms(job.begin(), job.end());
  // Every term of a skill has to occur in the description: for "Product discovery" a description
  // that says only "product" is not enough.
  for (const auto& s : m.cv.skills) {
    const auto t = terms_of(s);
    if (out.size() < limit && !t.empty() &&
        std::all_of(t.begin(), t.end(), [&](auto& x) { return job_terms.count(x); }))
      out.push_back(s);
  }
  // The words of all facts and of the CV's summary, against which the description's nouns are
  // checked, so nothing is claimed that the user's material does not mention.
  std::set<std::string> own;
  for (const auto& f : m.facts)
    for (auto& t : terms_of(f.text())) own.insert(std::move(t));
  for (const auto& s : m.cv.summary)
    for (auto& t : terms_of(s)) own.insert(std::move(t));
  // Nouns a job description and a CV share that say something about the work.
  static const std::set<std::string, std::less<>> subjects = {
      "payment",  "booking",      "roadmap",    "reliability",    "api",         "platform",  "merchant",
      "customer", "patient",      "clinic",     "healthcare",     "experiment",  "metric",    "research",
      "security", "fraud",        "onboarding", "retention",      "pricing",     "growth",    "analytics",
      "data",     "subscription", "logistics",  "infrastructure", "cloud",       "mobile",    "search",
      "backend",  "frontend",     "database",   "incident",       "stakeholder", "discovery", "reminder",
      "triage",   "marketplace",  "billing",    "scheduling"};
  // Goes through the description in its own order, so a noun it names early comes first. The test
  // uses the reduced term, but the word is added as the description spells it: "payments" is
  // looked up as "payment" and shown as "payments".
  for (const auto& w : words_of(c.job_description)) {
    if (out.size() >= limit) break;
    const auto t = terms_of(w);
    if (t.size() != 1 || !subjects.count(t[0]) || !own.count(t[0])) continue;
    // Compares with the terms of what is already listed, so a noun is left out when a chosen skill
    // contains it or when it has come up before in another form.
    bool seen = false;
    for (const auto& o : out)
      for (const auto& ot : terms_of(o)) seen |= ot == t[0];
    if (!seen) out.push_back(w);
  }
  return out;
}

void add_mentions(AnswerText& a, const AnswerContext& c) {
  for (const auto& sentence : sentences_of(c.instructions)) {
    const auto words = words_of(sentence);
    for (std::string_view verb : {"mention", "highlight", "emphasise", "emphasize", "stress"}) {
      // The verb has to come first and be followed by something, so a sentence that merely
      // contains "stress" is not spoken.
      if (words.size() > 1 && words[0] == verb) {
        std::string rest = trimmed(trimmed(sentence).substr(verb.size()));
        if (rest.empty()) break;
        // The user's own end mark is kept; a full stop is added only when there is none.
        if (rest.back() != '.' && rest.back() != '!' && rest.back() != '?') rest += '.';
        a.add("I would also " + std::string(verb) + " " + rest, true);
        break;
      }
    }
  }
}

// Whole words are compared, so a short entry such as "k" matches when it stands alone and not
// inside another word.
bool instruction_mentions(std::string_view sentence, std::initializer_list<std::string_view> words) {
  const auto w = words_of(sentence);
  for (auto want : words)
    if (std::find(w.begin(), w.end(), want) != w.end()) return true;
  return false;
}

// The first sentence of the instructions that talks about `words`, as the user said it.
std::string instruction_about(const AnswerContext& c, std::initializer_list<std::string_view> words) {
  // The order of the sentences decides, not the order of `words`: the earliest sentence with any
  // of them wins. An empty result means the user said nothing on the subject.
  for (const auto& s : sentences_of(c.instructions)) {
    const auto w = words_of(s);
    for (auto want : words)
      if (std::find(w.begin(), w.end(), want) != w.end()) return first_person(s);
  }
  return {};
}

// Prefers the CV's own first summary sentence to one built from the title. Empty when the CV has
// neither, as happens when the facts come from documents alone.
std::string opening_line(const Material& m) {
  if (!m.cv.summary.empty()) return first_person(m.cv.summary.front());
  if (!m.cv.title.empty()) return "I am " + with_article(lower_title(m.cv.title)) + ".";
  return {};
}

// `q` must be in lower case already. Parts of words are matched on purpose, so "persuad" covers
// "persuade" and "persuading".
std::string lesson(const std::string& q, bool product) {
  auto has = [&](std::initializer_list<std::string_view> ws) {
    for (auto w : ws)
      if (q.find(w) != std::string::npos) return true;
    return false;
  };
  // The first group that matches wins, so the more telling subjects come first: "a conflict in
  // your team" gets the lesson on disagreement, although "team" would match further down.
  if (has({"conflict", "disagree", "stakeholder", "persuad", "convinc"}))
    return "What I took from it is that a disagreement settles fastest when both sides look at the same "
           "facts "
           "and agree on what success means.";
  if (has({"fail", "mistake", "wrong", "regret"}))
    return "What I took from it is to raise a problem early and say plainly what went wrong, because that is "
           "what keeps a team's trust.";
  if (has({"lead", "mentor", "team", "manage"}))
    return "What I took from it is that people do their best work when they own a clear part of the problem "
           "and "
           "get honest feedback quickly.";
  if (has({"pressure", "deadline", "stress", "urgent"}))
    return "What I took from it is to keep calm, cut the problem into small steps and keep everyone informed "
           "while we work.";
  if (has({"difficult", "hard", "challeng", "problem", "bug", "incident"}))
    return "What I took from it is to find the cause before reaching for a fix, and to keep people told what "
           "is "
           "happening while we work on it.";
  // No group matched, so the lesson speaks of measuring, in words that suit the role.
  return product
             ? "What I took from it is to agree on the outcome first and measure it, so the team knows when "
               "the work has paid off."
             : "What I took from it is to measure before and after, so the result speaks for itself.";
}

// How a story opens, after what the question asks about.
std::string story_opener(const std::string& q) {
  auto has = [&](std::initializer_list<std::string_view> ws) {
    for (auto w : ws)
      if (q.find(w) != std::string::npos) return true;
    return false;
  };
  // Here too the first match decides, and `q` must be in lower case. Mistakes and setbacks have
  // separate openings, where lesson treats them as one group.
  if (has({"conflict", "disagree", "persuad", "convinc"})) return "The clearest disagreement I can think of";
  if (has({"mistake", "wrong", "regret"})) return "A mistake I learned from";
  if (has({"fail", "setback"})) return "A setback I learned a lot from";
  if (has({"pressure", "deadline", "stress", "urgent"}))
    return "My clearest example of working under pressure";
  if (has({"lead", "mentor", "manage"})) return "My best example of leading";
  if (has({"proud", "achievement", "success"})) return "The work I am proudest of";
  if (has({"difficult", "hard", "challeng", "problem"})) return "The hardest problem I can point to";
  return "A good example";
}

// Situation, action and result from one project.
void story(AnswerText& a, const Fact& f, const Material& m, const std::string& q, bool product) {
  // Builds the answer in a fixed order: an opening that echoes the question, the fact's sentences,
  // a lesson, and at most one more fact from the same job.
  const auto sentences = told(f);
  const std::string opener = story_opener(q);
  std::size_t next = 0;
  // A first sentence that sets the scene is joined to the opening: "During the spring launch the
  // queue stalled." becomes "A good example: during the spring launch the queue stalled." This
  // needs a second sentence to carry the action, so a fact of one sentence takes the other path.
  if (starts_with_word(f.sentences.front(), {"during", "when", "while", "after", "in", "at", "our", "the",
                                             "a", "an", "before", "last", "once"}) &&
      sentences.size() > 1) {
    a.add(opener + ": " + lower_first(f.sentences.front()), true);
    // The first sentence has been told in the opening, so the loop below starts with the second.
    next = 1;
  } else if (const auto w = where(f); !w.empty()) {
    // The opening names only the place, so `next` stays 0 and the fact is told from its first
    // sentence.
    a.add(opener + " comes from my time " + w + ".", true);
  } else {
    a.add(opener + " comes from my own work.", true);
  }
  for (std::size_t i = next; i < sentences.size(); ++i) {
    const bool result = i > next && !starts_with_word(sentences[i], {"i"});
    a.add(result ? "As a result, " + lower_first(sentences[i]) : sentences[i], true);
  }
  a.add(lesson(q, product));
  // Another fact from the same job, when the story is short.
  if (!f.employer.empty()) {
    // The employer is known not to be empty at this point; without that test, all facts that name
    // no employer would pass for one job.
    if (const Fact* more =
            m.best([&](const Fact& o) { return &o != &f && o.employer == f.employer && is_story(o); }))
      a.add("In the same role, " + lower_first(told(*more).front()));
  }
}

// The question's words with a space at each end, for matching whole phrases.
struct Asked {
  // Starts with a space and adds one after each word, so every word has a space on both sides,
  // including the first and the last.
  std::string padded = " ";
  explicit Asked(std::string_view question) {
    for (const auto& w : words_of(question)) padded += w + " ";
  }
  bool has(std::initializer_list<std::string_view> phrases) const {
    // "why you" matches only where the two words stand side by side, and "cv" does not match
    // inside a longer word. Phrases must be given in the form words_of produces, in lower case and
    // without punctuation.
    for (auto p : phrases)
      if (padded.find(" " + std::string(p) + " ") != std::string::npos) return true;
    return false;
  }
};

// Goes from who the user is, through studies if asked for, to the newest jobs, and closes on the
// role. Up to three jobs are told for a walk through the CV and up to two otherwise.
std::string write_introduction(const AnswerContext& c, const Material& m, const Asked& q, bool product) {
  AnswerText a;
  a.add(opening_line(m), true);
  // "Walk me through your CV" goes job by job; "your background" starts from education.
  const bool whole_cv = q.has({"cv", "resume", "career", "journey"});
  const bool background = q.has({"background"});
  if (background) {
    for (const auto& f : m.facts) {
      // Only the first education entry is used: the break at the end of the loop applies whether
      // or not it could be split.
      if (f.kind != FactKind::education) continue;
      const auto degree = f.sentences.front();
      // Splits the entry at its first comma. "BSc Physics, North College, 2012" gives the degree
      // "BSc Physics"; the rest is cut again at the next comma or bracket, which leaves "North
      // College".
      const auto comma = degree.find(", ");
      if (comma != std::string::npos) {
        std::string school = degree.substr(comma + 2);
        if (auto cut = school.find_first_of(",("); cut != std::string::npos)
          school = trimmed(school.substr(0, cut));
        while (!school.empty() && school.back() == '.') school.pop_back();
        a.add("I studied for " + with_article(degree.substr(0, comma)) + " at " + school + ".", true);
      }
      break;
    }
  }
  // Two posts at one employer would otherwise both find the same best fact, since facts are
  // matched to a job by the employer's name.
  std::set<const Fact*> used;
  const std::size_t jobs = whole_cv ? 3 : 2;
  for (std::size_t j = 0; j < m.cv.jobs.size() && j < jobs; ++j) {
    const Job& job = m.cv.jobs[j];
    const Fact* f = m.best([&](const Fact& o) { return o.employer == job.employer && is_story(o); }, used);
    // A job with no story to tell is passed over rather than named without any content.
    if (!f) continue;
    used.insert(f);
    const auto sentences = told(*f);
    std::string lead;
    // The wording goes by position and assumes that the CV lists the newest job first: index 0 is
    // the present one, 1 comes "before that", and 2, reached only in a walk through the CV, is
    // where the user started.
    if (j == 0)
      lead = (whole_cv ? "Today I work as " + with_article(lower_title(job.role)) + " at " + job.employer +
                             ", where "
                       : "In my most recent role, as " + with_article(lower_title(job.role)) + " at " +
                             job.employer + ", ");
    else
      lead = j == 1 ? "Before that, at " + job.employer + ", " : "I started at " + job.employer + ", where ";
    a.add(lead + lower_first(sentences.front()), j == 0);
    // A second sentence is spent only on the newest job, and only if its fact has a figure, which
    // keeps the answer from turning into a list.
    if (sentences.size() > 1 && f->has_number && j == 0) a.add(sentences[1]);
  }
  // With no jobs read from the CV the loop above adds nothing, so the best story from any source
  // stands in.
  if (m.cv.jobs.empty()) {
    if (const Fact* f = m.best(is_story)) a.add(told(*f).front(), true);
  }
  if (!c.role.empty() || !c.company.empty())
    a.add((whole_cv ? "Each step brought me closer to " : "That is the experience I would bring to ") +
              role_phrase(c) + ".",
          true);
  add_mentions(a, c);
  return a.finish(
      kMinWords, kMaxWords,
      {product ? "I enjoy the part of the job where a vague problem becomes a plan the whole team "
                 "understands."
               : "I enjoy the part of the job where a slow or fragile system becomes a simple one that "
                 "people trust.",
       "I am happy to go deeper into any of these."});
}

// Gives an empty string when the material holds no story; compose_answer sees that and turns to
// write_other.
std::string write_behavioural(const AnswerContext& c, const Material& m, std::string_view question,
                              bool product) {
  const Fact* f = m.best(is_story);
  if (!f) return {};
  AnswerText a;
  std::string lowered;
  // tolower is undefined for negative values, which bytes above 127 would be where char is signed,
  // hence the cast. The lowered copy is for story, which looks for parts of words in lower case.
  for (char ch : question) lowered += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  story(a, *f, m, lowered, product);
  if (!c.role.empty() || !c.company.empty())
    a.add("It is the kind of result I would want to repeat in " + role_phrase(c) + ".");
  add_mentions(a, c);
  return a.finish(kMinWords, kMaxWords, {"I am happy to go into more detail on any part of it."});
}

// Names two skills, backs them with one or two facts, and ends on the role. "Why should we hire
// you" gets the same structure in different words.
std::string write_strengths(const AnswerContext& c, const Material& m, const Asked& q, bool product) {
  AnswerText a;
  // Skills the job asks for come first; the CV's other skills fill up to two, in the CV's order.
  const auto topics = shared_topics(c, m, 2);
  std::vector<std::string> skills = topics;
  for (const auto& s : m.cv.skills)
    if (skills.size() < 2 && std::find(skills.begin(), skills.end(), s) == skills.end()) skills.push_back(s);
  // Done after the list is complete, because the duplicate test above compares spellings and would
  // not recognise a skill that had already been lowered.
  for (auto& skill : skills) skill = in_sentence(skill);
  const bool hire = q.has({"hire", "why you", "choose you", "pick you"});
  if (hire)
    a.add("Because I have already done the work this role needs, and I can show you the results.", true);
  // The sentence needs a pair; with one skill or none, a general strength suited to the role is
  // used.
  if (skills.size() == 2)
    a.add(std::string(hire ? "My strongest skills are " : "My main strengths are ") + skills[0] + " and " +
              skills[1] +
              (hire ? ", and this role needs both." : ", and I can show you where they made a difference."),
          true);
  else
    a.add(product
              ? "My main strength is turning a messy problem into a plan that a team can deliver."
              : "My main strength is turning slow or fragile systems into simple ones that a team can trust.",
          true);
  std::set<const Fact*> used;
  // A story with a figure is preferred even to a better-ranked one without; the plain ranking
  // decides only when no story has a figure.
  const Fact* first = m.best([](const Fact& f) { return is_story(f) && f.has_number; });
  if (!first) first = m.best(is_story);
  if (first) {
    used.insert(first);
    const auto s = told(*first);
    const auto w = where(*first);
    a.add("For example, " + (w.empty() ? std::string() : w + ", ") + lower_first(s.front()), true);
    if (s.size() > 1) a.add(s[1]);
  }
  // The same two-step choice, leaving out the story already told. With a single story this finds
  // nothing and the sentence is dropped.
  const Fact* second = m.best([](const Fact& f) { return is_story(f) && f.has_number; }, used);
  if (!second) second = m.best(is_story, used);
  if (second) {
    const auto s = told(*second).front();
    a.add(s.rfind("I ", 0) == 0 ? "I also " + s.substr(2) : "Also, " + lower_first(s));
  }
  a.add((hire ? "I would bring that same habit of measurable results to "
              : "Those are the strengths I would bring to ") +
        role_phrase(c) + ".");
  add_mentions(a, c);
  return a.finish(kMinWords, kMaxWords,
                  {"People I work with also count on me to say early when something is off."});
}

// Three sources are tried in turn: a shortcoming the user's material names, one given in the
// instructions, and failing both a plain statement that admits there is one without making it up.
std::string write_weakness(const AnswerContext& c, const Material& m, const Asked& q, bool product) {
  AnswerText a;
  // Asked for someone else's view, the opening speaks for the manager; the closing lines change
  // with it.
  const bool manager = q.has({"manager", "colleagues", "boss", "team"});
  const std::string opener = manager ? "My manager would probably say that " : "An honest answer is that ";
  const Fact* own = nullptr;
  // The first such fact in the list is used; CV facts stand before documents, so the CV's own
  // comes first.
  for (const auto& f : m.facts)
    if (f.kind == FactKind::weakness && !own) own = &f;
  // Used only when the material has no such fact of its own, since a fact can also bring the
  // sentences that say what was done about it.
  const auto said = instruction_about(c, {"weakness", "weaknesses"});
  if (!own && !said.empty()) {
    a.add(opener + lower_first(said), true);
    a.add(product
              ? "I work on it by asking the people closest to the work for feedback and practising on real "
                "projects."
              : "I work on it by asking for feedback in code review and practising on real pieces of work.",
          true);
  } else if (own) {
    const auto s = told(*own);
    a.add(opener + lower_first(s.front()), true);
    for (std::size_t i = 1; i < s.size(); ++i) a.add(s[i], true);
    // The fact's own words become a query to find the story closest to it, so the proof of change
    // is on the same subject. The question is no help here, as it says nothing about which
    // shortcoming is meant.
    Query weak;
    weak.add(own->text(), 1.0);
    std::vector<std::string> texts;
    for (const auto& f : m.facts) texts.push_back(f.text());
    const auto scores = Bm25(texts).scores(weak.terms, weak.weights);
    // An index equal to the size means nothing found yet.
    std::size_t best = m.facts.size();
    // The fact itself is left out, since it would match its own words best. A score of zero means
    // no word in common, and such a story is not offered as proof. On a tie the earlier story
    // stays.
    for (std::size_t i = 0; i < m.facts.size(); ++i)
      if (&m.facts[i] != own && is_story(m.facts[i]) && scores[i] > 0 &&
          (best == m.facts.size() || scores[i] > scores[best]))
        best = i;
    if (best < m.facts.size())
      a.add("You can see the change in my work: " + lower_first(told(m.facts[best]).front()));
    a.add(manager
              ? "I would add that I ask for that kind of feedback on purpose, because it is how I improve."
              : "I still keep an eye on it, and asking for feedback early helps me do that.");
  } else {
    a.add(
        manager
            ? "My manager would point to a real area I am still improving, and I would rather name it with "
              "what "
              "I do about it than give a stock answer."
            : "Rather than give you a stock answer, I would name a real area I am still improving and what I "
              "do about it.",
        true);
    a.add(product
              ? "When I find a gap, I ask the people closest to the work for feedback and practise on a real "
                "project rather than only reading about it."
              : "When I find a gap, I ask for feedback in code review and practise on a real piece of work "
                "rather than only reading about it.",
          true);
    // A lesson the CV tells in the user's own words.
    const Fact* lesson = m.best([](const Fact& f) {
      // These words tend to mark a story that tells of learning something. The variable `lesson`
      // hides the function of that name inside this block.
      const auto w = words_of(f.text());
      return is_story(f) && std::any_of(w.begin(), w.end(), [](const std::string& x) {
               return x == "since" || x == "lesson" || x == "learned" || x == "learnt" || x == "once" ||
                      x == "now";
             });
    });
    if (lesson) {
      const auto s = told(*lesson);
      // Told in full, first sentence and all, because the learning often comes in the last one.
      a.add("One example: " + lower_first(s.front()), true);
      for (std::size_t i = 1; i < s.size(); ++i) a.add(s[i]);
    }
  }
  return a.finish(kMinWords, kMaxWords,
                  {"I would rather name a weakness honestly than pretend I do not have one."});
}

// Takes the first case that fits: why the user is leaving, what drives them, no common ground with
// the job, why this role, and otherwise why this company. All of them end with a fact that has a
// figure, if there is one.
std::string write_motivation(const AnswerContext& c, const Material& m, const Asked& q) {
  AnswerText a;
  const auto topics = shared_topics(c, m, 3);
  const std::string company = trimmed(c.company).empty() ? "this team" : trimmed(c.company);
  // The topics come from shared_topics, so they are the user's skills or nouns both sides use; the
  // general phrase keeps the sentence whole when there are none.
  const std::string common = topics.empty() ? std::string("the work I know best") : join_list(topics);
  if (q.has({"leave", "leaving", "left"})) {
    a.add(
        "I am not running away from my current job. I am looking for a step where I can do more of the work "
        "I do "
        "best, with a wider scope.",
        true);
    // True when the session names neither role nor company, in which case there is nothing more
    // specific to say.
    a.add(role_phrase(c) == "this role"
              ? "This role offers that."
              : "The " + trimmed(c.role.empty() ? std::string("role") : c.role) + " role at " + company +
                    " offers that, with a focus on " + common + ".",
          true);
  } else if (q.has({"motivates", "motivated", "drives", "excites", "energises", "energizes"})) {
    a.add(
        "What motivates me most is seeing a result I can measure and knowing the people who use the work are "
        "better off.",
        true);
    // Starts at the second sentence of the summary, since the first tends to introduce the user.
    // Only one that begins with "I " is used, as it can stand alone in the answer.
    for (std::size_t i = 1; i < m.cv.summary.size(); ++i)
      if (m.cv.summary[i].rfind("I ", 0) == 0) {
        a.add(first_person(m.cv.summary[i]), true);
        break;
      }
  } else if (topics.empty()) {
    a.add(q.has({"role", "job", "position", "apply", "applied", "applying"})
              ? "I applied for " + role_phrase(c) + " because it lets me do more of the work I know best."
              : "What draws me to " + company + " is the chance to do more of the work I know best.",
          true);
  } else if (q.has({"role", "job", "position", "apply", "applied", "applying"})) {
    a.add("I applied for " + role_phrase(c) + " because it centres on " + common +
              ", which is where most of my "
              "experience lies.",
          true);
  } else {
    a.add("What draws me to " + company + " is that this role centres on " + common +
              ", which is where most of my experience lies.",
          true);
  }
  // There is no second choice without a figure here: the closing speaks of "that kind of result",
  // which needs one to refer to.
  if (const Fact* f = m.best([](const Fact& o) { return is_story(o) && o.has_number; })) {
    const auto s = told(*f);
    const auto place = where(*f);
    a.add((place.empty() ? std::string("In my work, ") : "For instance, " + place + ", ") +
              lower_first(s.front()),
          true);
    if (s.size() > 1) a.add(s[1]);
  }
  a.add(
      "I want my next role to be one where that kind of result matters to the business, and that is what I "
      "see "
      "here.");
  add_mentions(a, c);
  return a.finish(kMinWords, kMaxWords,
                  {"I would like to hear how the team measures success in its first year."});
}

// Says where the user wants to go, shows a sign of it in their past, and ties it to the role. It
// works without any fact, as the example is optional.
std::string write_goals(const AnswerContext& c, const Material& m, bool product) {
  AnswerText a;
  // Both branches include the article, so the sentence below adds none.
  const std::string title = m.cv.title.empty() ? std::string(product ? "a product manager" : "an engineer")
                                               : with_article(lower_title(m.cv.title));
  a.add("In five years I would like to have grown from my work as " + title +
            " into a role with a wider scope, while staying close to the work itself.",
        true);
  if (const Fact* f = m.best([](const Fact& o) {
        // Whole words are compared, which is why "team" and "teams" are both listed. A story must
        // contain at least one of them to count as a sign of leading or working with others.
        const auto t = words_of(o.text());
        return is_story(o) && std::any_of(t.begin(), t.end(), [](const std::string& x) {
                 return x == "mentored" || x == "coached" || x == "led" || x == "team" || x == "teams" ||
                        x == "squads" || x == "aligned" || x == "managed";
               });
      }))
    a.add("I already enjoy that side of the job: " + lower_first(told(*f).front()), true);
  a.add(std::string(product
                        ? "I want to keep learning how to set a clear direction for a product and the people "
                          "who build it."
                        : "I want to keep learning how to design systems that last and help other engineers "
                          "grow."));
  a.add("That path fits " + role_phrase(c) + " well, which is part of why I applied.");
  return a.finish(kMinWords, kMaxWords, {"I would be glad to hear how people here have grown in this role."});
}

// The user's own expectation is repeated if the instructions give one; otherwise the answer asks
// for the range. No figure is ever made up.
std::string write_salary(const AnswerContext& c, const Material& m, const Asked& q) {
  AnswerText a;
  // A sentence that names the subject comes before one recognised by its sum alone.
  auto own = instruction_about(c, {"salary", "compensation", "pay", "expectation", "expectations", "rate"});
  if (own.empty()) {
    // "I am looking for 85,000 euros a year.": a sum of money is a salary expectation.
    for (const auto& sentence : sentences_of(c.instructions)) {
      const bool figure = sentence.find_first_of("0123456789") != std::string::npos;
      const bool money =
          sentence.find('$') != std::string::npos || sentence.find("\xE2\x82\xAC") != std::string::npos ||
          sentence.find("\xC2\xA3") != std::string::npos ||
          instruction_mentions(
              sentence, {"euro", "euros", "pounds", "dollars", "usd", "eur", "gbp", "chf", "annum", "k"});
      if (figure && money) {
        own = first_person(sentence);
        // The first sentence that qualifies is used, even if a later one names another sum.
        break;
      }
    }
  }
  a.add(q.has({"compensation", "package"}) ? "I am looking at the whole package, not only the base salary."
                                           : "Thank you for asking.",
        true);
  // The figure is followed by a sign of openness, so it does not sound like a final demand.
  if (!own.empty()) {
    a.add(own, true);
    a.add("That is based on the scope of " + role_phrase(c) +
              " and my experience, and I am open to talking about the whole package.",
          true);
  } else {
    a.add("Before I name a figure I would like to understand the full scope of " + role_phrase(c) +
              ", and I would be glad to hear the range you have budgeted for it.",
          true);
    // The title stands in for the level, with its article, as in "the market for a product
    // manager".
    const std::string level =
        m.cv.title.empty() ? std::string("my level") : with_article(lower_title(m.cv.title));
    a.add("I am looking for a package in line with the market for " + level +
              ", and I am open on how it is split between salary and other benefits.",
          true);
  }
  a.add(
      "The work itself matters most to me, so I am confident we can find a number that is fair on both "
      "sides.");
  return a.finish(kMinWords, kMaxWords, {"Could you tell me how the package is usually structured here?"});
}

// Takes no Material, because nothing in a CV tells when someone can start; the instructions are
// the one source. Without them the answer promises a date later instead of naming one.
std::string write_availability(const AnswerContext& c, const Asked& q) {
  AnswerText a;
  const auto own = instruction_about(c, {"notice", "start", "available", "availability", "weeks", "months"});
  if (!own.empty()) {
    a.add(own, true);
  } else if (q.has({"notice"})) {
    a.add(
        "I would like to give my current team a proper handover, and I will confirm my exact notice period "
        "in "
        "writing as soon as we reach that stage.",
        true);
  } else {
    a.add(
        "I could start as soon as my notice period allows, and I will confirm the exact date as soon as we "
        "reach "
        "that stage.",
        true);
  }
  a.add(
      "Beyond that I am flexible, and I am happy to make time for anything that helps me start well, such as "
      "meeting the team or reading up on the product before my first day.",
      true);
  a.add("I am keen to get going on " + role_phrase(c) + ".");
  return a.finish(kMinWords, kMaxWords,
                  {"If there is a date you have in mind, I will do my best to meet it."});
}

// Turns the question round and gives the user things to ask. It needs no facts, so compose_answer
// lets this kind through even when a session has no material at all.
std::string write_their_questions(const AnswerContext& c, const Material& m, bool product) {
  AnswerText a;
  const auto topics = shared_topics(c, m, 1);
  a.add("Yes, thank you, I have a few.", true);
  a.add("What would success look like in the first six months in " + role_phrase(c) + "?", true);
  // Asks about the one topic the job and the user's material share most clearly; with no such
  // topic the question is left out.
  if (!topics.empty())
    a.add("How does the team work with " + topics.front() + " today, and what would you change about it?",
          true);
  a.add(product ? "How are product decisions made here, and who has the final say when priorities collide?"
                : "How does the team decide what to build next, and how is the code reviewed and released?",
        true);
  a.add("And what is the biggest challenge the team is facing right now?", true);
  return a.finish(kMinWords, kMaxWords, {});
}

// Names of tools and fields a question may ask about, as the recogniser writes them (lower case).
const std::set<std::string, std::less<>> kNamedTopics = {
    "rust",       "go",        "golang",   "scala",      "haskell",       "elixir",     "erlang",
    "kotlin",     "java",      "python",   "ruby",       "php",           "swift",      "typescript",
    "javascript", "c++",       "c#",       "kubernetes", "docker",        "terraform",  "ansible",
    "aws",        "azure",     "gcp",      "kafka",      "rabbitmq",      "redis",      "postgresql",
    "postgres",   "mysql",     "mongodb",  "cassandra",  "elasticsearch", "graphql",    "grpc",
    "react",      "angular",   "vue",      "spark",      "hadoop",        "airflow",    "snowflake",
    "tableau",    "amplitude", "mixpanel", "jira",       "figma",         "salesforce", "sql",
    "nosql",      "okrs",      "scrum",    "kanban",     "safe",          "spring",     "django",
    "flask",      "node",      "linux",    "tensorflow", "pytorch",       "looker",     "excel",
    "hubspot"};

// The named things a question asks about: a tool from kNamedTopics, or a word with a capital
// that does not open the sentence ("Have you used Snowflake?").
std::vector<std::string> named_topics(std::string_view question) {
  // Splits the text itself instead of using words_of, because capitals matter here and '+' and '#'
  // have to stay in the word, so that "C++" and "C#" come out whole. A tool named twice is listed
  // twice.
  std::vector<std::string> out;
  const std::string q(question);
  std::size_t i = 0;
  bool first = true;
  while (i < q.size()) {
    while (i < q.size() && !(std::isalnum(static_cast<unsigned char>(q[i])) || q[i] == '+' || q[i] == '#'))
      ++i;
    std::size_t j = i;
    while (j < q.size() && (std::isalnum(static_cast<unsigned char>(q[j])) || q[j] == '+' || q[j] == '#'))
      ++j;
    const std::string word = q.substr(i, j - i);
    i = j;
    // Happens once the text ends in punctuation: the skip above reaches the end and leaves nothing
    // to read.
    if (word.empty()) continue;
    const auto w = words_of(word);
    // Short capitals ("URL", "API", "CV") name kinds of things, not tools, unless listed.
    const bool acronym = word.size() <= 4 && std::all_of(word.begin(), word.end(), [](unsigned char ch) {
                           return std::isupper(ch) || std::isdigit(ch);
                         });
    // The pronoun "I" is always a capital and would otherwise count as a name.
    const bool capital = std::isupper(static_cast<unsigned char>(word[0])) != 0 && word != "I" && !acronym;
    // In "Have you used Snowflake behind an API?" the word "Have" is passed over as the opening
    // word, "Snowflake" is kept, and "API" is dropped as an acronym that is not listed.
    if ((!w.empty() && kNamedTopics.count(w[0])) || (capital && !first && word.size() > 1))
      out.push_back(word);
    first = false;
  }
  return out;
}

// Decides between three answers: admit that a named tool is new to the user, explain the subject
// and add their experience, or describe an approach when neither is at hand.
std::string write_technical(const AnswerContext& c, const Material& m, std::string_view question,
                            bool product) {
  AnswerText a;
  // Every term the user's material contains, from facts, skills and summary together, so a tool
  // counts as known wherever it is mentioned.
  std::set<std::string> own;
  for (const auto& f : m.facts)
    for (auto& t : terms_of(f.text())) own.insert(std::move(t));
  for (const auto& s : m.cv.skills)
    for (auto& t : terms_of(s)) own.insert(std::move(t));
  for (const auto& s : m.cv.summary)
    for (auto& t : terms_of(s)) own.insert(std::move(t));
  std::vector<std::string> known, unknown;
  // A topic is known when all its terms occur in that set. One without any terms says nothing
  // either way and is passed over.
  for (const auto& w : named_topics(question)) {
    const auto t = terms_of(w);
    if (t.empty()) continue;
    (std::all_of(t.begin(), t.end(), [&](auto& x) { return own.count(x); }) ? known : unknown).push_back(w);
  }
  // Plain statements from the CV are allowed here, unlike in the stories, since a line on what was
  // used can answer a technical question.
  const Fact* f = m.best([](const Fact& o) { return is_story(o) || o.kind == FactKind::statement; });
  // best returns something whenever a fact fits, so this second test keeps an unrelated one from
  // being presented as an answer.
  const bool matched = f && m.answers_question(f);
  const std::string explained = explanation_for(question);
  // Taken only if every named thing is unknown and there is no ready explanation. With "Java"
  // known and "Rust" not, the answer goes on below and speaks about Java.
  if (!unknown.empty() && known.empty() && explained.empty()) {
    // The CV does not speak to it: say so, then bridge to what it does show.
    a.add("I have not worked with " + unknown.front() +
              " myself, so I will not claim experience I do not have.",
          true);
    // The count is limited to the number of skills, since an iterator past the end of the list
    // would be undefined.
    std::vector<std::string> some(m.cv.skills.begin(),
                                  m.cv.skills.begin() + std::min<std::size_t>(3, m.cv.skills.size()));
    for (auto& skill : some) skill = in_sentence(skill);
    if (!some.empty())
      a.add("What I do know well is " + join_list(some) + ", and a lot of that carries over.", true);
    // Offered as the closest thing only if it passed the test above; otherwise the answer goes
    // straight to how the user would learn.
    if (matched) a.add("The closest thing I have done is this: " + lower_first(told(*f).front()));
    a.add(
        "I would learn it the way I have learned other tools: by building something small with it first and "
        "reading how the team already uses it.",
        true);
    a.add("I would also ask a colleague who knows it well to review my first piece of work with it.");
    return a.finish(kMinWords, kMaxWords,
                    {"I am comfortable saying what I do not know yet and closing the gap quickly."});
  }
  if (!explained.empty()) a.add(explained, true);
  if (matched) {
    const auto s = told(*f);
    const auto place = where(*f);
    // The tool is named as the question spells it, and the fact follows after the colon.
    const std::string intro = !known.empty() ? "I have used " + known.front() + " in my own work: "
                                             : std::string("In my own work, ");
    a.add(intro + (place.empty() ? lower_first(s.front()) : place + ", " + lower_first(s.front())), true);
    // The second sentence often carries the outcome of the first; later ones are left out to stay
    // within the length.
    if (s.size() > 1) a.add(s[1]);
  } else if (explained.empty()) {
    a.add("This has not been the centre of my work so far, so I will answer from how I would approach it.",
          true);
  }
  const std::string approach = product ? "The way I approach it is to start from the user's problem, agree "
                                         "how we will measure success, and "
                                         "keep the first version small enough to learn from."
                                       : "The way I approach it is to start from the problem it solves, "
                                         "measure before and after, and keep "
                                         "the design as simple as the load allows.";
  // With an explanation at hand the approach is not part of the text as such; it is then just
  // handed to finish along with the closing line.
  if (explained.empty()) a.add(approach, true);
  add_mentions(a, c);
  return a.finish(kMinWords, kMaxWords,
                  {approach, "I am happy to go deeper into the trade-offs if that helps."});
}

// Takes the questions no other kind covers and stands in when another writer gives nothing. It
// uses a fact only if that fact answers the question, and says so openly when none does.
std::string write_other(const AnswerContext& c, const Material& m, const Asked& q, bool product) {
  AnswerText a;
  // Tested before any fact is looked up, because a CV line that happens to share a word with a
  // question about hobbies would make an odd answer.
  if (q.has({"favourite", "favorite", "hobby", "hobbies", "weekend", "weekends", "spare", "free time",
             "outside work", "for fun", "family", "holiday", "holidays"})) {
    // About the person, not the work: nothing in the CV to draw on, so nothing is made up.
    a.add("That is a personal one, so I will keep it brief and bring it back to work.", true);
    if (const auto open = opening_line(m); !open.empty())
      a.add("What I can tell you is this: " + lower_first(open), true);
    // The first summary sentence in the user's own voice is enough; the break keeps the rest out.
    for (std::size_t i = 0; i < m.cv.summary.size(); ++i)
      if (m.cv.summary[i].rfind("I ", 0) == 0) {
        a.add("What I enjoy most in my work is simple: " + lower_first(m.cv.summary[i]), true);
        break;
      }
    return a.finish(kMinWords, kMaxWords,
                    {"I would be happy to hear what the team here enjoys outside work, too.",
                     "I would rather give you a short, true answer than a long guess."});
  }
  // Any kind of fact will do, education and plain statements included, as nothing is known about
  // what the question wants.
  const Fact* f = m.best([](const Fact&) { return true; });
  if (f && m.answers_question(f)) {
    const auto s = told(*f);
    a.add("From my own experience, " + lower_first(s.front()), true);
    if (s.size() > 1) a.add(s[1]);
    // The runner-up has to pass the same test by itself; being second best is not enough to be
    // told.
    if (const Fact* g = m.best([&](const Fact& o) { return &o != f; }); g && m.answers_question(g))
      a.add("On top of that, " + lower_first(told(*g).front()));
  } else {
    a.add("That is not something my work history answers, so I will keep it short and not make anything up.",
          true);
    if (const auto open = opening_line(m); !open.empty())
      a.add("What I can tell you is this: " + lower_first(open), true);
  }
  if (!c.role.empty() || !c.company.empty())
    a.add("That is the experience I would bring to " + role_phrase(c) + ".");
  add_mentions(a, c);
  return a.finish(kMinWords, kMaxWords,
                  {product ? "If it helps, I can give you a concrete example from a product I worked on."
                           : "If it helps, I can give you a concrete example from a system I worked on.",
                   "I would rather give you a short, true answer than a long guess."});
}

// The facts an answer to the question is written from, best first, as the user says them: what
// a language model is given, and all it is given of the user's material.
std::vector<std::string> chosen_facts(const Material& m, std::size_t limit) {
  // The opening line counts towards `limit`: with a limit of 6 and an opening there is room for
  // five facts.
  std::vector<std::string> out;
  if (const auto open = opening_line(m); !open.empty()) out.push_back(open);
  std::vector<std::size_t> order(m.facts.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Sorts positions rather than facts, so the facts stay where the scores expect them. The sort is
  // stable, so on equal scores CV facts stay ahead of those from documents. The bonuses that best
  // adds are not part of this order.
  std::stable_sort(order.begin(), order.end(), [&](auto a, auto b) { return m.scores[a] > m.scores[b]; });
  for (auto i : order) {
    if (out.size() >= limit) break;
    std::string said;
    // Joins the sentences with single spaces, with none before the first.
    for (const auto& s : told(m.facts[i])) said += (said.empty() ? "" : " ") + s;
    // Puts role and employer in brackets, so a model can place the fact without being given the
    // CV.
    if (const auto w = where(m.facts[i]); !w.empty()) said += " (" + w + ")";
    out.push_back(said);
  }
  return out;
}

// Without a CV or documents there are no facts: a frame the user fills in their own words.
std::string write_without_material(QuestionKind kind, bool has_cv) {
  // `has_cv` means that the CV had some text but nothing could be read from it, which needs a
  // different message from having no CV. Salary and availability skip it, because their answers do
  // not depend on a CV.
  if (has_cv && kind != QuestionKind::salary && kind != QuestionKind::availability)
    return "This session's CV has no experience Velmo can read, perhaps because it is a scanned page without "
           "text, so here is a frame to answer in your own words. Start with the situation in one sentence, "
           "then "
           "say what you did yourself, and end with the result it had, with a number if you have one.";
  switch (kind) {
    case QuestionKind::salary:
      return "Before I name a figure I would like to understand the full scope of the role, and I would be "
             "glad to "
             "hear the range you have budgeted for it. I am open on how the package is split between salary "
             "and "
             "other benefits, and I am confident we can find a number that is fair on both sides.";
    case QuestionKind::availability:
      return "I would like to give my current team a proper handover, and I can confirm my notice period and "
             "a start "
             "date as soon as we reach that stage. Beyond that I am flexible, and I am happy to make time "
             "for "
             "anything that helps me start well.";
    // For all other kinds the user gets a frame to fill in and a hint to add a CV, not an answer
    // that sounds like experience they may not have.
    default:
      return "I have no CV or documents for this session, so here is a frame to answer in your own words. "
             "Start with "
             "the situation in one sentence, then say what you did yourself, and end with the result it had, "
             "with a "
             "number if you have one. Add a CV to the session and Velmo will fill this in from your own "
             "experience.";
  }
}

// The programming language a session names: set for it, or said in the instructions, role or
// job description ("answer in Go", "Senior Java Developer").
std::string session_language(const AnswerContext& c) {
  // A language set for the session is returned as it was entered and comes before anything said in
  // a text.
  if (!trimmed(c.programming_language).empty()) return c.programming_language;
  // Not the job description: it often lists several languages, the team's rather than the task's.
  for (const std::string* text : {&c.instructions, &c.role}) {
    // language_of() falls back to Python; only a language the text names counts.
    auto tag = language_of(*text, "");
    // A "python" tag counts only if the text has that word; any other tag is accepted at once.
    // With neither, the next text is tried, and an empty result leaves the choice to the question.
    const auto w = words_of(*text);
    if (tag != "python" || std::find(w.begin(), w.end(), "python") != w.end()) return tag;
  }
  return {};
}

}  // namespace

// The result is shared and const, so several answers can use one reading of the documents while
// nobody changes it.
std::shared_ptr<const ReadDocuments> read_documents(const std::vector<AnswerDocument>& documents) {
  auto read = std::make_shared<ReadDocuments>();
  for (const auto& d : documents) {
    // The document's name becomes the source of its facts, which is_story and best use to tell
    // them from the CV's; a document without a name gets a general one.
    auto doc = read_profile(d.text, d.name.empty() ? "document" : d.name);
    // `doc` is a local copy that is dropped after this round, so its facts can be moved out.
    for (auto& f : doc.facts) read->facts.push_back(std::move(f));
    // A document has no summary of its own in Material, so each sentence becomes a fact with one
    // sentence. That lets it be scored and chosen like the others.
    for (auto& s : doc.summary) {
      Fact f;
      f.sentences = {s};
      f.source = d.name;
      read->facts.push_back(std::move(f));
    }
  }
  return read;
}

// Sorts the question by kind, ranks the user's material against it, lets the writer for that kind
// draft the answer, shortens the draft if asked to, and last offers it to a language model if one
// is set up.
std::string compose_answer(const AnswerContext& context, std::string_view question) {
  const auto kind = kind_of(question, context.coding);
  // Coding questions leave here, before any CV or document is read, since their answer does not
  // draw on the user's facts.
  if (kind == QuestionKind::coding)
    return coding_answer(question, language_of(question, session_language(context)));

  // Built before the material is read, because the facts are scored against it as they are
  // collected.
  const Query query = query_of(question, context, kJobWeight);
  const Material m = read_material(context, query);
  // A CV with only a summary or a list of skills still counts as material. Questions for the
  // interviewer go on regardless, as they can be written without any.
  if (m.facts.empty() && m.cv.summary.empty() && m.cv.skills.empty() && kind != QuestionKind::their_questions)
    return write_without_material(kind, !trimmed(context.cv_text).empty());
  const bool product = product_side(context, m.cv);
  const Asked asked(question);

  std::string answer;
  switch (kind) {
    case QuestionKind::introduction:
      answer = write_introduction(context, m, asked, product);
      break;
    case QuestionKind::behavioural:
      answer = write_behavioural(context, m, question, product);
      break;
    case QuestionKind::strengths:
      answer = write_strengths(context, m, asked, product);
      break;
    case QuestionKind::weaknesses:
      answer = write_weakness(context, m, asked, product);
      break;
    case QuestionKind::motivation:
      answer = write_motivation(context, m, asked);
      break;
    case QuestionKind::goals:
      answer = write_goals(context, m, product);
      break;
    case QuestionKind::salary:
      answer = write_salary(context, m, asked);
      break;
    case QuestionKind::availability:
      answer = write_availability(context, asked);
      break;
    case QuestionKind::their_questions:
      answer = write_their_questions(context, m, product);
      break;
    case QuestionKind::technical:
      answer = write_technical(context, m, question, product);
      break;
    default:
      answer = write_other(context, m, asked, product);
  }
  // Catches the writer that gives up when there is no story, so a question about the past still
  // gets an honest reply.
  if (trimmed(answer).empty()) answer = write_other(context, m, asked, product);
  // "Keep answers short" in the instructions: the essentials and little more.
  const auto instr = words_of(context.instructions);
  // Whole words anywhere in the instructions are enough, so "shorter" does not match, while
  // "short" in a sentence about something else does.
  if (std::find(instr.begin(), instr.end(), "short") != instr.end() ||
      std::find(instr.begin(), instr.end(), "brief") != instr.end() ||
      std::find(instr.begin(), instr.end(), "concise") != instr.end()) {
    AnswerText shorter;
    // Sentences are marked as essential while fewer than 40 words have been collected. With
    // sentences of 15 words the first three are added at 0, 15 and 30 words and marked; the fourth
    // comes at 45 and is not.
    for (const auto& s : sentences_of(answer)) shorter.add(s, shorter.words() < kMinWords);
    answer = shorter.finish(kMinWords, kShortMaxWords, {});
  }
  if (!context.language_model.url.empty()) {
    // The model gets the question, role, company, instructions, up to six chosen facts and the
    // finished draft. The job description and the full CV are not passed on.
    ModelPrompt prompt{std::string(question), context.role,       context.company,
                       context.instructions,  chosen_facts(m, 6), answer};
    // An empty reply means the model had nothing usable to give, and the draft is returned in its
    // place, so the answer does not depend on the model being reachable.
    if (auto better = ask_language_model(context.language_model, prompt); !better.empty()) return better;
  }
  return answer;
}

}  // namespace velmo::assistant
