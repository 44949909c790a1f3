#include "assistant/tokens.h"

#include <sodium.h>

namespace velmo::assistant {
namespace {

std::string random_hex(std::size_t bytes) {
  std::string raw(bytes, '\0');
  randombytes_buf(raw.data(), raw.size());
  std::string hex(bytes * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
  hex.pop_back();
  return hex;
}

std::string token_hash(std::string_view token) {
  unsigned char digest[32];
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(token.data()),
                     token.size(), nullptr, 0);
  char hex[65];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

struct Found {
  std::int64_t user_id = 0;
  std::string pair;
  std::string family;
};

std::optional<Found> find(Db& db, std::string_view token, const char* kind) {
  if (token.empty() || token.size() > 256) return std::nullopt;
  auto stmt =
      db.query("SELECT user_id, pair, family FROM tokens WHERE hash = ? AND kind = ? AND expires_at > ?",
               token_hash(token), kind, now_ms());
  if (!stmt.step()) return std::nullopt;
  return Found{stmt.integer(0), stmt.text(1), stmt.text(2)};
}

std::optional<std::int64_t> lookup(Db& db, std::string_view token, const char* kind) {
  auto found = find(db, token, kind);
  return found ? std::optional(found->user_id) : std::nullopt;
}

void insert(Db& db, const std::string& token, std::int64_t user_id, const char* kind, const std::string& pair,
            std::int64_t lifetime_ms, const std::string& family = {}) {
  db.run("INSERT INTO tokens (hash, user_id, kind, pair, family, expires_at) VALUES (?, ?, ?, ?, ?, ?)",
         token_hash(token), user_id, kind, pair, family, now_ms() + lifetime_ms);
}

// Past these the oldest go: the spent tokens of one sign-in (a replay of an older one is still
// refused, as an unknown token, but no longer ends the sign-in), and an account's sign-ins.
constexpr int kSpentKept = 16;
constexpr int kSignInsKept = 20;

// Every pair refreshed from one sign-in shares its family.
TokenPair insert_pair(Db& db, std::int64_t user_id, std::int64_t access_lifetime_ms,
                      const std::string& family) {
  TokenPair tokens{random_hex(32), random_hex(32), access_lifetime_ms};
  std::string pair = random_hex(16);
  db.run("DELETE FROM tokens WHERE expires_at <= ?", now_ms());
  insert(db, tokens.access_token, user_id, "access", pair, access_lifetime_ms, family);
  insert(db, tokens.refresh_token, user_id, "refresh", pair, kRefreshLifetimeMs, family);
  return tokens;
}

}  // namespace

nlohmann::json token_json(const TokenPair& pair) {
  return {{"access_token", pair.access_token},
          {"refresh_token", pair.refresh_token},
          {"token_type", "bearer"},
          {"expires_in", pair.access_lifetime_ms / 1000}};
}

TokenPair issue_tokens(Db& db, std::int64_t user_id, std::int64_t access_lifetime_ms) {
  TokenPair tokens;
  db.transaction([&] {
    tokens = insert_pair(db, user_id, access_lifetime_ms, random_hex(16));
    // A sign-in's age is that of its newest token, by insertion order.
    db.run(
        "DELETE FROM tokens WHERE user_id = ? AND family != '' AND family NOT IN (SELECT family FROM tokens "
        "WHERE user_id = ? AND family != '' GROUP BY family ORDER BY MAX(rowid) DESC LIMIT ?)",
        user_id, user_id, kSignInsKept);
  });
  return tokens;
}

std::optional<std::int64_t> user_for_access_token(Db& db, std::string_view token) {
  return lookup(db, token, "access");
}

std::optional<TokenPair> refresh_tokens(Db& db, std::string_view refresh_token,
                                        std::int64_t access_lifetime_ms) {
  std::optional<TokenPair> fresh;
  db.transaction([&] {
    auto found = find(db, refresh_token, "refresh");
    if (!found) {
      // A refresh token that was already exchanged is being replayed: one of its two holders
      // is not the user, and nobody can tell which, so the whole sign-in ends.
      if (auto spent = find(db, refresh_token, "spent"); spent && !spent->family.empty()) {
        db.run("DELETE FROM tokens WHERE family = ?", spent->family);
      }
      return;
    }
    // The exchanged token is kept, spent, until it would have expired, so a replay is known.
    db.run("DELETE FROM tokens WHERE pair = ? AND kind = 'access'", found->pair);
    db.run("UPDATE tokens SET kind = 'spent' WHERE hash = ?", token_hash(refresh_token));
    if (!found->family.empty()) {
      // Rows are numbered as they are inserted: the newest tokens have the highest numbers, even
      // when several were issued within one millisecond.
      db.run(
          "DELETE FROM tokens WHERE family = ? AND kind = 'spent' AND rowid NOT IN (SELECT rowid FROM tokens "
          "WHERE family = ? AND kind = 'spent' ORDER BY rowid DESC LIMIT ?)",
          found->family, found->family, kSpentKept);
    }
    std::string family = found->family.empty() ? random_hex(16) : found->family;
    fresh = insert_pair(db, found->user_id, access_lifetime_ms, family);
  });
  return fresh;
}

void revoke_tokens(Db& db, std::string_view access_token, std::string_view refresh_token) {
  db.transaction([&] {
    // Signing out ends the sign-in: its pair and the spent tokens that led to it.
    for (auto [token, kind] : {std::pair{access_token, "access"}, std::pair{refresh_token, "refresh"}}) {
      auto found = find(db, token, kind);
      if (!found) continue;
      if (found->family.empty()) {
        db.run("DELETE FROM tokens WHERE pair = ?", found->pair);
      } else {
        db.run("DELETE FROM tokens WHERE family = ?", found->family);
      }
    }
  });
}

std::string issue_code(Db& db, std::int64_t user_id) {
  // Short enough to copy by hand into the desktop app, long enough not to be guessed in five
  // minutes: 20 hex digits are 80 random bits.
  std::string code = random_hex(10);
  insert(db, code, user_id, "code", random_hex(16), kCodeLifetimeMs);
  return code;
}

std::optional<std::int64_t> redeem_code(Db& db, std::string_view code) {
  auto user = lookup(db, code, "code");
  if (user) db.run("DELETE FROM tokens WHERE hash = ?", token_hash(code));
  return user;
}

}  // namespace velmo::assistant
