// A phone joins an interview: the console asks for a one-time pairing code, the phone trades it
// for a sign-in of the same account; and the switch that lets phones on the network reach the
// service (--lan), for a user at this computer.
#include "assistant/accounts.h"
#include "assistant/http_routes.h"
#include "assistant/pairing.h"
#include "assistant/sessions.h"
#include "assistant/tokens.h"

namespace velmo::assistant {
namespace {

// Used for each refusal except a code of another interview, which has its own sentence.
constexpr std::string_view kNotValid =
    "This pairing code has expired or was already used. On your computer, open \"Also on your phone\" "
    "in the interview again and scan the new code.";
constexpr std::string_view kOtherSession =
    "This pairing code belongs to another interview. Scan the code that this interview's console shows.";
// Sent both when a code is asked for and when one is traded in, since the interview may end
// between the two.
constexpr std::string_view kEnded =
    "This interview has ended, so a phone can no longer join it. Start or open an interview on your "
    "computer and scan its code.";

// The last form is how a dual-stack IPv6 socket reports an IPv4 loopback client; without it, a
// browser on this computer could be taken for another device.
bool is_loopback_peer(const std::string& address) {
  return address.starts_with("127.") || address == "::1" || address.starts_with("::ffff:127.");
}

// A non-empty lan_host is the one sign that the network is switched on; `address` is null while it
// is off. `switchable` tells the client whether a restart callback is set, which the POST below
// requires.
json network_json(const ServiceConfig& config) {
  json address = nullptr;
  if (!config.lan_host.empty()) address = "http://" + config.lan_host + ":" + std::to_string(config.port);
  return {{"lan", !config.lan_host.empty()},
          {"address", address},
          {"switchable", static_cast<bool>(config.restart_with_lan)},
          {"problem", config.lan_problem}};
}

}  // namespace

// Issuing a code and both network routes need a signed-in user. The exchange does not, because the
// phone has no token yet and the code stands in for one.
void add_pairing_routes(Router& server, Context& ctx) {
  server.Post(R"(/api/v1/velmo/console/sessions/([^/]+)/pairing)", [&ctx](const httplib::Request& req,
                                                                          httplib::Response& res) {
    auto user = require_user(ctx, req, res);
    if (!user) return;
    auto id = parse_id(req.matches[1].str());
    // find_session is given the user as well as the id, and a path id that is not a number skips
    // the lookup; both failures end in the 404 below.
    auto session = id ? ctx.store.with([&](Db& db) { return find_session(db, *user, *id); }) : std::nullopt;
    if (!session) {
      return send_error(res, 404, "This interview session was not found. Open it again from your dashboard.");
    }
    if (session->over(now_ms())) return send_error(res, 409, kEnded);
    std::string code = ctx.pairing.issue(*user, session->id);
    // The code opens a sign-in, so no cache may keep the reply.
    res.set_header("Cache-Control", "no-store");
    // The lifetime is held in milliseconds and sent in seconds.
    send_json(res, 201, {{"code", code}, {"expires_in", kPairingLifetimeMs / 1000}});
  });

  server.Post("/api/v1/velmo/pairing/exchange", [&ctx](const httplib::Request& req, httplib::Response& res) {
    auto body = read_json_object(req, res, false);
    if (!body) return;
    auto code = body->find("code");
    auto session_id = id_field(*body, "session_id");
    // id_field answers in two layers: an error for a bad value, and an empty optional for a
    // missing one. Both are refused here, so the double dereference below has a value.
    if (code == body->end() || !code->is_string() || !session_id || !session_id.value()) {
      return send_error(res, 422, "Open the address of the pairing code as it is, without changing it.");
    }
    // The session id comes from the address the phone opened, which lets a code of another
    // interview be told apart from an expired one.
    auto redeemed = ctx.pairing.redeem(trim(code->get<std::string>()), *session_id.value());
    if (!redeemed.grant) {
      return send_error(res, 401,
                        redeemed.refusal == PairingRefusal::OtherSession ? kOtherSession : kNotValid);
    }
    const PairingGrant grant = *redeemed.grant;
    // The code may have outlived its interview, so session and user are looked up again, by the
    // ids in the grant and not by the request. Tokens are issued only after all the checks, so a
    // refused phone leaves no token pair behind.
    auto signed_in = ctx.store.with([&](Db& db) -> std::optional<json> {
      auto session = find_session(db, grant.user_id, grant.session_id);
      auto user = find_user(db, grant.user_id);
      if (!session || !user || session->over(now_ms())) return std::nullopt;
      return json{{"tokens", token_json(issue_tokens(db, user->id, ctx.config.access_lifetime_ms))},
                  {"user", {{"id", user->id}, {"email", user->email}}},
                  {"session_id", session->id}};
    });
    if (!signed_in) return send_error(res, 409, kEnded);
    res.set_header("Cache-Control", "no-store");
    send_json(res, 200, *signed_in);
  });

  server.Get("/api/v1/velmo/network", [&ctx](const httplib::Request& req, httplib::Response& res) {
    if (!require_user(ctx, req, res)) return;
    send_json(res, 200, network_json(ctx.config));
  });

  server.Post("/api/v1/velmo/network", [&ctx](const httplib::Request& req, httplib::Response& res) {
    if (!require_user(ctx, req, res)) return;
    auto body = read_json_object(req, res, false);
    if (!body) return;
    auto lan = bool_field(*body, "lan");
    // A missing value is refused and not read as false, which would switch the network off.
    if (!lan || !lan.value())
      return send_error(res, 422, "Say whether phones may reach Velmo (lan: true or false).");
    // Only the person at this computer decides what the network may reach.
    if (!is_loopback_peer(req.remote_addr) ||
        (!ctx.config.lan_host.empty() && req.local_addr == ctx.config.lan_host)) {
      // Both ends of the connection are tested: the client must be on loopback and, while the
      // network is on, the request must not have arrived at the LAN address itself.
      return send_error(res, 403,
                        "Turn this on or off on the computer that runs Velmo, not from another device.");
    }
    // Must come before the call below, as the callback may be unset.
    if (!ctx.config.restart_with_lan) {
      return send_error(
          res, 409,
          "This assistant service was not started by the Velmo app, so the app cannot change how "
          "it listens. Restart velmo-assistant with --lan, or without it.");
    }
    // Already in the wanted state, so no restart: with lan true and a lan_host set, both sides are
    // true and the current state is returned.
    if (*lan.value() == !ctx.config.lan_host.empty()) return send_json(res, 200, network_json(ctx.config));
    if (auto restarting = ctx.config.restart_with_lan(*lan.value()); !restarting) {
      return send_error(res, 409, restarting.error());
    }
    // Sent as 202, not 200, because the switch takes effect with the restart; `restarting` tells
    // the client to expect it.
    json reply = network_json(ctx.config);
    reply["restarting"] = true;
    send_json(res, 202, reply);
  });
}

}  // namespace velmo::assistant
