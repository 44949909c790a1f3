// A CV read into facts: what must stay out of sentences, and what each fact keeps with it.
#include "assistant/answers/facts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmo::assistant {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Lines wrap mid-sentence, as PDF and Word text does; the header carries contact details.
const char* kCv = R"(Alex Morgan
Senior Software Engineer · Leeds, United Kingdom · alex.morgan@example.com
https://alexmorgan.example.com | +44 113 496 0000

Summary
Software engineer with nine years of experience building reliable back-end services and developer
tools. I enjoy mentoring engineers early in their careers.

Experience
Senior Software Engineer, Brightwater Logistics (2020 to now)
- Led the rewrite of the shipment tracking service from a single PHP application into three Go
  services; p95 latency fell from 900 ms to 120 ms and on-call pages dropped by 70 percent.
- Mentored four engineers

Software Engineer at Northgate Health
2016 - 2020
* Built the appointment booking API in Python and PostgreSQL used by 120 clinics.

Skills
Go, Python, C++, SQL, observability with
Prometheus and Grafana, code review
Tools: Docker, Terraform

Education
BSc Computer Science, University of Sheffield (2015)

Weakness: I used to take on too much myself; now I delegate early.
)";

// The header's second line joins title, place and e-mail with "·", yet only the title may come
// through.
TEST(ReadProfile, KeepsHeaderDatesAndLinksOutOfTheFacts) {
  const Profile p = read_profile(kCv);
  EXPECT_EQ(p.name, "Alex Morgan");
  EXPECT_EQ(p.title, "Senior Software Engineer");
  // In kCv the first sentence breaks after "developer" and the second starts on the same line as
  // "tools.", so this passes only when lines are joined before sentences are cut.
  EXPECT_THAT(p.summary,
              ElementsAre("Software engineer with nine years of experience building reliable back-end "
                          "services and developer tools.",
                          "I enjoy mentoring engineers early in their careers."));
  for (const auto& f : p.facts) {
    // These three substrings work as markers because of what kCv holds: "@" and "http" occur only
    // in its header, and "2020" only in the two jobs' dates. A new bullet in kCv that mentions
    // 2020 would fail here although the reader did nothing wrong.
    EXPECT_THAT(f.text(), Not(HasSubstr("@"))) << f.text();
    EXPECT_THAT(f.text(), Not(HasSubstr("http"))) << f.text();
    EXPECT_THAT(f.text(), Not(HasSubstr("2020"))) << "a date line became a fact: " << f.text();
  }
  // ASSERT stops the test before the indexing below can run past the end. The two jobs use
  // different layouts: role, comma, employer and dates on one line, then "role at employer" with
  // the dates on the next line.
  ASSERT_EQ(p.jobs.size(), 2u);
  EXPECT_EQ(p.jobs[0].role, "Senior Software Engineer");
  EXPECT_EQ(p.jobs[0].employer, "Brightwater Logistics");
  EXPECT_EQ(p.jobs[1].employer, "Northgate Health");
  // A skill may wrap ("observability with" / "Prometheus and Grafana"), but a labelled line starts
  // afresh: "code review" does not run into "Tools: Docker", and the label itself is dropped.
  EXPECT_THAT(p.skills, ElementsAre("Go", "Python", "C++", "SQL", "observability with Prometheus and Grafana",
                                    "code review", "Docker", "Terraform"));
}

TEST(ReadProfile, JoinsWrappedLinesAndKeepsEachBulletWithItsJob) {
  const Profile p = read_profile(kCv);
  ASSERT_GE(p.facts.size(), 4u);
  // The wrapped bullet is one statement: the action, then its result as a sentence of its own.
  const Fact& rewrite = p.facts[0];
  // The cut at ";" also repairs both halves: "services;" ends in a full stop and "p95" gains a
  // capital.
  EXPECT_THAT(
      rewrite.sentences,
      ElementsAre("Led the rewrite of the shipment tracking service from a single PHP application into "
                  "three Go services.",
                  "P95 latency fell from 900 ms to 120 ms and on-call pages dropped by 70 percent."));
  EXPECT_EQ(rewrite.kind, FactKind::achievement);
  EXPECT_EQ(rewrite.employer, "Brightwater Logistics");
  EXPECT_TRUE(rewrite.has_number);
  // A bullet without an end mark becomes a whole sentence.
  EXPECT_THAT(p.facts[1].sentences, ElementsAre("Mentored four engineers."));
  // "four" is spelled out, and only digits such as the 900 ms above count as a figure.
  EXPECT_FALSE(p.facts[1].has_number);
  // This bullet starts with "*" instead of "-", and the date line between it and its job heading
  // must not break the link to that job.
  EXPECT_EQ(p.facts[2].employer, "Northgate Health");
  EXPECT_EQ(p.facts[2].role, "Software Engineer");

  // Finds a fact by how its text begins, so the checks below don't depend on its index. rfind with
  // position 0 can match only at the start. A miss is reported with ADD_FAILURE because the ASSERT
  // macros return void and cannot be used in a lambda that returns a kind.
  const auto kind_of_text = [&](std::string_view start) {
    for (const auto& f : p.facts)
      if (f.text().rfind(start, 0) == 0) return f.kind;
    ADD_FAILURE() << "no fact starts with " << start;
    return FactKind::statement;
  };
  EXPECT_EQ(kind_of_text("BSc Computer Science"), FactKind::education);
  // The "Weakness:" label decides the kind and is then left out of the text; the ";" after
  // "myself" becomes a full stop.
  EXPECT_EQ(kind_of_text("I used to take on too much myself."), FactKind::weakness);
}

TEST(ReadProfile, CopesWithTextThatIsNoCv) {
  EXPECT_TRUE(read_profile("").empty());
  // Form feeds and blank lines alone count as no text at all.
  EXPECT_TRUE(read_profile("\f\n  \n\f").empty());
  // A header with nothing under it is still empty: Profile::empty() ignores name and title, so a
  // name that was read does not matter here.
  EXPECT_TRUE(read_profile("Jane Doe\njane@example.com\n+44 7700 900 123\nwww.linkedin.com/in/jane").empty());
  // A document has no header: its first line is already something to say.
  const Profile doc = read_profile("I ran the 2023 charity hackathon for 200 people.", "notes.md");
  // The year inside the sentence must not turn it into a date line, and with no heading above it
  // the sentence still has to become a fact.
  ASSERT_EQ(doc.facts.size(), 1u);
  EXPECT_EQ(doc.facts[0].source, "notes.md");
}

TEST(ContactDetail, TellsAddressesAndNumbersFromFigures) {
  struct Case {
    const char* text;
    bool contact;
  };
  // The false rows are near misses: a year range has eight digits and a dash much like a phone
  // number, and "@mentions" has the sign without an address. The true rows include a web address
  // without a scheme and a phone number followed by a word.
  for (const auto& c : std::vector<Case>{{"alex.morgan@example.com", true},
                                         {"https://alexmorgan.example.com", true},
                                         {"linkedin.com/in/alex", true},
                                         {"www.example.org", true},
                                         {"+44 113 496 0000", true},
                                         {"(555) 010-2030 ext", true},
                                         {"2016 - 2020", false},
                                         {"2,000 requests per second", false},
                                         {"cut costs by 35 percent in 2019", false},
                                         {"@mentions in Slack", false}})
    EXPECT_EQ(is_contact_detail(c.text), c.contact) << c.text;
}

}  // namespace
}  // namespace velmo::assistant
