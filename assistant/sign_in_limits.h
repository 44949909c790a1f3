#pragma once
// Failed sign-ins, counted per account and per client: a few are free, then each further one
// makes the next attempt wait, half a minute and then twice as long each time (up to a quarter
// of an hour). An
// attempt while waiting is refused unchecked, so guessing is slow whatever the guesser does.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace velmo::assistant {

class SignInLimits {
 public:
  // `now_ms` is the clock (milliseconds); tests pass their own.
  explicit SignInLimits(std::function<std::int64_t()> now_ms);

  // Seconds (rounded up) to wait before `key` may try again; 0 when it may try now.
  int wait_seconds(const std::string& key);
  void failed(const std::string& key, int free_failures);
  void succeeded(const std::string& key);

  static constexpr std::int64_t kFirstWaitMs = 30 * 1000;
  static constexpr std::int64_t kLongestWaitMs = 15 * 60 * 1000;

 private:
  struct Entry {
    int failures = 0;
    std::int64_t blocked_until = 0;
    std::int64_t last_failure = 0;
  };
  void forget_old(std::int64_t now);

  std::function<std::int64_t()> now_ms_;
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
};

// The sentence for a refusal while waiting.
std::string wait_sentence(int seconds);

}  // namespace velmo::assistant
