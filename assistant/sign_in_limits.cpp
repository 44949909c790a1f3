#include "assistant/sign_in_limits.h"

#include <algorithm>

namespace velmo::assistant {
namespace {

// Past this many remembered keys the ones that have not failed for a while are dropped, so a
// flood of made-up e-mail addresses cannot grow the table without end.
constexpr std::size_t kMaxEntries = 10000;

}  // namespace

SignInLimits::SignInLimits(std::function<std::int64_t()> now_ms) : now_ms_(std::move(now_ms)) {}

int SignInLimits::wait_seconds(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(key);
  if (found == entries_.end()) return 0;
  std::int64_t left = found->second.blocked_until - now_ms_();
  return left <= 0 ? 0 : static_cast<int>((left + 999) / 1000);
}

void SignInLimits::failed(const std::string& key, int free_failures) {
  std::lock_guard lock(mutex_);
  std::int64_t now = now_ms_();
  if (entries_.size() >= kMaxEntries) forget_old(now);
  auto& entry = entries_[key];
  // A quarter of an hour without a failure starts the count afresh.
  if (now - entry.last_failure > kLongestWaitMs) entry.failures = 0;
  entry.failures += 1;
  entry.last_failure = now;
  int over = entry.failures - free_failures;
  if (over <= 0) return;
  std::int64_t wait = std::min<std::int64_t>(kLongestWaitMs, kFirstWaitMs << std::min(over - 1, 20));
  entry.blocked_until = now + wait;
}

void SignInLimits::succeeded(const std::string& key) {
  std::lock_guard lock(mutex_);
  entries_.erase(key);
}

void SignInLimits::forget_old(std::int64_t now) {
  std::erase_if(entries_, [now](const auto& item) {
    return item.second.blocked_until <= now && now - item.second.last_failure > 60 * 1000;
  });
  // Still full: everyone is failing at once; start over rather than grow.
  if (entries_.size() >= kMaxEntries) entries_.clear();
}

std::string wait_sentence(int seconds) {
  std::string when = seconds < 120 ? std::to_string(seconds) + (seconds == 1 ? " second" : " seconds")
                                   : std::to_string((seconds + 59) / 60) + " minutes";
  return "Too many failed sign-ins. Try again in " + when + ".";
}

}  // namespace velmo::assistant
