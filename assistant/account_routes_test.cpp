// Sign-in through real HTTP: login, current user, refresh, logout, the connect page and its code.
#include <sys/stat.h>

#include "assistant/sign_in_limits.h"
#include "assistant/test_server.h"
#include "assistant/tokens.h"

namespace velmo::assistant::testing {
namespace {

// Adds nothing to ServiceTest: the subclass gives these tests a suite name of their own, and they
// run with the fixture's own settings.
class AccountTest : public ServiceTest {};

// Parses with exceptions turned off, so a body that is not JSON comes back as a discarded value
// instead of throwing here; a request that got no reply gives a null value.
json login_body(const httplib::Result& res) { return res ? json::parse(res->body, nullptr, false) : json(); }

// Checks what ensure_demo_account leaves on disk: the password can be read from its file, while
// the database holds its hash.
TEST_F(AccountTest, DemoPasswordFileIsPrivateAndSignsIn) {
  struct stat info {};
  ASSERT_EQ(stat((dir_ + "/demo-password.txt").c_str(), &info), 0);
  // The mask drops the file-type bits that st_mode also carries, leaving the nine permission bits:
  // 0600 is read and write for the owner and nothing for anyone else.
  EXPECT_EQ(info.st_mode & 0777, 0600);
  // random_password makes 20 characters; 16 is a floor, so its length can change a little without
  // breaking this test.
  EXPECT_GE(demo_password().size(), 16u);
  // The password itself is nowhere in the database file.
  std::ifstream db(dir_ + "/velmo-assistant.sqlite3", std::ios::binary);
  // Reads the whole database as raw bytes, so the search covers every table and any leftover page,
  // not just the users row.
  std::string bytes((std::istreambuf_iterator<char>(db)), {});
  EXPECT_EQ(bytes.find(demo_password()), std::string::npos);

  std::string token = sign_in_demo();
  json me = get_json("/api/v1/velmo/auth/me", token, 200);
  EXPECT_EQ(me["user"]["email"], "demo@velmo.local");
}

// Both attempts send the same password, so the e-mail is the one thing that differs. A change in
// status or wording would tell a caller which addresses have accounts.
TEST_F(AccountTest, WrongPasswordAndUnknownEmailGetTheSameRefusal) {
  auto wrong = client().Post("/api/v1/auth/login",
                             json{{"email", "demo@velmo.local"}, {"password", "nope nope"}}.dump(),
                             "application/json");
  auto unknown =
      client().Post("/api/v1/auth/login",
                    json{{"email", "who@example.com"}, {"password", "nope nope"}}.dump(), "application/json");
  // A Result without a response converts to false; stopping here keeps the dereferences below from
  // touching an empty one.
  ASSERT_TRUE(wrong && unknown);
  EXPECT_EQ(wrong->status, 401);
  EXPECT_EQ(unknown->status, 401);
  EXPECT_EQ(login_body(wrong)["detail"], login_body(unknown)["detail"]);
}

// Counts are shared by the whole test, so the order of the attempts matters: each step builds on
// the failures recorded before it.
TEST_F(AccountTest, GuessingPasswordsIsSlowedPerAccountAndPerClient) {
  auto login = [this](const std::string& email, const std::string& password) {
    return client().Post("/api/v1/auth/login", json{{"email", email}, {"password", password}}.dump(),
                         "application/json");
  };
  // check_login lets four account failures go free, so the fifth one starts the wait. That fifth
  // attempt is itself still answered 401, because the wait is looked up before the password and
  // recorded after it.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(login("demo@velmo.local", "guess " + std::to_string(i))->status, 401);
  // Now even the right password waits: the reply says how long.
  auto waiting = login("DEMO@velmo.local", demo_password());
  // The capitals in the address are deliberate: the account key is lower-cased, so a change of
  // case does not open a fresh count.
  ASSERT_TRUE(waiting);
  EXPECT_EQ(waiting->status, 429);
  // atoi gives 0 for an absent or non-numeric header, which the lower bound below then rejects.
  int retry_after = std::atoi(waiting->get_header_value("Retry-After").c_str());
  EXPECT_TRUE(retry_after > 0 && retry_after <= 30) << retry_after;
  // The sentence is rebuilt from the header's number, so the two places that state the wait cannot
  // drift apart.
  EXPECT_EQ(body_of(waiting)["detail"], wait_sentence(retry_after));
  // The connect page's form is held to the same count.
  httplib::Params form{{"redirect_uri", ""}, {"email", "demo@velmo.local"}, {"password", demo_password()}};
  auto page = client().Post("/velmo/connect", form);
  ASSERT_TRUE(page);
  // The right password was posted, so the page can show this text because of the wait and not
  // because of a bad login.
  EXPECT_NE(page->body.find("Try again in"), std::string::npos);

  // Another account from the same client is not held by this one's failures...
  ASSERT_TRUE(add_user(*store_, "other@example.com", "another password"));
  // A success clears the account's count but not the client's, which still stands at the five
  // failures from the loop above; attempts refused during a wait add nothing.
  EXPECT_EQ(login("other@example.com", "another password")->status, 200);
  // ...until the client has failed too often, whichever e-mail it tries.
  for (int i = 0; i < 20; ++i) login("nobody" + std::to_string(i) + "@example.com", "guess guess");
  // This account has no failures of its own, so a refusal can come only from the client's count.
  auto held = login("other@example.com", "another password");
  ASSERT_TRUE(held);
  EXPECT_EQ(held->status, 429) << held->body;
}

// Follows one pair through its life: issued at login, replaced by a refresh, ended by a logout.
TEST_F(AccountTest, RefreshReplacesThePairAndLogoutRevokesIt) {
  auto res = client().Post("/api/v1/auth/login",
                           json{{"email", "demo@velmo.local"}, {"password", demo_password()}}.dump(),
                           "application/json");
  json tokens = login_body(res)["tokens"];
  std::string access = tokens["access_token"], refresh = tokens["refresh_token"];
  // The lifetime is given in seconds: 15 * 60 = 900.
  EXPECT_EQ(tokens["expires_in"], 15 * 60);

  json fresh = post_json("/api/v1/auth/refresh", "", {{"refresh_token", refresh}}, 200);
  ASSERT_TRUE(fresh.contains("access_token") && fresh.contains("refresh_token"));
  EXPECT_NE(fresh["access_token"], access);
  // The old pair is gone: its access token no longer works (replaying its refresh token is
  // refused too, and ends the sign-in: see below).
  get_json("/api/v1/velmo/auth/me", access, 401);
  get_json("/api/v1/velmo/auth/me", fresh["access_token"], 200);

  // Logout gets both halves, the access token as the bearer and the refresh token in the body; the
  // next two checks show that each has stopped working.
  post_json("/api/v1/auth/logout", fresh["access_token"], {{"refresh_token", fresh["refresh_token"]}}, 200);
  get_json("/api/v1/velmo/auth/me", fresh["access_token"], 401);
  // Without this check a client that signed out could still trade its refresh token for a new
  // working pair.
  post_json("/api/v1/auth/refresh", "", {{"refresh_token", fresh["refresh_token"]}}, 401);
}

// Three generations are needed here: replaying the first must end the third, which was never
// itself replayed or rotated.
TEST_F(AccountTest, ReplayingARotatedRefreshTokenEndsTheWholeSignIn) {
  auto res = client().Post("/api/v1/auth/login",
                           json{{"email", "demo@velmo.local"}, {"password", demo_password()}}.dump(),
                           "application/json");
  json first = login_body(res)["tokens"];
  json second = post_json("/api/v1/auth/refresh", "", {{"refresh_token", first["refresh_token"]}}, 200);
  json third = post_json("/api/v1/auth/refresh", "", {{"refresh_token", second["refresh_token"]}}, 200);
  // Another sign-in of the same user is a family of its own and stays.
  std::string elsewhere = sign_in_demo();

  // Someone replays a stolen, already rotated token: refused, and every pair descended from the
  // same sign-in stops working, so the thief's copy dies with the owner's.
  post_json("/api/v1/auth/refresh", "", {{"refresh_token", first["refresh_token"]}}, 401);
  // The newest pair was valid a moment ago; it fails because it descends from the same login as
  // the replayed token.
  get_json("/api/v1/velmo/auth/me", third["access_token"], 401);
  post_json("/api/v1/auth/refresh", "", {{"refresh_token", third["refresh_token"]}}, 401);
  // Shows that the cut stops at the family: ending every session of the user would fail here.
  get_json("/api/v1/velmo/auth/me", elsewhere, 200);
}

// Looks into the tokens table itself, because the routes cannot show rows that were left behind.
TEST_F(AccountTest, RotatedTokensAndOldSignInsDoNotPileUp) {
  auto tokens_of = [&](const char* kind) {
    return store_->with([&](Db& db) {
      // -1 can match no expected count, so a query that returns no row fails the test instead of
      // passing as zero.
      auto stmt = db.query("SELECT COUNT(*) FROM tokens WHERE kind = ?", kind);
      return stmt.step() ? stmt.integer(0) : -1;
    });
  };
  auto res = client().Post("/api/v1/auth/login",
                           json{{"email", "demo@velmo.local"}, {"password", demo_password()}}.dump(),
                           "application/json");
  json first = login_body(res)["tokens"];
  // A day of refreshing leaves the newest spent tokens, enough to know a replay of a recent one.
  std::vector<json> chain = {first};
  // Each round uses the refresh token from the round before; reusing an older one would count as a
  // replay and end the chain.
  for (int i = 0; i < 30; ++i)
    chain.push_back(
        post_json("/api/v1/auth/refresh", "", {{"refresh_token", chain.back()["refresh_token"]}}, 200));
  // Thirty refreshes spend thirty tokens, and the sixteen newest are kept.
  EXPECT_EQ(tokens_of("spent"), 16);
  // Each rotation removes the access token it replaces, so 31 pairs leave one behind.
  EXPECT_EQ(tokens_of("access"), 1);

  // Many sign-ins later the account keeps its newest twenty: the first no longer refreshes.
  const auto user = get_json("/api/v1/velmo/auth/me", chain.back()["access_token"], 200)["user"]["id"];
  std::vector<TokenPair> later;
  // Issued straight in the store rather than by twenty logins, which would each hash a password.
  for (int i = 0; i < 20; ++i)
    later.push_back(store_->with([&](Db& db) { return issue_tokens(db, user.get<std::int64_t>(), 60'000); }));
  // The chain from the login plus these twenty makes 21 sign-ins, one over the limit, so the
  // oldest drops out.
  EXPECT_EQ(tokens_of("refresh"), 20);
  post_json("/api/v1/auth/refresh", "", {{"refresh_token", chain.back()["refresh_token"]}}, 401);
  // The oldest of the twenty is the next one at the edge; it must still be inside the limit.
  get_json("/api/v1/velmo/auth/me", later.front().access_token, 200);
  post_json("/api/v1/auth/refresh", "", {{"refresh_token", later.back().refresh_token}}, 200);
}

TEST_F(AccountTest, ForgedOrMissingTokensAreRefused) {
  // In order: no header at all, a bearer with no token, a token nobody was given, another scheme,
  // and a piece of SQL in the token's place.
  for (std::string header : {"", "Bearer ", "Bearer 00ff", "Basic abc", "Bearer ' OR 1=1 --"}) {
    httplib::Headers headers;
    // The empty entry sends no Authorization header, which is a different case from an empty one.
    if (!header.empty()) headers.emplace("Authorization", header);
    auto res = client().Get("/api/v1/velmo/console/sessions", headers);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401) << header;
    EXPECT_TRUE(body_of(res)["detail"].is_string());
  }
}

class ShortAccessTest : public ServiceTest {
  // One millisecond makes access tokens run out almost at once, while the refresh lifetime keeps
  // its usual value.
  void configure(ServiceConfig& config) override { config.access_lifetime_ms = 1; }
};

TEST_F(ShortAccessTest, ExpiredAccessTokenIsRefusedAndRefreshStillWorks) {
  auto res = client().Post("/api/v1/auth/login",
                           json{{"email", "demo@velmo.local"}, {"password", demo_password()}}.dump(),
                           "application/json");
  json tokens = login_body(res)["tokens"];
  // Five milliseconds is comfortably past the lifetime of one, so the token has expired when it is
  // used.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  get_json("/api/v1/velmo/auth/me", tokens["access_token"], 401);
  json fresh = post_json("/api/v1/auth/refresh", "", {{"refresh_token", tokens["refresh_token"]}}, 200);
  EXPECT_TRUE(fresh["access_token"].is_string());
}

// Posts the sign-in form as a browser would. httplib's Post is not const, hence the cast; it is
// well defined because every caller passes a client that is not const itself.
httplib::Result connect(const httplib::Client& c, const std::string& redirect, const std::string& email,
                        const std::string& password) {
  httplib::Params form{{"redirect_uri", redirect}, {"email", email}, {"password", password}};
  return const_cast<httplib::Client&>(c).Post("/velmo/connect", form);
}

// Takes the value as it stands, without percent-decoding. In "?code=abc&x=1" with key "code", the
// match is at 1 and the ampersand at 9, so the value starts at 6 and runs 9 - 1 - 4 - 1 = 3
// characters. An absent key gives an empty string.
std::string query_value(const std::string& location, const std::string& key) {
  auto at = location.find(key + "=");
  if (at == std::string::npos) return {};
  auto end = location.find('&', at);
  return location.substr(at + key.size() + 1,
                         end == std::string::npos ? std::string::npos : end - at - key.size() - 1);
}

TEST_F(AccountTest, ConnectPageReturnsToTheAppWithAOneTimeCode) {
  auto c = client();
  // The callback has to name the port this server listens on; another loopback port is refused, as
  // a later test shows.
  const std::string callback = "http://localhost:" + std::to_string(port_) + "/auth/callback";
  auto page = c.Get("/velmo/connect?redirect_uri=" + httplib::detail::encode_query_param(callback));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("name=\"password\""), std::string::npos);

  auto wrong = connect(c, callback, "demo@velmo.local", "wrong password");
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->status, 401);
  EXPECT_NE(wrong->body.find("role=\"alert\""), std::string::npos);

  auto signed_in = connect(c, callback, "demo@velmo.local", demo_password());
  ASSERT_TRUE(signed_in);
  // 303 tells the browser to follow with a GET, so the form and its password are not posted again
  // to the callback.
  EXPECT_EQ(signed_in->status, 303);
  std::string location = signed_in->get_header_value("Location");
  EXPECT_TRUE(location.starts_with(callback + "?code=")) << location;
  std::string code = query_value(location, "code");

  // The padding imitates a code pasted by hand with stray spaces and a line break, which the
  // exchange has to trim.
  json exchanged = post_json("/api/v1/velmo/sso/exchange", "", {{"code", "  " + code + "\n"}}, 200);
  EXPECT_EQ(exchanged["user"]["email"], "demo@velmo.local");
  get_json("/api/v1/velmo/auth/me", exchanged["tokens"]["access_token"], 200);
  // The same code without padding, so the refusal comes from its having been used and not from its
  // form.
  json again = post_json("/api/v1/velmo/sso/exchange", "", {{"code", code}}, 401);
  EXPECT_TRUE(again["detail"].is_string());
}

TEST_F(AccountTest, ConnectPageShowsACodeForTheDesktopAppAndRefusesForeignSites) {
  auto c = client();
  auto desktop = connect(c, "velmo://localhost/auth/callback", "demo@velmo.local", demo_password());
  ASSERT_TRUE(desktop);
  // An app's own scheme gets a page showing the code, where a web callback gets a redirect.
  EXPECT_EQ(desktop->status, 200);
  auto start = desktop->body.find("class=\"code\">");
  ASSERT_NE(start, std::string::npos);
  // The marker is 13 characters long, so the code starts right after it; 20 is the length of the
  // code.
  std::string code = desktop->body.substr(start + 13, 20);
  // Shown inside the app's own window, the page can take the code back there itself.
  EXPECT_NE(desktop->body.find("href=\"velmo://localhost/auth/callback?code=" + code + "\""),
            std::string::npos)
      << desktop->body;
  post_json("/api/v1/velmo/sso/exchange", "", {{"code", code}}, 200);

  auto form = c.Get("/velmo/connect?redirect_uri=velmo%3A%2F%2Flocalhost%2Fauth%2Fcallback");
  ASSERT_TRUE(form);
  // The ampersand appears as &amp; because the address stands inside an HTML attribute.
  EXPECT_NE(form->body.find("href=\"velmo://localhost/auth/callback?error=access_denied&amp;message="),
            std::string::npos)
      << form->body;

  // Another program listening on loopback must not receive a working code either.
  const std::string other_port = std::to_string(port_ == 9999 ? 9998 : 9999);
  // Each address is off in a different way: another host, localhost as the start of a longer name,
  // a user name before the host, a script scheme, no scheme, another port, and a loopback address
  // without the server's port.
  for (const std::string& foreign :
       std::vector<std::string>{"https://evil.example/auth/callback", "http://localhost.evil.example/x",
                                "http://user@localhost:8765/", "javascript:alert(1)", "//evil.example/",
                                "http://localhost:" + other_port + "/steal", "http://127.0.0.1/steal"}) {
    auto page = c.Get("/velmo/connect?redirect_uri=" + httplib::detail::encode_query_param(foreign));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 400) << foreign;
    // The password is right, so only the address can be the reason for the refusal; without a
    // Location header no code travels anywhere.
    auto post = connect(c, foreign, "demo@velmo.local", demo_password());
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 400) << foreign;
    EXPECT_FALSE(post->has_header("Location"));
  }
}

TEST_F(AccountTest, ProductPageLeadsToTheGuideNotBackToSignIn) {
  auto page = client().Get("/velmo");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->get_header_value("Content-Type").find("text/html"), std::string::npos);
  EXPECT_NE(page->body.find("href=\"/guide\""), std::string::npos) << page->body;
  // The sign-in form is recognised by its password field; finding one here would mean the page
  // sends people back to signing in.
  EXPECT_EQ(page->body.find("name=\"password\""), std::string::npos);
}

// Puts markup in both values the form repeats. The callback keeps the server's own address, so the
// page is drawn rather than refused, and the wrong password brings the form back with the e-mail
// filled in.
TEST_F(AccountTest, ConnectPageEscapesWhatItEchoes) {
  auto c = client();
  auto page = connect(c, "http://localhost:" + std::to_string(port_) + "/auth/callback?x=\"><script>",
                      "<script>@x", "wrong password");
  ASSERT_TRUE(page);
  // The whole body is searched, so the page itself must not contain a bare script tag either.
  EXPECT_EQ(page->body.find("<script>"), std::string::npos);
}

}  // namespace
}  // namespace velmo::assistant::testing
