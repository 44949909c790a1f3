#pragma once
// Bearer tokens: random 256-bit values handed out once; the store keeps only their BLAKE2b
// hashes, so a copy of the database signs nobody in. An access token and its refresh token
// form a pair, revoked together at logout and replaced together at refresh; the pairs refreshed
// from one sign-in form its family.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "assistant/store.h"

namespace velmo::assistant {

inline constexpr std::int64_t kRefreshLifetimeMs = 30LL * 24 * 60 * 60 * 1000;
inline constexpr std::int64_t kCodeLifetimeMs = 5LL * 60 * 1000;

struct TokenPair {
  std::string access_token;
  std::string refresh_token;
  std::int64_t access_lifetime_ms = 0;
};

// The token object the front end stores: access_token, refresh_token, token_type, expires_in.
nlohmann::json token_json(const TokenPair& pair);

TokenPair issue_tokens(Db& db, std::int64_t user_id, std::int64_t access_lifetime_ms);

// The user an unexpired access token belongs to.
std::optional<std::int64_t> user_for_access_token(Db& db, std::string_view token);

// A new pair for an unexpired refresh token; the old pair stops working. A refresh token that
// was already exchanged ends every pair descended from the same sign-in.
std::optional<TokenPair> refresh_tokens(Db& db, std::string_view refresh_token,
                                        std::int64_t access_lifetime_ms);

// Revokes the pairs of both tokens (either may be empty or unknown).
void revoke_tokens(Db& db, std::string_view access_token, std::string_view refresh_token);

// One-time sign-in codes of the connect page, short-lived.
std::string issue_code(Db& db, std::int64_t user_id);
std::optional<std::int64_t> redeem_code(Db& db, std::string_view code);

}  // namespace velmo::assistant
