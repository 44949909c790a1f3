/*
 * Stores problem reports in the reports table, counts an account's recent ones and prints them all
 * for a terminal. Text that came with a report passes through printable() on its way out, since
 * its sender chose it. Pictures are kept as blobs in the same row and become files only when the
 * reports are printed.
 */
#include "assistant/reports.h"

#include <filesystem>
#include <fstream>

namespace velmo::assistant {
namespace {

// Text from a report as a terminal may show it: control characters (C0, DEL and C1, which
// move the cursor, clear the screen or retitle the window) are written as \xNN, and each line
// break is followed by the indent, so no report can print a line that looks like another's.
std::string printable(std::string_view text, std::string_view indent) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  auto escape = [&](unsigned char c) {
    out += "\\x";
    // The high half comes first, then the low: 0x1b gives kHex[1] and kHex[11], printed as \x1b.
    out += kHex[c >> 4];
    out += kHex[c & 15];
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      out += '\n';
      out += indent;
    } else if (c < 0x20 || c == 0x7f) {
      escape(c);
    } else if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      // In UTF-8 a C1 character is the byte c2 followed by 80 to 9f. The ++i consumes the second
      // byte, so c2 9b comes out as one \x9b.
      escape(static_cast<unsigned char>(text[++i]));
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

std::int64_t insert_report(Db& db, const Report& report) {
  Stmt stmt = db.query(
      "INSERT INTO reports (user_id, description, app_name, system, page, picture_name, picture, created_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
      report.user_id, report.description, report.app_name, report.system, report.page, report.picture_name,
      std::nullopt, now_ms());
  // Parameters count from 1, so 7 is the picture, bound as null above. Without a picture the null
  // stays, and print_reports() tests for it.
  if (report.picture) stmt.bind_blob(7, *report.picture);
  stmt.step();
  return db.last_insert_id();
}

std::size_t reports_since(Db& db, std::int64_t user_id, std::int64_t since_ms) {
  // The comparison is strict: a report made exactly at since_ms is not counted.
  auto stmt =
      db.query("SELECT COUNT(*) FROM reports WHERE user_id = ? AND created_at > ?", user_id, since_ms);
  return stmt.step() ? static_cast<std::size_t>(stmt.integer(0)) : 0;
}

void print_reports(Db& db, const std::string& data_dir, std::ostream& out) {
  // The columns are read below by position, 0 to 8, so their order must match. The LEFT JOIN keeps
  // reports whose account is gone, and the id settles equal times.
  auto stmt = db.query(
      "SELECT r.id, r.created_at, COALESCE(u.email, '(account removed)'), r.app_name, r.system, r.page, "
      "r.description, r.picture_name, r.picture FROM reports r LEFT JOIN users u ON u.id = r.user_id "
      "ORDER BY r.created_at DESC, r.id DESC");
  int count = 0;
  while (stmt.step()) {
    ++count;
    std::int64_t id = stmt.integer(0);
    out << "Report " << id << " · " << iso_time(stmt.integer(1)) << " · " << printable(stmt.text(2), "  ")
        << "\n";
    out << "  App: " << printable(stmt.text(3), "    ") << "\n  System: " << printable(stmt.text(4), "    ")
        << "\n  Page: " << printable(stmt.text(5), "    ") << "\n";
    out << "  " << printable(stmt.text(6), "  ") << "\n";
    if (!stmt.is_null(8)) {
      std::string name = stmt.optional_text(7).value_or("screenshot.png");
      // The stored name only chooses between two extensions. The file is named after the report's
      // id, so a sender cannot pick its path.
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
