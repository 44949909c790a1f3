#pragma once
// A user's CVs. The primary one is what answers draw on when a session names no CV.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "assistant/store.h"

namespace velmo::assistant {

// Adds a CV and makes it the user's primary one.
std::int64_t add_cv(Db& db, std::int64_t user_id, std::string_view title, std::string_view text,
                    std::optional<int> ats_score);

// One page of CVs, primary first: {items: [{id, title, is_primary, ats_score, created_at}], total, page,
// page_size}.
nlohmann::json cv_page_json(Db& db, std::int64_t user_id, int page, int page_size);

bool cv_belongs_to(Db& db, std::int64_t user_id, std::int64_t cv_id);

std::int64_t count_cvs(Db& db, std::int64_t user_id);

// Each changes only a CV of `user_id` and answers whether there was one to change.
bool rename_cv(Db& db, std::int64_t user_id, std::int64_t cv_id, std::string_view title);
bool make_cv_primary(Db& db, std::int64_t user_id, std::int64_t cv_id);
// Deleting the primary CV makes the newest of the others primary.
bool delete_cv(Db& db, std::int64_t user_id, std::int64_t cv_id);

// The text of the given CV, or of the primary one when none is given; empty when there is none.
std::string cv_text(Db& db, std::int64_t user_id, std::optional<std::int64_t> cv_id);

// The demo account's CV: a fictional candidate, so that answers have something to draw on.
std::string_view sample_cv_text();

}  // namespace velmo::assistant
