/*
 * Trades credentials for token pairs and ends those pairs again. Login with a password and the
 * exchange of a sign-in code reply with the same body, refresh replies with a new pair alone, and
 * logout revokes. Each handler validates its input first and returns at once when a helper has
 * already sent the error reply. Database work runs in callbacks given to ctx.store.with, and the
 * reply is sent from what they return.
 */
#include "assistant/accounts.h"
#include "assistant/http_routes.h"
#include "assistant/tokens.h"

namespace velmo::assistant {
namespace {

json signed_in_body(const TokenPair& tokens, const User& user) {
  return {{"tokens", token_json(tokens)}, {"user", {{"id", user.id}, {"email", user.email}}}};
}

// A missing field and one of another type, such as a number, both come back empty, so get() never
// throws on a wrong type.
std::string string_or_empty(const json& body, const char* name) {
  auto found = body.find(name);
  return found != body.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

void add_account_routes(Router& server, Context& ctx) {
  server.Post("/api/v1/auth/login", [&ctx](const httplib::Request& req, httplib::Response& res) {
    auto body = read_json_object(req, res, false);
    if (!body) return;
    auto email = body->find("email");
    auto password = body->find("password");
    if (email == body->end() || !email->is_string() || password == body->end() || !password->is_string()) {
      return send_error(res, 422, "Enter your e-mail and password.");
    }
    // check_login fills this in; zero after a failure means a plain refusal, with no wait to
    // announce.
    int retry_after = 0;
    auto user = check_login(ctx.store, trim(email->get<std::string>()), password->get<std::string>(),
                            req.remote_addr, &retry_after);
    // Tested before the general failure below, which would otherwise report a throttled login as
    // 401 and drop the wait.
    if (!user && retry_after > 0) {
      res.set_header("Retry-After", std::to_string(retry_after));
      return send_error(res, 429, user.error());
    }
    if (!user) return send_error(res, 401, user.error());
    // check_login takes the store itself, so the tokens are issued in a store call of their own
    // after it.
    auto tokens = ctx.store.with(
        [&](Db& db) { return issue_tokens(db, user.value().id, ctx.config.access_lifetime_ms); });
    send_json(res, 200, signed_in_body(tokens, user.value()));
  });

  server.Post("/api/v1/velmo/sso/exchange", [&ctx](const httplib::Request& req, httplib::Response& res) {
    auto body = read_json_object(req, res, false);
    if (!body) return;
    std::string code(trim(string_or_empty(*body, "code")));
    // An unknown code and a code whose account is gone both end as nullopt, and so in the same
    // 401.
    auto signed_in = ctx.store.with([&](Db& db) -> std::optional<json> {
      auto user_id = redeem_code(db, code);
      auto user = user_id ? find_user(db, *user_id) : std::nullopt;
      if (!user) return std::nullopt;
      return signed_in_body(issue_tokens(db, user->id, ctx.config.access_lifetime_ms), *user);
    });
    if (!signed_in) {
      return send_error(
          res, 401, "This sign-in code is not valid or has expired. Get a new one from the sign-in page.");
    }
    send_json(res, 200, *signed_in);
  });

  server.Post("/api/v1/auth/refresh", [&ctx](const httplib::Request& req, httplib::Response& res) {
    auto body = read_json_object(req, res, false);
    if (!body) return;
    std::string refresh = string_or_empty(*body, "refresh_token");
    auto tokens =
        ctx.store.with([&](Db& db) { return refresh_tokens(db, refresh, ctx.config.access_lifetime_ms); });
    if (!tokens) return send_error(res, 401, "Your sign-in has expired. Sign in again.");
    send_json(res, 200, token_json(*tokens));
  });

  server.Post("/api/v1/auth/logout", [&ctx](const httplib::Request& req, httplib::Response& res) {
    // Holding either token is enough to end its pair; a body that cannot be read still ends
    // the pair of the bearer token.
    json body = is_json_request(req) ? json::parse(req.body, nullptr, false) : json();
    // With exceptions off, a parse failure gives a discarded value, which is not an object and so
    // falls to the empty token.
    std::string refresh = body.is_object() ? string_or_empty(body, "refresh_token") : std::string();
    ctx.store.with([&](Db& db) { revoke_tokens(db, bearer_token(req), refresh); });
    send_json(res, 200, {{"message", "Signed out."}});
  });

  auto me = [&ctx](const httplib::Request& req, httplib::Response& res) {
    auto user_id = require_user(ctx, req, res);
    if (!user_id) return;
    // The token can outlast the account, so the user is looked up as well.
    auto user = ctx.store.with([&](Db& db) { return find_user(db, *user_id); });
    if (!user) return send_error(res, 401, "This account no longer exists. Sign in with another one.");
    send_json(res, 200, {{"user", {{"id", user->id}, {"email", user->email}}}});
  };
  server.Get("/api/v1/velmo/auth/me", me);
}

}  // namespace velmo::assistant
