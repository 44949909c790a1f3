// The suggested answer: the passages of the user's own material that best match the question,
// told in the first person, tied to the job when the job description has a matching line.
#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "assistant/answers/answerer.h"
#include "assistant/answers/coding_answer.h"
#include "assistant/answers/text_tools.h"

namespace velmo::assistant {
namespace {

enum class Source { cv, document, job };

struct Passage {
  Source source;
  std::string text;
};

constexpr std::size_t kMaxPassages = 3;

// Questions whose words rarely appear in a CV, mapped to words that do.
const std::map<std::string, std::vector<std::string>, std::less<>> kExpansions = {
    {"yourself", {"experience", "year", "background", "engineer", "manager", "summary", "profile"}},
    {"background", {"experience", "year", "degree", "studied"}},
    {"strength", {"strong", "skill", "known", "best"}},
    {"weakness", {"improve", "learn", "feedback", "working"}},
    {"conflict", {"disagreement", "stakeholder", "resolved", "tension", "aligned"}},
    {"disagree", {"disagreement", "stakeholder", "resolved"}},
    {"leadership", {"lead", "team", "mentor", "manage"}},
    {"lead", {"team", "manage", "mentor"}},
    {"failure", {"mistake", "learn", "lesson", "wrong"}},
    {"fail", {"mistake", "learn", "lesson", "wrong"}},
    {"challenge", {"difficult", "problem", "hard", "deadline"}},
    {"achievement", {"proud", "award", "deliver", "improv", "result"}},
    {"proud", {"achievement", "award", "deliver", "result"}},
    {"motivat", {"enjoy", "passion", "love", "care"}},
    {"team", {"collaborat", "colleague", "cross"}},
    {"salary", {"compensation", "expectation"}},
};

struct Query {
  std::vector<std::string> terms;
  std::vector<double> weights;
};

// Words the question adds through kExpansions count less than its own words.
constexpr double kExpansionWeight = 0.4;

Query query_of(std::string_view question) {
  Query q;
  q.terms = terms_of(question);
  // "Tell me about yourself" leaves no ranking terms once the stop words are gone.
  const auto words = words_of(question);
  if (std::find(words.begin(), words.end(), "yourself") != words.end()) q.terms.push_back("yourself");
  q.weights.assign(q.terms.size(), 1.0);
  const std::size_t original = q.terms.size();
  for (std::size_t i = 0; i < original; ++i) {
    for (const auto& [key, extra] : kExpansions) {
      if (q.terms[i].rfind(key, 0) != 0) continue;
      for (const auto& e : extra) {
        for (auto& t : terms_of(e)) {
          q.terms.push_back(std::move(t));
          q.weights.push_back(kExpansionWeight);
        }
      }
    }
  }
  return q;
}

// "Dana Whitfield - Senior Program Manager", "Experience": titles, not things to say.
bool is_heading(const std::string& line) {
  const auto words = words_of(line);
  const char last = line.empty() ? '\0' : line.back();
  if (last == '.' || last == '!' || last == '?' || words.size() > 7) return false;
  if (line.find(" - ") != std::string::npos || line.find(" | ") != std::string::npos ||
      line.find(" \u2013 ") != std::string::npos) {
    return true;
  }
  std::size_t capitalised = 0, count = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (std::isalpha(static_cast<unsigned char>(line[i])) && (i == 0 || line[i - 1] == ' ')) {
      ++count;
      capitalised += std::isupper(static_cast<unsigned char>(line[i])) != 0;
    }
  }
  return count > 0 && capitalised == count;
}

bool ends_sentence(const std::string& s) {
  return !s.empty() && (s.back() == '.' || s.back() == '!' || s.back() == '?');
}

std::string lower_first(std::string s) {
  // Keep "I", acronyms ("AWS") and names with a second capital ("McKinsey") as they are.
  if (s.size() > 1 && std::isupper(static_cast<unsigned char>(s[0])) &&
      !std::isupper(static_cast<unsigned char>(s[1])) && s.rfind("I ", 0) != 0) {
    s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
  }
  return s;
}

const std::set<std::string, std::less<>> kOpeningVerbs = {
    "led",         "lead",      "built",       "build",       "ran",        "run",     "managed",
    "manage",      "designed",  "design",      "delivered",   "deliver",    "created", "developed",
    "develop",     "owned",     "launched",    "drove",       "grew",       "reduced", "cut",
    "improved",    "increased", "introduced",  "migrated",    "mentored",   "coached", "wrote",
    "shipped",     "founded",   "established", "implemented", "negotiated", "planned", "organised",
    "organized",   "oversaw",   "scaled",      "saved",       "won",        "taught",  "trained",
    "worked",      "joined",    "automated",   "architected", "rebuilt",    "headed",  "spearheaded",
    "coordinated", "supported", "analysed",    "analyzed",    "maintained", "set",     "turned"};

const std::set<std::string, std::less<>> kRoleNouns = {
    "manager",    "engineer",   "developer", "designer",  "analyst",      "consultant",
    "leader",     "specialist", "architect", "scientist", "professional", "administrator",
    "researcher", "officer",    "director",  "owner",     "lead",         "accountant",
    "teacher",    "nurse",      "marketer",  "writer",    "editor",       "programmer"};

// A CV line as something the user says: "Led the migration ..." → "I led the migration ...".
std::string first_person(std::string s) {
  s = trim(s);
  if (!ends_sentence(s)) s += '.';
  const auto words = words_of(s);
  if (words.empty()) return s;
  const bool capital = std::isupper(static_cast<unsigned char>(s[0])) != 0;
  if (kOpeningVerbs.count(words[0]) || (capital && words[0].size() > 4 && words[0].ends_with("ed"))) {
    return "I " + lower_first(s);
  }
  // "Program manager with 9 years of experience ..." → "I am a program manager with ...".
  for (std::size_t i = 0; i < std::min<std::size_t>(4, words.size()); ++i) {
    if (kRoleNouns.count(words[i]) && i + 1 < words.size() &&
        (words[i + 1] == "with" || words[i + 1] == "who" || words[i + 1] == "and" || words[i + 1] == "at" ||
         words[i + 1] == "in" || words[i + 1] == "for")) {
      const bool vowel = std::string_view("aeiou").find(words[0][0]) != std::string_view::npos;
      return std::string(vowel ? "I am an " : "I am a ") + lower_first(s);
    }
  }
  for (std::string_view third : {"He ", "She ", "They "}) {
    if (s.rfind(third, 0) == 0) return "I " + s.substr(third.size());
  }
  // "Skills: Python, SQL and Go." → "My skills: Python, SQL and Go."
  if (const auto colon = s.find(':');
      colon != std::string::npos && colon < 30 && words_of(s.substr(0, colon)).size() <= 3) {
    return "My " + lower_first(s.substr(0, colon)) + ":" + s.substr(colon + 1);
  }
  return s;
}

// "Mention my SAFe certification." → "I would also mention my SAFe certification."
std::vector<std::string> requested_mentions(std::string_view instructions) {
  std::vector<std::string> out;
  for (const auto& sentence : sentences_of(instructions)) {
    const auto words = words_of(sentence);
    for (std::string_view verb : {"mention", "highlight", "emphasise", "emphasize", "stress", "bring up"}) {
      const auto vw = words_of(verb);
      if (words.size() > vw.size() && std::equal(vw.begin(), vw.end(), words.begin())) {
        std::string rest(trim(trim(sentence).substr(verb.size())));
        if (!ends_sentence(rest)) rest += '.';
        out.push_back("I would also " + std::string(verb) + " " + rest);
        break;
      }
    }
  }
  return out;
}

std::string role_phrase(const AnswerContext& c) {
  const std::string role(trim(c.role)), company(trim(c.company));
  if (!role.empty() && !company.empty()) return "the " + role + " role at " + company;
  if (!role.empty()) return "the " + role + " role";
  if (!company.empty()) return "this role at " + company;
  return "this role";
}

}  // namespace

std::string compose_answer(const AnswerContext& context, std::string_view question) {
  if (context.coding && is_coding_question(question)) {
    return coding_answer(question, language_of(question, context.programming_language));
  }

  std::vector<Passage> passages;
  auto collect = [&](Source source, std::string_view text) {
    for (auto& s : sentences_of(text))
      if (!is_heading(s)) passages.push_back({source, std::move(s)});
  };
  collect(Source::cv, context.cv_text);
  for (const auto& d : context.documents) collect(Source::document, d.text);
  collect(Source::job, context.job_description);

  std::vector<std::string> texts;
  for (const auto& p : passages) texts.push_back(p.text);
  const auto query = query_of(question);
  const auto scores = Bm25(texts).scores(query.terms, query.weights);

  std::vector<std::size_t> order(passages.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](auto a, auto b) { return scores[a] > scores[b]; });

  std::vector<std::string> own;  // from the CV and documents: what the user says about themselves
  std::string job_line;
  std::set<std::string> seen;
  for (auto i : order) {
    if (scores[i] <= 0) break;
    const auto& p = passages[i];
    if (p.source == Source::job) {
      if (job_line.empty()) job_line = trim(p.text);
      continue;
    }
    if (own.size() < kMaxPassages && seen.insert(p.text).second) own.push_back(first_person(p.text));
  }

  std::string answer;
  auto add = [&](const std::string& sentence) {
    if (!answer.empty()) answer += ' ';
    answer += sentence;
  };
  if (own.empty()) {
    // Nothing matches: answer from the top of the CV, where the summary usually stands.
    std::vector<std::string> cv;
    for (const auto& p : passages)
      if (p.source == Source::cv) cv.push_back(p.text);
    if (cv.empty() && context.documents.empty()) {
      add("I have no CV or documents for this session, so here is a frame to answer in your own words: the "
          "situation, what you did yourself, and the result it had.");
    } else {
      add("I would answer this from my overall experience.");
      for (std::size_t i = 0; i < std::min<std::size_t>(2, cv.size()); ++i) add(first_person(cv[i]));
      if (cv.empty())
        add(first_person(sentences_of(context.documents.front().text).empty()
                             ? std::string("my own work")
                             : sentences_of(context.documents.front().text).front()));
    }
  } else {
    add(own[0]);
    if (own.size() > 1) add("On top of that, " + lower_first(own[1]));
    if (own.size() > 2) add("And " + lower_first(own[2]));
  }
  if (!job_line.empty()) {
    std::string line = job_line;
    while (!line.empty() && (line.back() == '.' || line.back() == ';')) line.pop_back();
    add("That is why this part of " + role_phrase(context) + " speaks to me: \u201C" + line + "\u201D.");
  } else if (!context.role.empty() || !context.company.empty()) {
    add("That is the experience I would bring to " + role_phrase(context) + ".");
  }
  for (const auto& mention : requested_mentions(context.instructions)) add(mention);
  return answer;
}

}  // namespace velmo::assistant
