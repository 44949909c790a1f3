/*
 * Issues short-lived, single-use codes that each stand for one user and one session. issue hands
 * out the code but keeps only its hash, and redeem hashes what it is given to find the entry. Both
 * work under one mutex and clear expired entries first, so no timer is needed.
 */
#include "assistant/pairing.h"

#include <sodium.h>

namespace velmo::assistant {
namespace {

std::string hex_of(const unsigned char* bytes, std::size_t size) {
  // sodium_bin2hex also writes a closing zero byte, hence the extra place and the pop_back.
  std::string hex(size * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), bytes, size);
  hex.pop_back();
  return hex;
}

// Looked up by hash, so how long a lookup takes says nothing about a code that is held.
std::string code_hash(std::string_view code) {
  unsigned char digest[32];
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(code.data()), code.size(),
                     nullptr, 0);
  return hex_of(digest, sizeof digest);
}

}  // namespace

PairingCodes::PairingCodes(std::function<std::int64_t()> clock) : clock_(std::move(clock)) {}

void PairingCodes::drop_expired(std::int64_t now) {
  std::erase_if(by_hash_, [now](const auto& entry) { return entry.second.expires_at <= now; });
}

std::string PairingCodes::issue(std::int64_t user_id, std::int64_t session_id) {
  // 128 random bits: the code travels in an address, typed by nobody.
  unsigned char raw[16];
  randombytes_buf(raw, sizeof raw);
  std::string code = hex_of(raw, sizeof raw);
  std::lock_guard lock(mutex_);
  std::int64_t now = clock_();
  drop_expired(now);
  // A new code replaces the earlier one for the same user and session.
  std::erase_if(by_hash_, [&](const auto& entry) {
    return entry.second.grant.user_id == user_id && entry.second.grant.session_id == session_id;
  });
  by_hash_[code_hash(code)] = Entry{{user_id, session_id}, now + kPairingLifetimeMs};
  return code;
}

PairingCodes::Redeemed PairingCodes::redeem(std::string_view code, std::int64_t session_id) {
  if (code.empty() || code.size() > 128) return {};
  std::lock_guard lock(mutex_);
  drop_expired(clock_());
  auto found = by_hash_.find(code_hash(code));
  if (found == by_hash_.end()) return {};
  // The entry is kept, so the code still works for its own session.
  if (found->second.grant.session_id != session_id) return {std::nullopt, PairingRefusal::OtherSession};
  // Copied before the erase, which destroys the entry.
  PairingGrant grant = found->second.grant;
  by_hash_.erase(found);
  return {grant, PairingRefusal::NotValid};
}

}  // namespace velmo::assistant
