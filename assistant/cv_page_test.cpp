// The web site's CV page through real HTTP: its own sign-in, adding, renaming, choosing the main
// CV and deleting, each limited to the signed-in user's CVs and to forms from the page itself.
#include "assistant/test_files.h"
#include "assistant/test_server.h"

namespace velmo::assistant::testing {
namespace {

constexpr const char* kCvs = "/api/v1/cvs";

// Changes go in through the page with a cookie, and their effect is read back through the JSON API
// with a bearer token, so a test doesn't rely on the page's own account of what it did.
class CvPageTest : public ServiceTest {
 protected:
  // Signs in on the page; gives the cookie to send back, empty when sign-in failed.
  std::string page_sign_in(const std::string& email, const std::string& password) {
    // The 303 itself is what counts as success here. A refused sign-in answers with another
    // status, such as 401, and gives an empty cookie, which callers must check before using it.
    auto res = client().Post("/velmo/cvs/sign-in", httplib::Params{{"email", email}, {"password", password}});
    if (!res || res->status != 303) return {};
    std::string cookie = res->get_header_value("Set-Cookie");
    EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
    EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);
    // Keeps only the name=value pair: "a=b; HttpOnly; SameSite=Strict" becomes "a=b". The
    // attributes are instructions to a browser and don't belong in a Cookie request header.
    return cookie.substr(0, cookie.find(';'));
  }

  httplib::Headers as(const std::string& cookie, const std::string& origin = "") const {
    httplib::Headers headers{{"Cookie", cookie}};
    // An Origin goes with every request built here. By default it is the address of this test's
    // server, as the page's own forms would send; passing another one plays a form from a foreign
    // site.
    headers.emplace("Origin", origin.empty() ? "http://127.0.0.1:" + std::to_string(port_) : origin);
    return headers;
  }

  httplib::Result add(const std::string& cookie, const std::string& name, const std::string& bytes,
                      const std::string& title = "") {
    // The title part has no file name, which makes it a plain form field. It is sent even when
    // empty, and the CV is then named after the file without its extension.
    httplib::MultipartFormDataItems items{{"file", bytes, name, "application/octet-stream"},
                                          {"title", title, "", ""}};
    return client().Post("/velmo/cvs/upload", as(cookie), items);
  }

  httplib::Result change(const std::string& cookie, std::int64_t id, const std::string& what,
                         const httplib::Params& params = {}, const std::string& origin = "") {
    return client().Post("/velmo/cvs/" + std::to_string(id) + "/" + what, as(cookie, origin), params);
  }

  // The API's view of the CVs, as the dashboard reads them: title to whether it is the main one.
  std::vector<std::pair<std::string, bool>> listed(const std::string& token) {
    std::vector<std::pair<std::string, bool>> out;
    // Reads just the first page at the API's default size, so the counts below hold only while
    // that page has room for 20 CVs.
    const json page = get_json(kCvs, token, 200);
    for (const auto& cv : page["items"])
      out.emplace_back(cv["title"].get<std::string>(), cv["is_primary"].get<bool>());
    return out;
  }

  // Takes the first CV with this title, so titles must differ where it is used. A missing title
  // marks the test as failed but doesn't stop it; the 0 then goes on to the caller.
  std::int64_t id_of(const std::string& token, const std::string& title) {
    const json page = get_json(kCvs, token, 200);
    for (const auto& cv : page["items"])
      if (cv["title"] == title) return cv["id"].get<std::int64_t>();
    ADD_FAILURE() << "no CV named " << title;
    return 0;
  }
};

TEST_F(CvPageTest, SignsInWithTheAccountsPassword) {
  auto page = client().Get("/velmo/cvs");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("action=\"/velmo/cvs/sign-in\""), std::string::npos);
  EXPECT_NE(page->get_header_value("Content-Security-Policy").find("frame-ancestors 'none'"),
            std::string::npos);

  auto wrong = client().Post("/velmo/cvs/sign-in",
                             httplib::Params{{"email", std::string(kDemoEmail)}, {"password", "not it"}});
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->status, 401);
  EXPECT_NE(wrong->body.find("role=\"alert\""), std::string::npos);

  std::string cookie = page_sign_in(std::string(kDemoEmail), demo_password());
  ASSERT_FALSE(cookie.empty());
  auto list = client().Get("/velmo/cvs", as(cookie));
  ASSERT_TRUE(list);
  EXPECT_NE(list->body.find(std::string(kDemoEmail)), std::string::npos);
  EXPECT_NE(list->body.find("Main CV"), std::string::npos);

  ASSERT_EQ(client().Post("/velmo/cvs/sign-out", as(cookie), "", "application/x-www-form-urlencoded")->status,
            303);
  // The old cookie is sent again on purpose: it must stop working on the server, not merely be
  // dropped by the browser.
  EXPECT_EQ(client().Get("/velmo/cvs", as(cookie))->body.find("Signed in as"), std::string::npos);
}

TEST_F(CvPageTest, AddsRenamesChoosesAndDeletes) {
  std::string token = sign_in_demo();
  std::string cookie = page_sign_in(std::string(kDemoEmail), demo_password());
  ASSERT_EQ(listed(token).size(), 1u);
  // The demo account starts with one CV. Its title is read, not written out, so the test doesn't
  // depend on the wording.
  const std::string sample = listed(token)[0].first;

  auto added = add(cookie, "Jordan Lee CV.md", "# Jordan Lee\nLed the migration of billing to Rust.");
  ASSERT_TRUE(added);
  ASSERT_EQ(added->status, 303) << added->body;
  EXPECT_EQ(added->get_header_value("Location"), "/velmo/cvs?done=added");
  // The spaces around the title are there to be trimmed: it is listed below as "Platform roles".
  auto word = add(cookie, "cv.docx", make_docx("Jordan Lee", "Platform engineer"), "  Platform roles ");
  ASSERT_EQ(word->status, 303) << word->body;
  // The upper-case extension must still be taken as a PDF and cut from the title, leaving "scan".
  auto pdf = add(cookie, "scan.PDF", make_pdf("Jordan Lee platform engineer"));
  ASSERT_EQ(pdf->status, 303) << pdf->body;
  using Listed = std::vector<std::pair<std::string, bool>>;
  // Each upload takes over as the main CV, so the last one leads and the others follow from newest
  // to oldest, with the sample at the end.
  EXPECT_EQ(listed(token),
            (Listed{{"scan", true}, {"Platform roles", false}, {"Jordan Lee CV", false}, {sample, false}}));

  ASSERT_EQ(change(cookie, id_of(token, "Jordan Lee CV"), "rename", {{"title", "Backend roles"}})->status,
            303);
  // The id is looked up again by the new title, which also shows that the rename took effect.
  ASSERT_EQ(change(cookie, id_of(token, "Backend roles"), "main")->status, 303);
  EXPECT_EQ(listed(token)[0], (std::pair<std::string, bool>{"Backend roles", true}));

  // Deleting the main CV makes the newest of the others the main one.
  ASSERT_EQ(change(cookie, id_of(token, "Backend roles"), "delete")->status, 303);
  // "scan" was added after the other two, so it inherits the main place.
  EXPECT_EQ(listed(token), (Listed{{"scan", true}, {"Platform roles", false}, {sample, false}}));
  auto after = client().Get("/velmo/cvs?done=deleted", as(cookie));
  EXPECT_NE(after->body.find("The CV was deleted."), std::string::npos);
}

TEST_F(CvPageTest, RefusesWithASentenceAndChangesNothing) {
  std::string token = sign_in_demo();
  std::string cookie = page_sign_in(std::string(kDemoEmail), demo_password());
  const std::int64_t sample = id_of(token, listed(token)[0].first);

  struct Case {
    const char* name;
    std::string bytes;
    int status;
    const char* sentence;
  };
  // The big file is one byte over 10 MB, which tests the exact edge while staying below the 12 MB
  // limit on whole request bodies; the answer is therefore the page's own sentence. The broken PDF
  // starts with a proper signature, so it fails on being read, not on its type.
  for (const Case& c : std::vector<Case>{
           {"photo.exe", "MZ", 415, "PDF, Word (.docx), text or Markdown"},
           {"huge.txt", std::string(10 * 1024 * 1024 + 1, 'a'), 413, "larger than 10 MB"},
           {"blank.txt", "   \n ", 422, "no text"},
           {"broken.pdf", "%PDF-1.4 not really", 422, "broken.pdf"},
       }) {
    auto res = add(cookie, c.name, c.bytes);
    ASSERT_TRUE(res) << c.name;
    EXPECT_EQ(res->status, c.status) << c.name << ": " << res->body;
    EXPECT_NE(res->body.find(c.sentence), std::string::npos) << c.name << ": " << res->body;
  }
  // A title of nothing but spaces counts as empty, and the old one stays.
  EXPECT_EQ(change(cookie, sample, "rename", {{"title", "  "}})->status, 422);

  // Another account's CV, a form from another site and a page without sign-in change nothing.
  std::string other = sign_in_other();
  std::string theirs = page_sign_in("other@example.com", "another password");
  // The answer is 404 because delete_cv and rename_cv match on the owner as well as the id:
  // someone else's CV looks just like one that doesn't exist.
  EXPECT_EQ(change(theirs, sample, "delete")->status, 404);
  EXPECT_EQ(change(theirs, sample, "rename", {{"title", "Mine now"}})->status, 404);
  // The cookie is valid here and only the Origin is wrong; in the next call it is the other way
  // round. The two statuses show that each check works without the other.
  EXPECT_EQ(change(cookie, sample, "delete", {}, "http://evil.example")->status, 403);
  EXPECT_EQ(change("velmo_cv_page=forged", sample, "delete")->status, 401);
  // One look after all the refusals is enough: an upload that slipped through would raise the
  // count, and a deletion would lower it.
  EXPECT_EQ(listed(token).size(), 1u);
  EXPECT_TRUE(listed(token)[0].second);
  EXPECT_TRUE(listed(other).empty());

  // The sample CV is already there, so 19 more, i from 1 to 19, reach the limit of 20 exactly.
  for (int i = 1; i < 20; ++i)
    ASSERT_EQ(add(cookie, "cv" + std::to_string(i) + ".txt", "Engineer")->status, 303);
  auto twenty_first = add(cookie, "one-more.txt", "Engineer");
  EXPECT_EQ(twenty_first->status, 413);
  EXPECT_NE(twenty_first->body.find("20 CVs"), std::string::npos);
  EXPECT_EQ(listed(token).size(), 20u);
}

}  // namespace
}  // namespace velmo::assistant::testing
