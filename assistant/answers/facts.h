#pragma once
// A CV or document read into facts a candidate can say: the header's contact details, the
// headings, the date lines and the links are kept apart from the sentences; lines that wrap are
// joined before sentences are cut; each bullet is one whole statement that keeps the job it
// belongs to.
#include <string>
#include <string_view>
#include <vector>

namespace velmo::assistant {

enum class FactKind {
  summary,      // the profile paragraph at the top
  achievement,  // a bullet under a job
  story,        // achievements, projects, stories: things that happened
  education,
  weakness,   // "Weakness: ..." lines, a candidate's own words
  statement,  // any other sentence (documents, unlabelled paragraphs)
};

struct Fact {
  FactKind kind = FactKind::statement;
  // Whole sentences, as the CV words them: "Led the rewrite of ... services.", "P95 latency fell
  // ...". A bullet's clauses cut at ";" are its later sentences.
  std::vector<std::string> sentences;
  std::string role;         // the job it belongs to: "Senior Software Engineer"
  std::string employer;     // "Brightwater Logistics"
  bool has_number = false;  // carries a figure: a result someone can check
  std::string source;       // "cv" or a document's file name

  std::string text() const;  // the sentences joined by spaces
};

struct Job {
  std::string role;
  std::string employer;
};

struct Profile {
  std::string name;
  std::string title;                 // "Senior Software Engineer"; the newest job's role when no headline
  std::vector<std::string> summary;  // the profile paragraph's sentences
  std::vector<Job> jobs;             // in the CV's order, newest first as CVs list them
  std::vector<std::string> skills;   // "Go", "Python", "stakeholder management"
  std::vector<Fact> facts;           // everything else that can be said, in the CV's order

  bool empty() const { return summary.empty() && facts.empty() && skills.empty() && jobs.empty(); }
};

// Never throws; an empty or unreadable text gives an empty profile.
Profile read_profile(std::string_view text, std::string_view source = "cv");

// Whether a piece of text is a contact detail: an e-mail address, a web address, a phone number.
bool is_contact_detail(std::string_view text);

}  // namespace velmo::assistant
