#pragma once
// Problem reports sent from the app, kept with their picture until someone reads them with
// `velmo-assistant --list-reports`.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "assistant/store.h"

namespace velmo::assistant {

struct Report {
  std::int64_t user_id = 0;
  std::string description;
  std::string app_name;
  std::string system;
  std::string page;
  std::optional<std::string> picture_name;
  std::optional<std::string> picture;  // the image's bytes
};

std::int64_t insert_report(Db& db, const Report& report);

// How many reports the account has sent since `since_ms`.
std::size_t reports_since(Db& db, std::int64_t user_id, std::int64_t since_ms);

// Every report, newest first; pictures are written beside the database in reports/ and named.
void print_reports(Db& db, const std::string& data_dir, std::ostream& out);

}  // namespace velmo::assistant
