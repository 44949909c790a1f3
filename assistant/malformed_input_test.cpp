// A table of malformed requests sent at every route: each gets a status with a `detail`
// sentence, none a 500, and the store stays whole.
#include "assistant/test_server.h"

namespace velmo::assistant::testing {
namespace {

class MalformedInputTest : public ServiceTest {};

struct Route {
  std::string method;
  std::string path;
};

// Each of the 28 routes gets ten bodies, each with the real token and a forged one: 560 requests
// in all. The session and line made first are the only data the test means to store, so the checks
// after the loops can compare exact counts.
TEST_F(MalformedInputTest, EveryRouteAnswersBadInputWithADetail) {
  std::string token = sign_in_demo();
  json session = post_json("/api/v1/velmo/console/sessions", token,
                           {{"title", "Kept"}, {"mode", "non-coding"}, {"language", "en"}, {"client", "web"}},
                           201)["session"];
  std::string s = "/api/v1/velmo/console/sessions/" + std::to_string(session["id"].get<std::int64_t>());
  post_json(s + "/transcript", token, {{"text", "Kept line."}}, 201);

  // The two routes without a fixed id use the live session's path in s, so a bad body meets a
  // session that exists and is not turned away for its id alone.
  const std::vector<Route> routes = {{"POST", "/api/v1/auth/login"},
                                     {"POST", "/api/v1/velmo/sso/exchange"},
                                     {"POST", "/api/v1/auth/refresh"},
                                     {"GET", "/api/v1/velmo/auth/me"},
                                     {"GET", "/api/v1/velmo/console/sessions"},
                                     {"POST", "/api/v1/velmo/console/sessions"},
                                     {"GET", s},
                                     {"PATCH", s},
                                     {"POST", s + "/transcript"},
                                     {"POST", s + "/answer"},
                                     {"POST", s + "/screenshot"},
                                     {"POST", s + "/transcribe"},
                                     {"POST", s + "/extend"},
                                     {"POST", "/api/v1/velmo/console/sound-test"},
                                     {"GET", "/api/v1/cvs"},
                                     {"GET", "/api/v1/velmo/console/documents"},
                                     {"POST", "/api/v1/velmo/console/documents"},
                                     {"DELETE", "/api/v1/velmo/console/documents/1"},
                                     {"POST", "/api/v1/velmo/bug-report"},
                                     // Ids that are not ids, and ids that do not exist.
                                     {"GET", "/api/v1/velmo/console/sessions/abc"},
                                     {"GET", "/api/v1/velmo/console/sessions/-1"},
                                     {"GET", "/api/v1/velmo/console/sessions/99999999999999999999999"},
                                     {"GET", "/api/v1/velmo/console/sessions/1%27%20OR%20%271%27=%271"},
                                     {"POST", "/api/v1/velmo/console/sessions/999/close"},
                                     {"DELETE", "/api/v1/velmo/console/documents/x;DROP"},
                                     {"PUT", s},
                                     {"POST", "/api/v1/velmo/unknown"},
                                     // Last: with the real token it signs out.
                                     {"POST", "/api/v1/auth/logout"}};

  // Pasted unescaped into a quoted SQL value, this would close the string and the statement, run a
  // second one and comment out the rest.
  const std::string sql = "'); DROP TABLE sessions; --";
  // One object carries the field names of many routes at once. Most values have the wrong JSON
  // type, but mode and language are still strings and cv_id is still a number, so there it is the
  // value that is odd.
  json wrong_types = {{"email", 1},
                      {"password", json::array()},
                      {"code", json::object()},
                      {"refresh_token", 5},
                      {"title", 7},
                      {"mode", "x"},
                      {"language", sql},
                      {"text", 123},
                      {"speaker", false},
                      {"answer", "later"},
                      {"transcript_id", "abc"},
                      {"auto_answer", "yes"},
                      {"cv_id", -1},
                      {"client", json::object()}};
  // Here the types are right and the content is hostile. text stays empty: a non-empty one, if
  // accepted by the transcript route, would add a second line and upset the count at the end.
  json sql_text = {{"email", sql},         {"password", sql}, {"code", sql}, {"refresh_token", sql},
                   {"title", sql},         {"speaker", sql},  {"text", ""},  {"answer", sql},
                   {"transcript_id", sql}, {"cv_id", sql}};
  // name serves only the failure messages; text goes out byte for byte, with type as its
  // Content-Type.
  struct Body {
    std::string name;
    std::string text;
    std::string type;
  };
  // The bytes ff and fe occur nowhere in valid UTF-8. The nesting case is 200,000 bytes, small
  // beside the 13 MB of the oversized test, but 100,000 levels deep, which would exhaust the stack
  // of a parser that recurses without a limit. The last form lacks its closing --b-- line.
  const std::vector<Body> bodies = {
      {"empty", "", "application/json"},
      {"not JSON", "{\"title\": ", "application/json"},
      {"array", "[1, 2]", "application/json"},
      {"null", "null", "application/json"},
      {"invalid UTF-8", "{\"text\": \"\xff\xfe\"}", "application/json"},
      {"deep nesting", std::string(100000, '[') + std::string(100000, ']'), "application/json"},
      {"wrong types", wrong_types.dump(), "application/json"},
      {"SQL text", sql_text.dump(), "application/json"},
      {"form without the part", "--b\r\nContent-Disposition: form-data; name=\"other\"\r\n\r\nx\r\n--b--\r\n",
       "multipart/form-data; boundary=b"},
      {"broken form",
       "--b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.txt\"\r\n\r\nno end",
       "multipart/form-data; boundary=b"},
  };

  // With routes outermost, no logout is sent until the other routes have had every body with both
  // tokens.
  for (const auto& route : routes) {
    for (const auto& body : bodies) {
      for (const std::string& auth : {token, std::string("forged")}) {
        // A new client for each request keeps a connection broken by one body from spoiling the
        // next result.
        auto c = client();
        httplib::Request req;
        req.method = route.method;
        req.path = route.path;
        // Assigning headers replaces the whole set, so Content-Type is added after it.
        req.headers = bearer(auth);
        req.body = body.text;
        req.set_header("Content-Type", body.type);
        auto res = c.send(req);
        // No reply at all means the connection failed or was dropped. This has to be fatal, as res
        // is dereferenced next.
        ASSERT_TRUE(res) << route.method << " " << route.path << " with " << body.name << ": no reply";
        SCOPED_TRACE(route.method + " " + route.path + " with " + body.name + ": " +
                     res->body.substr(0, 200));
        // Only 500 is ruled out: another 5xx status passes if it carries a detail.
        EXPECT_NE(res->status, 500);
        // Success is allowed, since a GET with the real token may well ignore its body.
        if (res->status >= 300) {
          json reply = body_of(res);
          // Looking up a key in a JSON array or string throws, so a reply that is no object ends
          // the test here.
          ASSERT_TRUE(reply.is_object());
          EXPECT_TRUE(reply["detail"].is_string());
          EXPECT_FALSE(reply["detail"].get<std::string>().empty());
        }
      }
    }
  }

  // The store is whole: the session, its line and the account are as they were.
  token = sign_in_demo();
  json fetched = get_json(s, token, 200);
  EXPECT_EQ(fetched["session"]["title"], "Kept");
  // The one close request in the table names session 999, not this one.
  EXPECT_EQ(fetched["session"]["is_open"], true);
  // One line means that none of the 20 transcript posts was stored. It is an ASSERT because
  // element 0 is read next.
  ASSERT_EQ(fetched["transcripts"].size(), 1u);
  EXPECT_EQ(fetched["transcripts"][0]["message"], "Kept line.");
  EXPECT_EQ(get_json("/api/v1/velmo/console/sessions", token, 200)["sessions"].size(), 1u);
}

// The counterpart of the table above: odd text in a well-formed request is accepted and must come
// back unchanged, with its quotes, percent sign and single final backslash.
TEST_F(MalformedInputTest, SqlLookingTextIsStoredAsText) {
  std::string token = sign_in_demo();
  const std::string sql = "Robert'); DROP TABLE lines; -- \"quoted\" %s \\";
  json session = post_json("/api/v1/velmo/console/sessions", token,
                           {{"title", sql},
                            {"mode", "coding"},
                            {"language", "en"},
                            {"client", "web"},
                            {"company", sql},
                            {"role", sql},
                            {"instructions", sql}},
                           201)["session"];
  std::string s = "/api/v1/velmo/console/sessions/" + std::to_string(session["id"].get<std::int64_t>());
  // Asking for an answer now is what gives the session the one answer counted below.
  post_json(s + "/transcript", token, {{"text", sql}, {"answer", "now"}}, 201);
  json fetched = get_json(s, token, 200);
  EXPECT_EQ(fetched["session"]["title"], sql);
  EXPECT_EQ(fetched["session"]["company"], sql);
  EXPECT_EQ(fetched["transcripts"][0]["message"], sql);
  EXPECT_EQ(fetched["answers"].size(), 1u);
}

TEST_F(MalformedInputTest, OversizedRequestGets413WithDetail) {
  std::string token = sign_in_demo();
  // 13 * 1024 * 1024 is 13,631,488 bytes, over 12 MB whether a megabyte is counted in thousands or
  // in 1024s.
  auto res = client().Post("/api/v1/velmo/console/sessions", bearer(token),
                           std::string(13 * 1024 * 1024, ' '), "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 413);
  EXPECT_NE(body_of(res)["detail"].get<std::string>().find("12 MB"), std::string::npos);
  get_json("/api/v1/velmo/auth/me", token, 200);  // still serving
}

}  // namespace
}  // namespace velmo::assistant::testing
