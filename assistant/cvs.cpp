/*
 * Stores and reads CVs in the cvs table, where one row per user is flagged as primary. Adding,
 * choosing and deleting move that flag between rows, while the list and the text lookup sort by
 * it, so a change to one side affects the other. Queries are bound to the user id, and another
 * user's CV is therefore treated as absent. Limits on size, number and titles are not applied
 * here; callers can use count_cvs for the number.
 */
#include "assistant/cvs.h"

namespace velmo::assistant {

std::int64_t add_cv(Db& db, std::int64_t user_id, std::string_view title, std::string_view text,
                    std::optional<int> ats_score) {
  // Must come before the insert: run afterwards, it would clear the flag of the new row too.
  db.run("UPDATE cvs SET is_primary = 0 WHERE user_id = ?", user_id);
  db.run(
      "INSERT INTO cvs (user_id, title, text, is_primary, ats_score, created_at) VALUES (?, ?, ?, 1, ?, ?)",
      user_id, title, text, ats_score, now_ms());
  return db.last_insert_id();
}

nlohmann::json cv_page_json(Db& db, std::int64_t user_id, int page, int page_size) {
  nlohmann::json items = nlohmann::json::array();
  // The id settles the order of CVs created in the same millisecond, so that a row doesn't move
  // between pages. Pages count from 1: page 3 of size 20 skips 40 rows. The cast widens the
  // product to 64 bits before it is multiplied.
  auto stmt = db.query(
      "SELECT id, title, is_primary, ats_score, created_at FROM cvs WHERE user_id = ? "
      "ORDER BY is_primary DESC, created_at DESC, id DESC LIMIT ? OFFSET ?",
      user_id, page_size, static_cast<std::int64_t>(page - 1) * page_size);
  while (stmt.step()) {
    nlohmann::json item = {{"id", stmt.integer(0)},
                           {"title", stmt.text(1)},
                           {"is_primary", stmt.integer(2) != 0},
                           {"ats_score", nullptr},
                           {"created_at", iso_time(stmt.integer(4))}};
    // A CV without a score keeps the null set above, so the key is present either way.
    if (auto score = stmt.optional_integer(3)) item["ats_score"] = *score;
    items.push_back(std::move(item));
  }
  // Counts all the user's CVs, not just this page. COUNT gives a row even when nothing matches, so
  // the result of step needs no check.
  auto count = db.query("SELECT COUNT(*) FROM cvs WHERE user_id = ?", user_id);
  count.step();
  return {{"items", std::move(items)}, {"total", count.integer(0)}, {"page", page}, {"page_size", page_size}};
}

bool cv_belongs_to(Db& db, std::int64_t user_id, std::int64_t cv_id) {
  return db.query("SELECT 1 FROM cvs WHERE id = ? AND user_id = ?", cv_id, user_id).step();
}

std::int64_t count_cvs(Db& db, std::int64_t user_id) {
  auto stmt = db.query("SELECT COUNT(*) FROM cvs WHERE user_id = ?", user_id);
  stmt.step();
  return stmt.integer(0);
}

bool rename_cv(Db& db, std::int64_t user_id, std::int64_t cv_id, std::string_view title) {
  db.run("UPDATE cvs SET title = ? WHERE id = ? AND user_id = ?", title, cv_id, user_id);
  // No row matches when the id is unknown or belongs to someone else, and the answer is then
  // false.
  return db.changes() > 0;
}

bool make_cv_primary(Db& db, std::int64_t user_id, std::int64_t cv_id) {
  bool found = false;
  db.transaction([&] {
    // Checked first because the update touches all the user's rows: with an id that isn't among
    // them, it would leave no primary CV at all.
    found = cv_belongs_to(db, user_id, cv_id);
    if (!found) return;
    // Sets and clears in one statement: for ids 4, 7 and 9 and a choice of 7, the flags become 0,
    // 1 and 0.
    db.run("UPDATE cvs SET is_primary = (id = ?) WHERE user_id = ?", cv_id, user_id);
  });
  return found;
}

bool delete_cv(Db& db, std::int64_t user_id, std::int64_t cv_id) {
  bool deleted = false;
  db.transaction([&] {
    // Three states: empty when the user has no such CV, otherwise whether it is the primary one.
    // It has to be read before the delete, while the row still exists.
    std::optional<bool> primary;
    {
      // The inner block ends this query's life before the delete runs on the same table.
      auto was = db.query("SELECT is_primary FROM cvs WHERE id = ? AND user_id = ?", cv_id, user_id);
      if (was.step()) primary = was.integer(0) != 0;
    }
    if (!primary) return;
    db.run("DELETE FROM cvs WHERE id = ? AND user_id = ?", cv_id, user_id);
    deleted = true;
    if (!*primary) return;
    // Uses the same order as the list, so the CV shown next takes over. When the last CV is gone
    // the subquery yields NULL, which equals no id, and nothing is updated.
    db.run(
        "UPDATE cvs SET is_primary = 1 WHERE id = (SELECT id FROM cvs WHERE user_id = ? "
        "ORDER BY created_at DESC, id DESC LIMIT 1)",
        user_id);
  });
  return deleted;
}

std::string cv_text(Db& db, std::int64_t user_id, std::optional<std::int64_t> cv_id) {
  if (cv_id) {
    auto stmt = db.query("SELECT text FROM cvs WHERE id = ? AND user_id = ?", *cv_id, user_id);
    // An id that matches none of the user's CVs doesn't end here: it falls through to the primary
    // one.
    if (stmt.step()) return stmt.text(0);
  }
  // Sorts by the flag instead of filtering on it, so a user with any CV gets a text even if none
  // is flagged.
  auto stmt = db.query(
      "SELECT text FROM cvs WHERE user_id = ? ORDER BY is_primary DESC, created_at DESC LIMIT 1", user_id);
  return stmt.step() ? stmt.text(0) : std::string();
}

std::string_view sample_cv_text() {
  // The view points into a string literal, which lives as long as the program, so callers may keep
  // it.
  return R"(Alex Morgan
Senior Software Engineer · Leeds, United Kingdom · alex.morgan@example.com

Summary
Software engineer with nine years of experience building reliable back-end services and developer
tools. I like turning slow, fragile systems into simple ones that teams trust, and I enjoy mentoring
engineers early in their careers.

Experience
Senior Software Engineer, Brightwater Logistics (2020 to now)
- Led the rewrite of the shipment tracking service from a single PHP application into three Go
  services; p95 latency fell from 900 ms to 120 ms and on-call pages dropped by 70 percent.
- Designed the event pipeline on Kafka that feeds live delivery estimates to 40,000 drivers.
- Mentored four engineers; two of them now lead their own teams.
- Introduced blameless post-mortems and a weekly reliability review.

Software Engineer, Northgate Health (2016 to 2020)
- Built the appointment booking API in Python and PostgreSQL used by 120 clinics.
- Cut the nightly reporting job from six hours to forty minutes by replacing row-by-row updates
  with set-based SQL and careful indexing.
- Ran the migration from a data centre to AWS with zero downtime for patients.

Junior Developer, Pennine Software (2015 to 2016)
- Wrote C++ and Python tools for testing embedded payment terminals.

Skills
Go, Python, C++, SQL, PostgreSQL, Kafka, Docker, Kubernetes, AWS, Terraform, observability with
Prometheus and Grafana, system design, code review, mentoring.

Education
BSc Computer Science, University of Sheffield (2015), first-class honours.

Achievements and stories
- During a Black Friday peak the tracking service fell over; I coordinated the incident, found a
  connection-pool leak within an hour and shipped the fix the same night.
- I disagreed with a plan to rewrite the billing system from scratch; I proposed an incremental
  strangler approach instead, wrote the migration plan, and we delivered it two months early.
- Weakness: I used to take on too much myself; now I delegate early and agree on clear owners.
)";
}

}  // namespace velmo::assistant
