#pragma once
// Hand-written JSON text for the session fetch, the call every open window polls every 2 s:
// writing its lines and answers straight into one string is several times faster than building
// a JSON tree and dumping it.
#include <string>
#include <string_view>

#include "assistant/sessions.h"

namespace velmo::assistant {

// Appends `text` as a JSON string; bytes that are not UTF-8 become U+FFFD, as in every reply.
void append_json_string(std::string& out, std::string_view text);

void append_line_json(std::string& out, const Line& line);
void append_answer_json(std::string& out, const Answer& answer);

}  // namespace velmo::assistant
