// Problem reports as --list-reports prints them to a terminal.
#include "assistant/reports.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace velmo::assistant {
namespace {

TEST(Reports, PrintingShowsControlCharactersInsteadOfObeyingThem) {
  char pattern[] = "/tmp/velmo-reports-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  auto store = Store::open(std::string(pattern) + "/db.sqlite3");
  ASSERT_TRUE(store) << store.error();
  Report report;
  report.user_id = 1;
  // A report that tries to clear the screen, retitle the terminal and forge a report of its own.
  report.description =
      "It broke\x1b[2J\x1b]0;owned\x07\r\nReport 99 · forged\n\xc2\x9b"
      "31mred";
  report.app_name = "Velmo\x1b[31m";
  report.system = "Linux\rReport 98";
  report.page = "/live";
  std::ostringstream out;
  store.value()->with([&](Db& db) {
    insert_report(db, report);
    print_reports(db, pattern, out);
  });
  std::string printed = out.str();
  for (char c : printed) {
    EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << static_cast<int>(c);
    EXPECT_NE(c, '\x7f');
  }
  EXPECT_EQ(printed.find("\xc2\x9b"), std::string::npos);  // the one-byte escape of C1
  EXPECT_EQ(printed.find("\nReport 99"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("\nReport 98"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Report 99 · forged"), std::string::npos) << printed;  // kept, indented
  EXPECT_NE(printed.find("It broke"), std::string::npos);
  std::error_code error;
  std::filesystem::remove_all(pattern, error);
}

}  // namespace
}  // namespace velmo::assistant
