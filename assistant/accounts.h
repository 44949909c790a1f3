#pragma once
// Accounts: e-mail and a salted Argon2id password hash (libsodium's crypto_pwhash_str); the
// password itself is never stored or logged.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "assistant/store.h"
#include "common/result.h"

namespace velmo::assistant {

inline constexpr std::string_view kDemoEmail = "demo@velmo.local";
inline constexpr std::string_view kDemoPasswordFile = "demo-password.txt";

struct User {
  std::int64_t id = 0;
  std::string email;
};

// Must be called once before any other function here (sets libsodium up).
Status init_crypto();

Status check_email(std::string_view email);
Status check_password(std::string_view password);

// Fails with a sentence when the e-mail is taken or either value is not acceptable.
Result<User> add_user(Store& store, std::string_view email, std::string_view password);

// The user whose e-mail and password these are; the same refusal, after the same hashing time,
// for an unknown e-mail and a wrong password, so that nobody can probe which accounts exist.
// Failures are counted per account and, when `client` (its address) is given, per client; past
// a few the attempt is refused unchecked with a sentence saying when to try again, and
// `*retry_after_s` (when given) says how many seconds that is.
Result<User> check_login(Store& store, std::string_view email, std::string_view password,
                         std::string_view client = {}, int* retry_after_s = nullptr);

std::optional<User> find_user(Db& db, std::int64_t id);
std::optional<User> find_user_by_email(Db& db, std::string_view email);

struct DemoAccount {
  std::string email;
  std::string password_file;  // in the data directory, readable by its owner only
  bool created = false;       // true on the start that made it
};

// Creates the demo account with a random password and the sample CV on first start.
Result<DemoAccount> ensure_demo_account(Store& store, const std::string& data_dir);

}  // namespace velmo::assistant
