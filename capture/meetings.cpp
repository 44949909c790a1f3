/*
 * Turns the raw listing of `ps` into a sorted list of app names without repeats. The bytes are
 * first made valid UTF-8, then cut into lines; each line is reduced to what follows its last slash
 * and compared with a fixed table. Parsing is kept apart from running the process, so it can be
 * fed plain text. A listing that could not be had gives the same empty list as one without a
 * match.
 */
#include "capture/meetings.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "common/process.h"
#include "common/text.h"

namespace velmo::capture {
namespace {

struct KnownApp {
  std::string_view process;
  std::string_view display_name;
};

// Exact, case-sensitive process names. macOS names are executable file names; Linux `ps` shows
// the kernel's command name, which for these apps is the executable's name too. Only names known
// for certain are listed.
constexpr KnownApp kKnownApps[] = {
    {"zoom.us", "Zoom"},
    {"CptHost", "Zoom"},  // Zoom's screen-sharing helper
    {"zoom", "Zoom"},     // Zoom's Linux client
    {"Microsoft Teams", "Microsoft Teams"},
    {"MSTeams", "Microsoft Teams"},
    {"Microsoft Teams (work or school)", "Microsoft Teams"},
    {"Webex", "Webex"},
    {"Cisco Webex Meetings", "Webex"},
};

// Replaces each invalid UTF-8 sequence with U+FFFD, one per maximal invalid prefix, the way
// common lossy decoders do.
std::string decode_utf8_lossy(std::string_view in) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    const auto b0 = static_cast<std::uint8_t>(in[i]);
    if (b0 < 0x80) {
      out.push_back(static_cast<char>(b0));
      ++i;
      continue;
    }
    std::size_t length = 0;
    // These bounds hold for the second byte only. E0, ED, F0 and F4 narrow them to shut out
    // overlong forms, surrogates and values above U+10FFFF.
    std::uint8_t lo = 0x80;
    std::uint8_t hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      length = 3;
      if (b0 == 0xE0) lo = 0xA0;
      if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      length = 4;
      if (b0 == 0xF0) lo = 0x90;
      if (b0 == 0xF4) hi = 0x8F;
    }
    // Still 0 when b0 cannot start a sequence: 80 to C1, or F5 and up.
    if (length == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    std::size_t n = 1;
    for (; n < length && i + n < in.size(); ++n) {
      const auto b = static_cast<std::uint8_t>(in[i + n]);
      const std::uint8_t low = n == 1 ? lo : 0x80;
      const std::uint8_t high = n == 1 ? hi : 0xBF;
      if (b < low || b > high) break;
    }
    if (n == length) {
      out.append(in.substr(i, length));
    } else {
      out += kReplacement;
    }
    // n is at least 1, so the loop moves on. The byte that broke a sequence is not consumed but
    // examined again: E2 82 41 gives one U+FFFD, then "A".
    i += n;
  }
  return out;
}

}  // namespace

std::vector<std::string> meetings_in_process_list(std::string_view ps_output) {
  // `rest`, `line` and `name` are views into this string, so it must outlive the loop.
  const std::string text = decode_utf8_lossy(ps_output);
  std::vector<std::string> found;
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    const std::size_t slash = line.rfind('/');
    const std::string_view name = trim(slash == std::string_view::npos ? line : line.substr(slash + 1));
    for (const auto& app : kKnownApps) {
      if (name == app.process) found.emplace_back(app.display_name);
    }
  }
  // std::unique drops only neighbours, hence the sort first: Zoom, Webex, Zoom becomes Webex,
  // Zoom, Zoom and then Webex, Zoom.
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

std::vector<std::string> detect_active_meetings_now() {
  Result<std::string> listing = run_and_capture({"ps", "-axo", "comm"});
  if (!listing) return {};
  return meetings_in_process_list(listing.value());
}

}  // namespace velmo::capture
