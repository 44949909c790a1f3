#pragma once
// Which desktop meeting apps run, judged by process names alone: it says nothing about whether a
// call is in progress, and meetings in a browser go unseen.
#include <string>
#include <string_view>
#include <vector>

namespace velmo::capture {

// The display names of the known apps among the lines of `ps -axo comm`, sorted, each once.
std::vector<std::string> meetings_in_process_list(std::string_view ps_output);

// Runs `ps` from the search path. When it cannot be started the answer is simply "none".
std::vector<std::string> detect_active_meetings_now();

}  // namespace velmo::capture
