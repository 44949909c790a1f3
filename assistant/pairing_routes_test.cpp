// A phone joins an interview with a pairing code, and phones reach the service only while it
// listens on the network.
#include <atomic>

#include "assistant/test_server.h"

namespace velmo::assistant::testing {
namespace {

constexpr const char* kExchange = "/api/v1/velmo/pairing/exchange";

// Drives pairing over HTTP with a clock the test moves by hand, so a code's lifetime of minutes
// passes at once.
class PairingTest : public ServiceTest {
 protected:
  void configure(ServiceConfig& config) override {
    // The lambda reads clock_ afresh on each call, so a test's += counts from the service's next
    // look at the time.
    config.pairing_clock = [this] { return clock_.load(); };
  }
  std::int64_t new_session(const std::string& token) {
    // The helper expects 201 and hands back the numeric id, which session_path() turns into the
    // address of one session.
    json created = post_json(
        "/api/v1/velmo/console/sessions", token,
        {{"title", "Engineer · Acme"}, {"mode", "non-coding"}, {"language", "en"}, {"client", "web"}}, 201);
    return created["session"]["id"].get<std::int64_t>();
  }
  static std::string session_path(std::int64_t id, const std::string& suffix = "") {
    return "/api/v1/velmo/console/sessions/" + std::to_string(id) + suffix;
  }
  std::string pairing_code(const std::string& token, std::int64_t session) {
    json issued = post_json(session_path(session, "/pairing"), token, json::object(), 201);
    // The lifetime is kept in milliseconds and sent in seconds: 180000 / 1000 = 180.
    EXPECT_EQ(issued["expires_in"], kPairingLifetimeMs / 1000);
    // A reply without a code gives an empty string here.
    return issued.value("code", std::string());
  }
  // The exchange as the phone sends it, with no sign-in of its own.
  httplib::Result exchange(const std::string& code, std::int64_t session) {
    // The session id travels as a JSON string, and no bearer header is sent: the code alone has to
    // prove who is asking.
    return client().Post(kExchange, json{{"code", code}, {"session_id", std::to_string(session)}}.dump(),
                         "application/json");
  }
  static std::string detail(const httplib::Result& result) {
    // Without a "detail" field this is an empty string, so a find() on it fails the expectation.
    return body_of(result).value("detail", std::string());
  }

  // Milliseconds. Atomic, so that a server thread may read it while the test thread moves it.
  std::atomic<std::int64_t> clock_{1'000'000};
};

TEST_F(PairingTest, ACodeSignsThePhoneInToTheSameAccountOnce) {
  std::string laptop = sign_in_demo();
  std::int64_t session = new_session(laptop);
  std::string code = pairing_code(laptop, session);
  ASSERT_FALSE(code.empty());

  auto paired = exchange(code, session);
  // A result without a response must stop the test here, because the next lines dereference it.
  ASSERT_TRUE(paired);
  ASSERT_EQ(paired->status, 200) << paired->body;
  std::string phone = body_of(paired).value("/tokens/access_token"_json_pointer, std::string());
  ASSERT_FALSE(phone.empty());
  // The phone gets a token of its own for the same account, not a copy of the laptop's.
  EXPECT_NE(phone, laptop);
  EXPECT_EQ(get_json("/api/v1/velmo/auth/me", phone, 200)["user"]["email"], kDemoEmail);
  EXPECT_EQ(get_json(session_path(session), phone, 200)["session"]["id"], session);

  // The clock has not moved since the code was issued, so this refusal comes from the code being
  // spent and not from its age.
  auto again = exchange(code, session);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 401);
  EXPECT_NE(detail(again).find("expired or was already used"), std::string::npos) << again->body;
  // The laptop's own sign-in is untouched.
  get_json("/api/v1/velmo/auth/me", laptop, 200);
}

TEST_F(PairingTest, ACodeExpiresAfterAFewMinutesAndANewOneReplacesTheOld) {
  std::string token = sign_in_demo();
  std::int64_t session = new_session(token);
  std::string first = pairing_code(token, session);
  // The clock goes from 1000000 to 1179999. The first code is then 179999 ms old, still within its
  // lifetime, so its refusal below can only come from being replaced.
  clock_ += kPairingLifetimeMs - 1;
  std::string second = pairing_code(token, session);
  EXPECT_EQ(exchange(first, session)->status, 401);  // replaced by the second

  // The second code was issued at 1179999 and is tried at 1359999, exactly 180000 ms later. The
  // lifetime's last millisecond is therefore already too late.
  clock_ += kPairingLifetimeMs;
  auto late = exchange(second, session);
  EXPECT_EQ(late->status, 401);
  EXPECT_NE(detail(late).find("expired"), std::string::npos);

  std::string third = pairing_code(token, session);
  // The other side of the boundary: a code 179999 ms old is still accepted.
  clock_ += kPairingLifetimeMs - 1;
  EXPECT_EQ(exchange(third, session)->status, 200);
}

TEST_F(PairingTest, ACodeBelongsToOneAccountAndOneSession) {
  std::string demo = sign_in_demo();
  std::string other = sign_in_other();
  std::int64_t mine = new_session(demo);
  std::int64_t also_mine = new_session(demo);
  std::int64_t theirs = new_session(other);

  // Nobody gets a code for someone else's interview.
  post_json(session_path(mine, "/pairing"), other, json::object(), 404);

  std::string code = pairing_code(demo, mine);
  // One wrong session is of the same account and the other of a different account. Both get the
  // same refusal, and neither attempt may spend the code, which the exchange after the loop relies
  // on.
  for (std::int64_t wrong : {also_mine, theirs}) {
    auto refused = exchange(code, wrong);
    EXPECT_EQ(refused->status, 401);
    EXPECT_NE(detail(refused).find("belongs to another interview"), std::string::npos) << refused->body;
  }
  // Shown at the wrong address, the code is still good at its own.
  auto paired = exchange(code, mine);
  ASSERT_EQ(paired->status, 200) << paired->body;
  std::string phone = body_of(paired).value("/tokens/access_token"_json_pointer, std::string());
  // The phone's token carries the rights of the account that issued the code and no more, so the
  // other account's session is not found.
  get_json(session_path(theirs), phone, 404);

  // A missing session, a missing code and a code that is not a string. The real code is already
  // spent by now, so 422 instead of 401 shows that the body's shape is judged before the code.
  for (const json& bad :
       {json{{"code", code}}, json{{"session_id", mine}}, json{{"code", 5}, {"session_id", mine}}}) {
    auto res = client().Post(kExchange, bad.dump(), "application/json");
    EXPECT_EQ(res->status, 422) << bad.dump();
  }
  // A body that is not declared as JSON is turned away by its content type.
  EXPECT_EQ(client().Post(kExchange, "code=x", "application/x-www-form-urlencoded")->status, 415);
}

TEST_F(PairingTest, AnEndedSessionIsNeitherPairedNorGivesCodes) {
  std::string token = sign_in_demo();
  std::int64_t session = new_session(token);
  // Issued while the session is open. The clock then stands still, so the 409 below is due to the
  // closing and not to expiry.
  std::string code = pairing_code(token, session);
  post_json(session_path(session, "/close"), token, json::object(), 200);

  auto refused = exchange(code, session);
  EXPECT_EQ(refused->status, 409);
  EXPECT_NE(detail(refused).find("has ended"), std::string::npos) << refused->body;
  json again = post_json(session_path(session, "/pairing"), token, json::object(), 409);
  EXPECT_NE(again["detail"].get<std::string>().find("has ended"), std::string::npos);
  // With an empty token the answer is 401 although the session has ended: the sign-in is checked
  // before the session's state.
  post_json(session_path(session, "/pairing"), "", json::object(), 401);
}

// 127.0.0.2 stands in for the computer's address on the network.
class LanTest : public ServiceTest {
 protected:
  void SetUp() override {
    // Assigned before the base SetUp runs, so that the address is in place for the set-up done
    // there.
    lan_address_ = "127.0.0.2";
    ServiceTest::SetUp();
  }
  void configure(ServiceConfig& config) override {
    // Only records the wish and answers as refuse_ says. Nothing restarts, so the same server goes
    // on answering the test's later requests.
    config.restart_with_lan = [this](bool lan) -> Status {
      asked_.push_back(lan);
      return refuse_ ? Status::fail("This computer has no address on a network.") : ok_status();
    };
  }
  // The same port as the loopback client, reached through the other address.
  httplib::Client lan_client() const { return httplib::Client("127.0.0.2", port_); }

  std::vector<bool> asked_;
  bool refuse_ = false;
};

TEST_F(LanTest, TheNetworkAddressServesTheWebAppAndItsSignIn) {
  std::string token = sign_in_demo();
  auto state = lan_client().Get("/api/v1/velmo/network", bearer(token));
  ASSERT_TRUE(state);
  ASSERT_EQ(state->status, 200) << state->body;
  // The whole body is compared, so an additional field fails the test just as a wrong one does.
  EXPECT_EQ(body_of(state), (json{{"lan", true},
                                  {"address", "http://127.0.0.2:" + std::to_string(port_)},
                                  {"switchable", true},
                                  {"problem", ""}}));
  // The connect page may send the phone back to the app at the network address.
  std::string back = "http://127.0.0.2:" + std::to_string(port_) + "/auth/callback";
  EXPECT_EQ(lan_client().Get("/velmo/connect?redirect_uri=" + back)->status, 200);

  // Switching is for the person at the computer: the network listener refuses it.
  auto from_network =
      lan_client().Post("/api/v1/velmo/network", bearer(token), R"({"lan":false})", "application/json");
  EXPECT_EQ(from_network->status, 403);
  // The refusal came before the restart callback was reached.
  EXPECT_TRUE(asked_.empty());

  auto off = client().Post("/api/v1/velmo/network", bearer(token), R"({"lan":false})", "application/json");
  EXPECT_EQ(off->status, 202) << off->body;
  EXPECT_EQ(body_of(off)["restarting"], true);
  // The callback ran once, with the value from the request. As it restarts nothing, the service
  // still listens on the network, which is why asking for true next changes nothing.
  EXPECT_EQ(asked_, std::vector<bool>{false});
  // Already on: nothing to restart.
  EXPECT_EQ(
      client().Post("/api/v1/velmo/network", bearer(token), R"({"lan":true})", "application/json")->status,
      200);
  EXPECT_EQ(asked_.size(), 1u);
}

TEST_F(ServiceTest, WithoutLanTheNetworkAddressIsRefusedAndTheSwitchSaysHow) {
  std::string token = sign_in_demo();
  httplib::Headers as_network = bearer(token);
  // The connection itself goes over loopback and only the Host header names the network address,
  // so the 403 is decided by that header.
  as_network.emplace("Host", "127.0.0.2:" + std::to_string(port_));
  auto named = client().Get("/api/v1/velmo/network", as_network);
  EXPECT_EQ(named->status, 403);
  std::string back = "http://127.0.0.2:" + std::to_string(port_) + "/auth/callback";
  // The same redirect that is accepted while the network address is served is refused with 400
  // here.
  EXPECT_EQ(client().Get("/velmo/connect?redirect_uri=" + back)->status, 400);

  json state = get_json("/api/v1/velmo/network", token, 200);
  EXPECT_EQ(state, (json{{"lan", false}, {"address", nullptr}, {"switchable", false}, {"problem", ""}}));
  json refused = post_json("/api/v1/velmo/network", token, {{"lan", true}}, 409);
  EXPECT_NE(refused["detail"].get<std::string>().find("Restart velmo-assistant with --lan"),
            std::string::npos);
}

// Keeps LanTest's recording callback and refuse_, but starts without the network address, so the
// switch can be tried from off to on.
class LanSwitchTest : public LanTest {
 protected:
  // Loopback only, started by the app: LanTest's network address is skipped on purpose.
  void SetUp() override { ServiceTest::SetUp(); }  // NOLINT(bugprone-parent-virtual-call)
};

TEST_F(LanSwitchTest, TurningOnRestartsOrSaysWhyNot) {
  std::string token = sign_in_demo();
  refuse_ = true;
  // The callback's failure text reaches the caller unchanged as the detail.
  json refused = post_json("/api/v1/velmo/network", token, {{"lan", true}}, 409);
  EXPECT_EQ(refused["detail"], "This computer has no address on a network.");
  refuse_ = false;
  json on = post_json("/api/v1/velmo/network", token, {{"lan", true}}, 202);
  EXPECT_EQ(on["restarting"], true);
  // Two entries: the refused attempt had asked the callback as well.
  EXPECT_EQ(asked_, (std::vector<bool>{true, true}));
  // The value has to be a JSON boolean; a string is refused as malformed.
  post_json("/api/v1/velmo/network", token, {{"lan", "yes"}}, 422);
}

}  // namespace
}  // namespace velmo::assistant::testing
