#pragma once
// One-time codes that let a phone join an interview running on this computer: the console asks
// for one, shows it in a QR code, and the phone trades it for a sign-in of the same account.
// A code works once, for one session, for a few minutes. Codes live only in memory, as hashes:
// a restart ends them, and nothing of them reaches the disk or a log.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace velmo::assistant {

inline constexpr std::int64_t kPairingLifetimeMs = 3LL * 60 * 1000;

struct PairingGrant {
  std::int64_t user_id = 0;
  std::int64_t session_id = 0;
};

enum class PairingRefusal { NotValid, OtherSession };

class PairingCodes {
 public:
  explicit PairingCodes(std::function<std::int64_t()> clock);

  // A new code for the user's session. It replaces that session's earlier code, so one
  // interview has one live code however often the console asks.
  std::string issue(std::int64_t user_id, std::int64_t session_id);

  // The grant of a live code offered for `session_id`; the code is spent. A code for another
  // session is refused and stays live for its own; an unknown, spent or expired one is not valid.
  struct Redeemed {
    std::optional<PairingGrant> grant;
    PairingRefusal refusal = PairingRefusal::NotValid;
  };
  Redeemed redeem(std::string_view code, std::int64_t session_id);

 private:
  struct Entry {
    PairingGrant grant;
    std::int64_t expires_at = 0;
  };
  void drop_expired(std::int64_t now);

  std::function<std::int64_t()> clock_;
  std::mutex mutex_;
  std::map<std::string, Entry> by_hash_;
};

}  // namespace velmo::assistant
