#include "assistant/reports.h"

#include <filesystem>
#include <fstream>

namespace velmo::assistant {

std::int64_t insert_report(Db& db, const Report& report) {
  Stmt stmt = db.query(
      "INSERT INTO reports (user_id, description, app_name, system, page, picture_name, picture, created_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
      report.user_id, report.description, report.app_name, report.system, report.page, report.picture_name,
      std::nullopt, now_ms());
  if (report.picture) stmt.bind_blob(7, *report.picture);
  stmt.step();
  return db.last_insert_id();
}

void print_reports(Db& db, const std::string& data_dir, std::ostream& out) {
  auto stmt = db.query(
      "SELECT r.id, r.created_at, COALESCE(u.email, '(account removed)'), r.app_name, r.system, r.page, "
      "r.description, r.picture_name, r.picture FROM reports r LEFT JOIN users u ON u.id = r.user_id "
      "ORDER BY r.created_at DESC, r.id DESC");
  int count = 0;
  while (stmt.step()) {
    ++count;
    std::int64_t id = stmt.integer(0);
    out << "Report " << id << " · " << iso_time(stmt.integer(1)) << " · " << stmt.text(2) << "\n";
    out << "  App: " << stmt.text(3) << "\n  System: " << stmt.text(4) << "\n  Page: " << stmt.text(5)
        << "\n";
    out << "  " << stmt.text(6) << "\n";
    if (!stmt.is_null(8)) {
      std::string name = stmt.optional_text(7).value_or("screenshot.png");
      std::string ext = name.ends_with(".jpg") || name.ends_with(".jpeg") ? ".jpg" : ".png";
      std::filesystem::path dir = std::filesystem::path(data_dir) / "reports";
      std::error_code error;
      std::filesystem::create_directories(dir, error);
      std::filesystem::path file = dir / ("report-" + std::to_string(id) + ext);
      std::ofstream(file, std::ios::binary) << stmt.text(8);
      out << "  Picture: " << file.string() << "\n";
    }
    out << "\n";
  }
  if (count == 0) out << "No problem reports yet.\n";
}

}  // namespace velmo::assistant
