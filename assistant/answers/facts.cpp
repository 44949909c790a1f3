/*
 * Reads the plain text of a CV or another document into a Profile: name, title, summary, skills,
 * jobs, and facts tied to the job they were listed under. read_profile cuts the text into lines
 * and hands them in order to a Reader, which remembers the current section, the latest job line
 * and the statement still being joined from wrapped lines. Headings, job lines, bullets and blank
 * lines close that statement, and flush then files it by its label or its section. The other
 * helpers are pure tests and splitters on one piece of text. A last flush after the final line is
 * part of the protocol.
 */
#include "assistant/answers/facts.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "assistant/answers/text_tools.h"

namespace velmo::assistant {
namespace {

// top is the part of a CV before its first heading, where the name and title are looked for. other
// collects unlisted headings in capitals and the body of documents that are not CVs.
enum class Section { top, summary, experience, skills, education, stories, other };

bool has_digit(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

// An end mark is the main sign of prose here: headings, job titles and names are refused when they
// carry one.
bool ends_with_mark(std::string_view s) {
  return !s.empty() && (s.back() == '.' || s.back() == '!' || s.back() == '?');
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// "- ", "* ", "• ", "– ", "1. ", "2) ": the rest of the line, or nothing when it is no bullet.
bool strip_bullet(std::string& line) {
  // The ASCII marks need their space, so "-5" or "*x" stays text. The longer marks are spelled out
  // as UTF-8 bytes.
  for (std::string_view mark :
       {"- ", "* ", "+ ", "\xE2\x80\xA2", "\xE2\x80\x93 ", "\xC2\xB7 ", "\xE2\x96\xAA"}) {
    if (line.rfind(mark, 0) == 0) {
      line = trimmed(line.substr(mark.size()));
      return true;
    }
  }
  // Numbered bullets have one or two digits: "12) Built" has digits = 2, a bracket and a space
  // after it, and leaves "Built". "1.5 million" fails on the missing space and "2019. " on its
  // four digits. The length test also keeps the look at the character after the mark in range.
  std::size_t digits = 0;
  while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits]))) ++digits;
  if (digits > 0 && digits < 3 && digits + 1 < line.size() && (line[digits] == '.' || line[digits] == ')') &&
      line[digits + 1] == ' ') {
    line = trimmed(line.substr(digits + 2));
    return true;
  }
  return false;
}

// Keys must be lower case and without a colon, since heading_of compares them whole with the
// stripped, lower-cased line.
const std::vector<std::pair<std::string_view, Section>> kHeadings = {
    {"summary", Section::summary},
    {"profile", Section::summary},
    {"professional summary", Section::summary},
    {"about", Section::summary},
    {"about me", Section::summary},
    {"objective", Section::summary},
    {"experience", Section::experience},
    {"work experience", Section::experience},
    {"professional experience", Section::experience},
    {"employment", Section::experience},
    {"employment history", Section::experience},
    {"career", Section::experience},
    {"work history", Section::experience},
    {"skills", Section::skills},
    {"technical skills", Section::skills},
    {"key skills", Section::skills},
    {"core skills", Section::skills},
    {"tools", Section::skills},
    {"education", Section::education},
    {"qualifications", Section::education},
    {"achievements", Section::stories},
    {"achievements and stories", Section::stories},
    {"stories", Section::stories},
    {"projects", Section::stories},
    {"selected projects", Section::stories},
    {"highlights", Section::stories},
    {"certifications", Section::other},
    {"languages", Section::other},
    {"interests", Section::other},
    {"references", Section::other},
};

// A heading line: "Experience", "## Skills", "WORK HISTORY", "Summary:".
bool heading_of(std::string line, Section& section) {
  while (!line.empty() && line[0] == '#') line = trimmed(line.substr(1));
  while (!line.empty() && (line.back() == ':' || line.back() == '#'))
    line = trimmed(line.substr(0, line.size() - 1));
  const std::string key = lower(line);
  for (const auto& [name, s] : kHeadings) {
    if (key == name) {
      section = s;
      return true;
    }
  }
  // Not a listed heading, so only a short line without digits, end mark or lower-case letters
  // still counts. section is left untouched whenever the answer is false.
  const auto words = words_of(line);
  if (words.empty() || words.size() > 4 || ends_with_mark(line) || has_digit(line)) return false;
  // Capitals only: "CERTIFICATES AND AWARDS".
  bool any_letter = false;
  for (unsigned char c : line) {
    if (std::islower(c)) return false;
    any_letter |= std::isalpha(c) != 0;
  }
  if (any_letter) section = Section::other;
  return any_letter;
}

// "Jan 2019 - present", "(2016 to 2020)", "2015": nothing but a period of time.
bool is_date_line(std::string_view line) {
  static const std::set<std::string, std::less<>> date_words = {
      "jan",  "feb",   "mar",    "apr",       "may",     "jun",      "jul",      "aug",
      "sep",  "oct",   "nov",    "dec",       "january", "february", "march",    "april",
      "june", "july",  "august", "september", "october", "november", "december", "present",
      "now",  "today", "to",     "since",     "current", "sept",     "until"};
  const auto words = words_of(line);
  // At least one digit is required, so a lone "present" or "to" is not taken for a period.
  if (words.empty() || !has_digit(line)) return false;
  for (const auto& w : words) {
    const bool number = std::all_of(w.begin(), w.end(), [](unsigned char c) { return std::isdigit(c); });
    if (!number && !date_words.count(w)) return false;
  }
  return true;
}

// "(2020 to now)", "2019 - 2023", "| Jan 2020 – present" taken off the end of a job line.
std::string without_period(std::string s) {
  // A closing bracket goes only if it holds a digit: "(2020 to now)" is cut, "(UK)" stays.
  if (auto open = s.rfind('('); open != std::string::npos && s.back() == ')' && has_digit(s.substr(open)))
    s = trimmed(s.substr(0, open));
  // Each round cuts at the rightmost separator followed by nothing but a date, until none is left.
  // "Product Manager at Fernway | 2019 - 2023" first loses " - 2023", then " | 2019". Every cut
  // shortens the text, so the loop ends.
  for (;;) {
    std::size_t cut = std::string::npos;
    for (std::string_view sep : {", ", " - ", " \xE2\x80\x93 ", " | ", " \xC2\xB7 "}) {
      auto at = s.rfind(sep);
      if (at != std::string::npos && is_date_line(s.substr(at + sep.size())) &&
          (cut == std::string::npos || at > cut))
        cut = at;
    }
    if (cut == std::string::npos) break;
    s = trimmed(s.substr(0, cut));
  }
  // Cutting a bracket can leave its separator behind, as in "Engineer, Acme, (2020)", which would
  // otherwise give the employer a trailing comma.
  while (!s.empty() && (s.back() == ',' || s.back() == '-' || s.back() == '|'))
    s = trimmed(s.substr(0, s.size() - 1));
  return s;
}

const std::set<std::string, std::less<>> kRoleWords = {
    "manager",    "engineer",   "developer", "designer",      "analyst",    "consultant", "lead",
    "leader",     "specialist", "architect", "scientist",     "director",   "head",       "owner",
    "programmer", "intern",     "officer",   "administrator", "researcher", "associate",  "founder",
    "cto",        "ceo",        "vp",        "coordinator",   "strategist", "marketer",   "accountant"};

bool names_role(std::string_view text) {
  for (const auto& w : words_of(text))
    if (kRoleWords.count(w)) return true;
  return false;
}

// "Senior Software Engineer, Brightwater Logistics (2020 to now)", "Product Manager at Fernway
// | 2019 - 2023": a job's title line.
bool job_of(const std::string& line, Job& job) {
  // The word count is taken before the period is removed, so dates count towards the fourteen.
  if (ends_with_mark(line) || words_of(line).size() > 14) return false;
  const std::string s = without_period(line);
  // Separators are tried in this order, each at its first occurrence, and the first split with a
  // role word on one side wins. "Engineer, Acme, Leeds" therefore gives the role "Engineer" and
  // the employer "Acme, Leeds". Reordering the list changes how lines with several separators are
  // split.
  for (std::string_view sep :
       {", ", " at ", " @ ", " - ", " \xE2\x80\x93 ", " \xE2\x80\x94 ", " | ", " \xC2\xB7 "}) {
    const auto at = s.find(sep);
    if (at == std::string::npos) continue;
    std::string left = trimmed(s.substr(0, at)), right = trimmed(s.substr(at + sep.size()));
    // "Loftly (subscription meal kits)": what the company does is not part of its name.
    if (auto open = right.find(" ("); open != std::string::npos && right.back() == ')')
      right = trimmed(right.substr(0, open));
    if (names_role(left) && !right.empty()) {
      job = {left, right};
      return true;
    }
    if (names_role(right) && !left.empty() && !names_role(left)) {
      job = {right, left};  // "Fernway - Product Manager"
      return true;
    }
  }
  return false;
}

// Strips a trailing ";" or ",", gives the sentence a capital and an end mark.
std::string whole_sentence(std::string s) {
  s = trimmed(s);
  while (!s.empty() && (s.back() == ';' || s.back() == ',' || s.back() == ':'))
    s = trimmed(s.substr(0, s.size() - 1));
  // Text made of separators alone comes back empty, and the caller must drop it rather than store
  // a lone full stop.
  if (s.empty()) return s;
  if (std::islower(static_cast<unsigned char>(s[0])))
    s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  if (!ends_with_mark(s)) s += '.';
  return s;
}

// The sentences of one statement: cut at ";" and at sentence ends, each made whole, contact
// details and links left out.
std::vector<std::string> sentences_of_statement(const std::string& statement) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // The bound is inclusive because a trailing ";" leaves start equal to the size, which is still a
  // valid, empty piece. After the last piece start is size + 1 and the loop stops.
  while (start <= statement.size()) {
    auto end = statement.find(';', start);
    if (end == std::string::npos) end = statement.size();
    for (auto& s : sentences_of(statement.substr(start, end - start))) {
      // Contact details are dropped sentence by sentence, so the rest of the statement is kept.
      if (is_contact_detail(s)) continue;
      if (auto w = whole_sentence(s); !w.empty()) out.push_back(std::move(w));
    }
    start = end + 1;
  }
  return out;
}

// Cuts a line of short items at commas, semicolons, bars, line breaks, middle dots and bullets.
// Used for skills and for header lines alike.
std::vector<std::string> split_list(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  auto flush = [&] {
    std::string item = trimmed(cur);
    while (!item.empty() && item.back() == '.') item.pop_back();
    // Items of more than five words are dropped as prose; empty ones, from doubled separators,
    // vanish here too.
    if (!item.empty() && words_of(item).size() <= 5 && !is_contact_detail(item)) out.push_back(item);
    cur.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ',' || c == ';' || c == '|' || c == '\n') {
      flush();
    } else if (text.compare(i, 2, "\xC2\xB7") == 0 || text.compare(i, 3, "\xE2\x80\xA2") == 0) {
      flush();
      // The middle dot is two bytes and the bullet three. Together with the loop's own ++i this
      // steps over the whole character, so no stray byte starts the next item.
      i += text.compare(i, 2, "\xC2\xB7") == 0 ? 1 : 2;
    } else {
      cur += c;
    }
  }
  flush();
  return out;
}

// "Skills: Go, SQL", "Education - MSc ...": a label and its value on one line.
bool labelled(const std::string& line, std::string& label, std::string& value) {
  const auto colon = line.find(':');
  // A colon far into the line, or after more than three words, belongs to a sentence and not to a
  // label.
  if (colon == std::string::npos || colon > 30 || words_of(line.substr(0, colon)).size() > 3) return false;
  label = lower(trimmed(line.substr(0, colon)));
  value = trimmed(line.substr(colon + 1));
  return !value.empty();
}

// One line of a header: "Senior Engineer · Leeds · a@b.example", "+44 7700 900123".
void read_header_line(const std::string& line, Profile& profile) {
  // The first part with a role word becomes the title, and a title already set is never replaced.
  for (const auto& part : split_list(line)) {
    if (profile.title.empty() && names_role(part) && !is_contact_detail(part)) profile.title = part;
  }
}

// One to four words, each starting with a capital when it starts with a letter, and no role word,
// so that "Product Manager" is not read as a person.
bool is_name_line(const std::string& line) {
  const auto words = words_of(line);
  if (words.empty() || words.size() > 4 || has_digit(line) || ends_with_mark(line) || is_contact_detail(line))
    return false;
  for (std::size_t i = 0; i < line.size(); ++i)
    if (std::isalpha(static_cast<unsigned char>(line[i])) && (i == 0 || line[i - 1] == ' ') &&
        !std::isupper(static_cast<unsigned char>(line[i])))
      return false;
  return !names_role(line);
}

// Markdown's marks: "# Title", "**Senior Product Manager at ...**", "`Go`".
std::string without_markup(std::string line) {
  Section ignored;
  // A real heading keeps its "#", as heading_of strips it itself. Other lines lose it here, so "#
  // Dana Whitfield" can still be read as a name.
  if (!line.empty() && line[0] == '#' && !heading_of(line, ignored)) {
    while (!line.empty() && line[0] == '#') line = trimmed(line.substr(1));
  }
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    // Only doubled marks are removed. A single "*" must survive for strip_bullet, and a single "_"
    // may be part of a word.
    if ((line.compare(i, 2, "**") == 0 || line.compare(i, 2, "__") == 0)) {
      ++i;
      continue;
    }
    if (line[i] != '`') out += line[i];
  }
  return trimmed(out);
}

// "observability with", "design and": a line that stops where the phrase goes on.
bool ends_with_connector(const std::string& text) {
  static const std::set<std::string, std::less<>> connectors = {"with", "and", "or", "of", "in", "for",
                                                                "the",  "a",   "an", "to", "on", "using"};
  const auto w = words_of(text);
  return !w.empty() && connectors.count(w.back());
}

// The state of one reading. Call line for the lines in order, then flush once, or the last
// statement is lost.
struct Reader {
  Profile profile;
  std::string source;
  Section section = Section::top;
  // The latest job line, copied into the facts that follow it. A new heading clears it.
  Job job;
  std::string open;  // the statement being read, lines joined
  bool open_is_bullet = false;
  // Set by the first line that is neither blank nor a heading, whether or not it held a name, so
  // later lines are not tried as names.
  bool saw_name = false;

  // Files the open statement under the current section and job, so callers must flush before they
  // change either. open is emptied first, which makes a second call harmless.
  void flush() {
    std::string text = trimmed(open);
    open.clear();
    if (text.empty()) return;
    std::string label, value;
    if (section == Section::skills) {
      // In a skills section a label such as "Databases:" only groups the items, so it is left out
      // of the list.
      for (auto& s : split_list(labelled(text, label, value) ? value : text))
        profile.skills.push_back(std::move(s));
      return;
    }
    FactKind kind = FactKind::statement;
    // Outside the skills section a known label outranks the section. An unknown one, as in
    // "Result: costs fell", stays part of the text.
    if (labelled(text, label, value)) {
      if (label.find("skill") != std::string::npos || label == "tools" || label == "technologies") {
        for (auto& s : split_list(value)) profile.skills.push_back(std::move(s));
        return;
      }
      if (label.find("weakness") != std::string::npos) {
        kind = FactKind::weakness;
        text = value;
      } else if (label.find("education") != std::string::npos || label == "degree") {
        kind = FactKind::education;
        text = value;
      } else if (label == "languages" || label == "interests" || label == "certifications" ||
                 label == "location" || label == "phone" || label == "email" || label == "e-mail" ||
                 label == "linkedin" || label == "github" || label == "website") {
        // Personal details are dropped and do not become facts.
        return;
      }
    }
    if (kind == FactKind::statement) {
      switch (section) {
        case Section::top:
        case Section::summary:
          kind = FactKind::summary;
          break;
        case Section::experience:
          kind = FactKind::achievement;
          break;
        case Section::stories:
          kind = FactKind::story;
          break;
        case Section::education:
          kind = FactKind::education;
          break;
        default:
          kind = FactKind::statement;
      }
    }
    auto sentences = sentences_of_statement(text);
    if (sentences.empty()) return;
    if (kind == FactKind::summary) {
      // Summary sentences go to the profile alone and create no Fact.
      for (auto& s : sentences) profile.summary.push_back(std::move(s));
      return;
    }
    auto add = [&](std::vector<std::string> ss) {
      Fact f;
      f.kind = kind;
      f.role = job.role;
      f.employer = job.employer;
      f.source = source;
      // Digits are looked for before the sentences are moved into the fact on the next line.
      for (const auto& s : ss) f.has_number |= has_digit(s);
      f.sentences = std::move(ss);
      profile.facts.push_back(std::move(f));
    };
    // A bullet is one statement with its clauses; a paragraph is a statement a sentence.
    if (open_is_bullet || kind == FactKind::weakness || kind == FactKind::education) {
      // The bullet "Cut costs 20%; hired 3 people" becomes one fact with two sentences. In a plain
      // paragraph the same text would give two facts, and only facts with a digit get has_number.
      add(std::move(sentences));
    } else {
      for (auto& s : sentences) add({std::move(s)});
    }
  }

  // The order of the tests matters: headings first, then the name, dates, header lines and contact
  // lines, then job lines, and only what is left is statement text.
  void line(const std::string& raw) {
    std::string line = without_markup(trimmed(raw));
    if (line.empty()) {
      flush();
      return;
    }
    Section heading = section;
    if (heading_of(line, heading)) {
      // The open statement still belongs to the old section and job, so it is filed before both
      // change.
      flush();
      section = heading;
      job = {};
      return;
    }
    if (section == Section::top && !saw_name) {
      saw_name = true;
      // "Dana Whitfield - Senior Program Manager"
      for (std::string_view sep : {" - ", " \xE2\x80\x93 ", " \xE2\x80\x94 ", " | ", ", "}) {
        if (auto at = line.find(sep); at != std::string::npos && is_name_line(trimmed(line.substr(0, at)))) {
          profile.name = trimmed(line.substr(0, at));
          read_header_line(line.substr(at + sep.size()), profile);
          return;
        }
      }
      if (is_name_line(line)) {
        profile.name = line;
        return;
      }
    }
    // A date on its own line is skipped without closing the open statement.
    if (is_date_line(line)) return;
    const bool contact = is_contact_detail(line);
    // Above the first heading, contact lines and short lines without an end mark are searched for
    // a title only. Longer prose falls through and ends up in the summary.
    if (section == Section::top && (contact || (!ends_with_mark(line) && words_of(line).size() <= 12))) {
      read_header_line(line, profile);
      return;
    }
    if (contact && words_of(line).size() <= 8) return;  // a line of links or a phone number
    std::string unbulleted = line;
    const bool bullet = strip_bullet(unbulleted);
    Job found;
    // Bullets and lines in the skills and education sections are never job titles, even when they
    // name a role.
    if (!bullet && section != Section::skills && section != Section::education && job_of(line, found)) {
      flush();
      job = found;
      profile.jobs.push_back(found);
      // The first job line supplies the title when the header gave none.
      if (profile.title.empty()) profile.title = found.role;
      return;
    }
    line = unbulleted;
    // In a list of skills each line is its own list unless the last one ends with a comma.
    const bool skills_line = section == Section::skills && !open.empty() && open.back() != ',' &&
                             !ends_with_connector(open) && std::isupper(static_cast<unsigned char>(line[0]));
    if (bullet || open.empty() || skills_line) {
      flush();
      open = line;
      open_is_bullet = bullet;
      return;
    }
    std::string label, value;
    // The end mark is required because a wrapped sentence may have a colon near the start of its
    // next line.
    if (labelled(line, label, value) && ends_with_mark(open)) {
      flush();  // "Skills: ..." after a paragraph is a line of its own
      open = line;
      open_is_bullet = false;
      return;
    }
    // A wrapped line: the statement goes on.
    open += ' ';
    open += line;
  }
};

}  // namespace

std::string Fact::text() const {
  std::string out;
  for (const auto& s : sentences) out += (out.empty() ? "" : " ") + s;
  return out;
}

bool is_contact_detail(std::string_view text) {
  // Lower-casing first makes the link tests independent of case.
  const std::string t = lower(text);
  if (t.find("http://") != std::string::npos || t.find("https://") != std::string::npos ||
      t.find("www.") != std::string::npos || t.find("linkedin") != std::string::npos ||
      t.find("github.com") != std::string::npos || t.find(".com/") != std::string::npos) {
    return true;
  }
  const auto at = t.find('@');
  // An "@" counts as an address only with something before it and a dot somewhere after it.
  if (at != std::string::npos && at > 0 && t.find('.', at) != std::string::npos) return true;
  // A phone number: nine or more digits (more than a range of years) with nothing but spaces, dashes, dots,
  // brackets and "+".
  std::size_t digits = 0, run = 0;
  // "+44 7700 900123" has 12 digits and counts; "2016 - 2020" has 8 and does not. Any other
  // character, a letter or comma included, ends the run and resets the count, so separate figures
  // in a sentence do not add up.
  for (char c : t) {
    if (std::isdigit(static_cast<unsigned char>(c))) {
      ++digits, ++run;
    } else if (c == ' ' || c == '-' || c == '.' || c == '(' || c == ')' || c == '+') {
      ++run;
    } else {
      if (digits >= 9) return true;
      digits = run = 0;
    }
  }
  return digits >= 9;
}

// Only the source "cv" starts in the header section. The source is also stored with each fact.
Profile read_profile(std::string_view text, std::string_view source) {
  Reader reader;
  reader.source = std::string(source);
  // Documents other than CVs have no header: their first line is already content.
  if (source != "cv") reader.section = Section::other, reader.saw_name = true;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    // Removes the carriage return of Windows line ends, and tabs become spaces because separators
    // and bullets are matched with plain spaces.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    for (auto& c : line)
      if (c == '\t') c = ' ';
    reader.line(line);
    start = end + 1;
  }
  // The text need not end with a blank line, so the last statement may still be open.
  reader.flush();
  // A member of a local object is not moved on return by itself, so without std::move the whole
  // profile would be copied.
  return std::move(reader.profile);
}

}  // namespace velmo::assistant
