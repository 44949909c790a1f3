/*
 * Creates accounts and checks sign-ins against password hashes kept in the store. New accounts
 * pass the e-mail and password checks, are hashed, and are then looked up and inserted under one
 * hold of the store. A sign-in first asks the store's shared limits whether it must wait, then
 * reads the row and verifies the hash, then records the outcome in those limits. On a first start
 * the demo account's password goes to a private file before its row is written. init_crypto has to
 * run before anything that hashes or draws random characters.
 */
#include "assistant/accounts.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "assistant/cvs.h"
#include "assistant/sign_in_limits.h"
#include "common/text.h"

namespace velmo::assistant {
namespace {

// One sentence for both kinds of refusal; separate wordings would reveal which addresses have
// accounts.
constexpr std::string_view kBadLogin = "The e-mail or password is not right. Check them and try again.";

// The result is a self-contained string holding the salt and cost settings, so verifying needs
// nothing else stored. It fails when the memory the hash needs cannot be had.
Result<std::string> hash_password(std::string_view password) {
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    return Result<std::string>::fail(
        "The password could not be stored: the machine is out of memory. Try again.");
  }
  return Result<std::string>::ok(hash);
}

std::string random_password() {
  // No look-alike characters, so the password can be typed from the file by eye.
  static constexpr char kAlphabet[] = "abcdefghjkmnpqrstuvwxyzABCDEFGHJKMNPQRSTUVWXYZ23456789";
  std::string password;
  // sizeof also counts the closing zero byte, so one is taken off: the array holds 55 bytes and
  // the draw picks an index from 0 to 53. randombytes_uniform spreads the draw evenly, which a
  // plain remainder would not.
  for (int i = 0; i < 20; ++i) password += kAlphabet[randombytes_uniform(sizeof kAlphabet - 1)];
  return password;
}

Status write_private_file(const std::string& path, const std::string& content) {
  ::unlink(path.c_str());
  // The mode takes effect only when open creates the file, so an old one is removed first;
  // otherwise it would keep its old permissions. O_EXCL makes the call fail if something appears
  // at the path in between.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    return Status::fail("Could not write " + path + " (" + std::strerror(errno) +
                        "). Check that the data directory is writable.");
  }
  // A write that stops short counts as a failure, since half a password in the file would be
  // useless.
  bool written = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
  ::close(fd);
  if (!written) return Status::fail("Could not write " + path + ". Check the free disk space.");
  return ok_status();
}

}  // namespace

Status init_crypto() {
  if (sodium_init() < 0)
    return Status::fail("The cryptography library could not start. Reinstall libsodium.");
  return ok_status();
}

// A check of shape, not of existence: "a@b" passes, while "@b", "a@", "a@b@c" and "a b@c" are
// refused.
Status check_email(std::string_view email) {
  auto at = email.find('@');
  bool ok = !email.empty() && email.size() <= 254 && at != std::string_view::npos && at > 0 &&
            at + 1 < email.size() && email.find('@', at + 1) == std::string_view::npos;
  // The cast keeps bytes above 127 from turning negative where char is signed, so accented letters
  // pass while spaces and control characters do not.
  for (char c : email) ok = ok && static_cast<unsigned char>(c) > ' ';
  if (!ok) return Status::fail("Enter an e-mail address such as name@example.com.");
  return ok_status();
}

// Sizes are in bytes, so an accented letter in UTF-8 counts as two or more. The upper bound limits
// how much text is hashed.
Status check_password(std::string_view password) {
  if (password.size() < 8) return Status::fail("Choose a password of at least 8 characters.");
  if (password.size() > 1024) return Status::fail("Choose a password of at most 1024 characters.");
  return ok_status();
}

Result<User> add_user(Store& store, std::string_view email, std::string_view password) {
  if (auto ok = check_email(email); !ok) return Result<User>::fail(ok.error());
  if (auto ok = check_password(password); !ok) return Result<User>::fail(ok.error());
  auto hash = hash_password(password);  // slow on purpose: outside the store's lock
  if (!hash) return Result<User>::fail(hash.error());
  // The lookup and the insert share one call, so a second sign-up with the same address cannot
  // slip in between.
  return store.with([&](Db& db) {
    if (find_user_by_email(db, email)) {
      return Result<User>::fail("An account with the e-mail " + std::string(email) + " exists already.");
    }
    db.run("INSERT INTO users (email, password_hash, created_at) VALUES (?, ?, ?)", email, hash.value(),
           now_ms());
    return Result<User>::ok(User{db.last_insert_id(), std::string(email)});
  });
}

Result<User> check_login(Store& store, std::string_view email, std::string_view password,
                         std::string_view client, int* retry_after_s) {
  // A handful of typing mistakes are free; an account is a smaller target than a client, which
  // may be the one browser of several people.
  constexpr int kFreeAccountFailures = 4;
  constexpr int kFreeClientFailures = 19;
  auto& limits = store.sign_in_limits();
  // Lower-cased so that "DEMO@x" and "demo@x" draw on the same free attempts.
  const std::string account_key = "account:" + to_lower(email);
  const std::string client_key = client.empty() ? std::string() : "client:" + std::string(client);
  // The longer of the two waits applies. It is checked before any hashing, so a held attempt costs
  // little and adds no failure.
  int wait = std::max(limits.wait_seconds(account_key), client.empty() ? 0 : limits.wait_seconds(client_key));
  if (wait > 0) {
    // Written only when the attempt is held; on other outcomes the caller's value stays as it was.
    if (retry_after_s) *retry_after_s = wait;
    return Result<User>::fail(wait_sentence(wait));
  }

  struct Row {
    User user;
    std::string hash;
  };
  // The row is copied out, so the slow verification below runs without holding the store.
  auto row = store.with([&](Db& db) -> std::optional<Row> {
    auto stmt = db.query("SELECT id, email, password_hash FROM users WHERE email = ?", email);
    if (!stmt.step()) return std::nullopt;
    return Row{User{stmt.integer(0), stmt.text(1)}, stmt.text(2)};
  });
  // An unknown e-mail is checked against a hash of nothing, taking the time a known one takes.
  static const std::string kNobodysHash = [] {
    // Made once, on the first sign-in that gets this far. If hashing fails the string stays empty,
    // which the check below treats as no match.
    auto made = hash_password(random_password());
    return made ? made.value() : std::string();
  }();
  const std::string& hash = row ? row->hash : kNobodysHash;
  bool matches =
      !hash.empty() && crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
  if (!row || password.empty() || !matches) {
    // Unknown addresses are counted too; otherwise the lack of a wait would give them away.
    limits.failed(account_key, kFreeAccountFailures);
    if (!client.empty()) limits.failed(client_key, kFreeClientFailures);
    return Result<User>::fail(std::string(kBadLogin));
  }
  // The client's count stays, so signing in to one account does not wipe out failed guesses at
  // others.
  limits.succeeded(account_key);
  return Result<User>::ok(row->user);
}

std::optional<User> find_user(Db& db, std::int64_t id) {
  auto stmt = db.query("SELECT id, email FROM users WHERE id = ?", id);
  if (!stmt.step()) return std::nullopt;
  return User{stmt.integer(0), stmt.text(1)};
}

std::optional<User> find_user_by_email(Db& db, std::string_view email) {
  auto stmt = db.query("SELECT id, email FROM users WHERE email = ?", email);
  if (!stmt.step()) return std::nullopt;
  return User{stmt.integer(0), stmt.text(1)};
}

// Runs on each start and does its work once: an existing account returns early with `created`
// false, and its password file is left alone.
Result<DemoAccount> ensure_demo_account(Store& store, const std::string& data_dir) {
  DemoAccount demo{std::string(kDemoEmail), data_dir + "/" + std::string(kDemoPasswordFile), false};
  bool exists = store.with([](Db& db) { return find_user_by_email(db, kDemoEmail).has_value(); });
  if (exists) return Result<DemoAccount>::ok(demo);

  std::string password = random_password();
  auto hash = hash_password(password);
  if (!hash) return Result<DemoAccount>::fail(hash.error());
  // The file comes before the row. If writing fails there is no account yet and the next start
  // tries again; the other way round could leave an account whose password nobody knows.
  if (auto written = write_private_file(demo.password_file, password + "\n"); !written) {
    return Result<DemoAccount>::fail(written.error());
  }
  store.with([&](Db& db) {
    // One transaction, so the account never exists without its sample CV: a later start would find
    // the account and not add the CV.
    db.transaction([&] {
      db.run("INSERT INTO users (email, password_hash, created_at) VALUES (?, ?, ?)", kDemoEmail,
             hash.value(), now_ms());
      add_cv(db, db.last_insert_id(), "Sample CV: Alex Morgan", sample_cv_text(), 82);
    });
  });
  demo.created = true;
  return Result<DemoAccount>::ok(demo);
}

}  // namespace velmo::assistant
