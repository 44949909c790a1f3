// Documents, CVs, problem reports, CORS and the web app through real HTTP.
#include <filesystem>
#include <fstream>

#include "assistant/test_files.h"
#include "assistant/test_server.h"

namespace velmo::assistant::testing {
namespace {

constexpr const char* kDocuments = "/api/v1/velmo/console/documents";

// Adds document uploads to the shared service fixture, whose server, store and data folder the
// tests below use.
class LibraryTest : public ServiceTest {
 protected:
  // The content type is the same for every file, so the service has only the name and the bytes to
  // tell the kind by. The result is empty when the request itself failed, which is why callers
  // check it before reading the status.
  httplib::Result upload(const std::string& token, const std::string& name, const std::string& bytes) {
    httplib::MultipartFormDataItems items{{"file", bytes, name, "application/octet-stream"}};
    return client().Post(kDocuments, bearer(token), items);
  }
};

TEST_F(LibraryTest, DocumentsUploadListAndDelete) {
  std::string token = sign_in_demo();
  auto text = upload(token, "star-stories.md", "# Stories\nI fixed the pool leak.");
  ASSERT_TRUE(text);
  ASSERT_EQ(text->status, 201) << text->body;
  json doc = body_of(text);
  EXPECT_EQ(doc["filename"], "star-stories.md");
  // The heading line with its newline is 10 characters and the sentence 22.
  EXPECT_EQ(doc["characters"], 32);
  EXPECT_TRUE(doc["created_at"].is_string());

  auto word = upload(token, "../../etc/cv.docx", make_docx("Alex", "Leeds"));
  ASSERT_TRUE(word);
  ASSERT_EQ(word->status, 201) << word->body;
  EXPECT_EQ(body_of(word)["filename"], "cv.docx");  // no folder part is kept

  // The refusal must name the file, so that a user who picked several knows which one was meant.
  auto refused = upload(token, "photo.exe", "MZ");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 422);
  EXPECT_NE(body_of(refused)["detail"].get<std::string>().find("photo.exe"), std::string::npos);

  json listed = get_json(kDocuments, token, 200);
  // Two, not three: the refused file left no row behind.
  ASSERT_EQ(listed["documents"].size(), 2u);
  EXPECT_EQ(listed["documents"][0]["filename"], "cv.docx");  // newest first
  for (const char* key : {"id", "filename", "created_at", "characters"})
    EXPECT_TRUE(listed["documents"][0].contains(key));

  std::string other = sign_in_other();
  std::string doc_path = std::string(kDocuments) + "/" + std::to_string(doc["id"].get<std::int64_t>());
  // Another account's document answers 404, just as a missing one does, so the reply does not
  // reveal that the id exists.
  auto theirs = client().Delete(doc_path, bearer(other));
  ASSERT_TRUE(theirs);
  EXPECT_EQ(theirs->status, 404);
  EXPECT_EQ(get_json(kDocuments, other, 200)["documents"].size(), 0u);
  auto mine = client().Delete(doc_path, bearer(token));
  ASSERT_TRUE(mine);
  EXPECT_EQ(mine->status, 200);
  EXPECT_EQ(get_json(kDocuments, token, 200)["documents"].size(), 1u);
  // The row is gone after the first removal, so repeating it is a 404 and not a second success.
  auto again = client().Delete(doc_path, bearer(token));
  EXPECT_EQ(again->status, 404);
}

// Covers two separate limits, the bytes of one upload and the number of documents. Both answer
// 413, so the detail text is what tells them apart.
TEST_F(LibraryTest, DocumentLimits) {
  std::string token = sign_in_demo();
  // The size limit includes its last byte: 10,485,760 bytes are taken and one more is refused.
  std::string exactly(10 * 1024 * 1024, 'a');
  auto at_limit = upload(token, "big.txt", exactly);
  ASSERT_TRUE(at_limit);
  EXPECT_EQ(at_limit->status, 201) << at_limit->body;
  auto over = upload(token, "bigger.txt", exactly + "a");
  ASSERT_TRUE(over);
  EXPECT_EQ(over->status, 413);
  EXPECT_NE(body_of(over)["detail"].get<std::string>().find("10 MB"), std::string::npos);

  // big.txt is the first document and these 19 make 20, since bigger.txt was never stored. The
  // notes are 4 characters each so that the limit on the library's total characters does not come
  // into play before the count does.
  for (int i = 1; i < 20; ++i)
    ASSERT_EQ(upload(token, "n" + std::to_string(i) + ".txt", "note")->status, 201);
  auto twenty_first = upload(token, "one-more.txt", "note");
  ASSERT_TRUE(twenty_first);
  EXPECT_EQ(twenty_first->status, 413);
  EXPECT_NE(body_of(twenty_first)["detail"].get<std::string>().find("20 documents"), std::string::npos);
  EXPECT_EQ(get_json(kDocuments, token, 200)["documents"].size(), 20u);
}

TEST_F(LibraryTest, ExpandingDocumentsAreCutToWhatVelmoKeepsAndTheReplySaysSo) {
  std::string token = sign_in_demo();
  // A small .docx that unpacks to millions of characters.
  const std::string bomb = make_docx("Opening line.", std::string(3'000'000, 'x'));
  // The repeated letter compresses to almost nothing, so the file passes the upload limit easily
  // and only the cut on extracted text can hold it back.
  ASSERT_LT(bomb.size(), 64u * 1024);
  std::size_t kept = 0;
  // Five documents cut to 200,000 characters each fill the library to exactly 1,000,000.
  for (int i = 0; i < 5; ++i) {
    auto cut = upload(token, "bomb" + std::to_string(i) + ".docx", bomb);
    ASSERT_TRUE(cut);
    ASSERT_EQ(cut->status, 201) << cut->body;
    json reply = body_of(cut);
    EXPECT_EQ(reply["characters"], kMaxDocumentCharacters);
    // The count is of the text before the cut: 3,000,000 for the long run, 13 for the opening line
    // and 12 more around them.
    EXPECT_EQ(reply["detail"], "bomb" + std::to_string(i) +
                                   ".docx holds 3,000,025 characters; Velmo kept the first " +
                                   "200,000, the most it keeps of one document.");
    kept += reply["characters"].get<std::size_t>();
  }
  EXPECT_EQ(kept, kMaxLibraryCharacters);
  // The library is full now: nothing more is taken until a document goes.
  auto full = upload(token, "note.txt", "A short note.");
  ASSERT_TRUE(full);
  // With no room left the upload is refused outright, where an overlong document is accepted and
  // shortened.
  EXPECT_EQ(full->status, 413);
  EXPECT_EQ(body_of(full)["detail"],
            "Your documents hold 1,000,000 characters, the most Velmo keeps. Remove one to add another.");
}

// Text must come from recognizing the drawn words, at a resolution that depends on the page's
// size. At 150 dots an inch a letter page is 1,275 by 1,650 pixels, about 2 million, but the
// poster would be 30,000 by 30,000.
TEST_F(LibraryTest, ScannedPagesAreReadFromTheirPixelsEvenOnAPosterSizedPage) {
  // Poppler gives such a page a form feed and no text. The poster is 200 inches a side, 900
  // million pixels at the resolution a letter page is read at.
  std::string token = sign_in_demo();
  struct Case {
    const char* name;
    double width;
    double height;
  };
  // Sizes are in PDF points, 72 to the inch: 612 by 792 is 8.5 by 11 inches, and 14400 is 200
  // inches.
  const std::vector<Case> cases = {{"letter.pdf", 612, 792}, {"poster.pdf", 14400, 14400}};
  for (const auto& c : cases) {
    const std::string pdf = make_scanned_pdf("Kafka pipeline for drivers", c.width, c.height);
    ASSERT_FALSE(pdf.empty()) << "ImageMagick's convert is needed to draw the scanned page";
    auto res = upload(token, c.name, pdf);
    ASSERT_TRUE(res) << c.name;
    ASSERT_EQ(res->status, 201) << c.name << ": " << res->body;
    const auto id = body_of(res)["id"].get<std::int64_t>();
    // Reads the stored text by the id from the reply, because a character count could not show
    // that the words were recognized. A missing row gives an empty string, which fails the search
    // below with a readable message.
    const std::string text = store_->with([&](Db& db) {
      auto row = db.query("SELECT text FROM documents WHERE id = ?", id);
      return row.step() ? row.text(0) : std::string();
    });
    EXPECT_NE(text.find("Kafka pipeline for drivers"), std::string::npos) << c.name << ": " << text;
  }
}

TEST_F(LibraryTest, AnswersDrawOnTheDocumentsAsTheyAreAfterEachChange) {
  // The service keeps each account's documents read between answers: an upload or a removal
  // must show in the very next answer.
  std::string token = sign_in_demo();
  json session = post_json("/api/v1/velmo/console/sessions", token,
                           {{"title", "Docs"}, {"mode", "non-coding"}, {"language", "en"}, {"client", "web"}},
                           201)["session"];
  const std::string ask =
      "/api/v1/velmo/console/sessions/" + std::to_string(session["id"].get<std::int64_t>()) + "/transcript";
  auto document_path = [](const httplib::Result& uploaded) {
    return std::string(kDocuments) + "/" + std::to_string(body_of(uploaded)["id"].get<std::int64_t>());
  };
  // The question stays the same each time, so a changed answer points to changed documents. Asking
  // with "now" puts the answer in the reply to this same request, so no polling is needed.
  auto answer = [&] {
    json asked = post_json(
        ask, token, {{"speaker", "interviewer"}, {"text", "Have you worked with Rust?"}, {"answer", "now"}},
        201);
    return asked["answer"]["answer"].get<std::string>();
  };
  // Asked before any upload, this gives the answer to compare with at the end. It also makes the
  // service keep this account's empty library, so the next check fails if the upload does not
  // discard what was kept.
  const std::string before = answer();
  auto first = upload(token, "rust.md", "I rewrote the billing parser in Rust, which cut its memory by 80%.");
  ASSERT_EQ(first->status, 201) << first->body;
  EXPECT_NE(answer().find("billing parser in Rust"), std::string::npos);
  // Another account's upload leaves this one's answers alone.
  auto theirs = client().Post(kDocuments, bearer(sign_in_other()),
                              httplib::MultipartFormDataItems{{"file", "I ported the Rust scheduler to Zig.",
                                                               "zig.md", "text/markdown"}});
  ASSERT_EQ(theirs->status, 201);
  // The other document is about Rust as well, so it would suit the question if accounts were mixed
  // up; "Zig" occurs only there.
  EXPECT_EQ(answer().find("Zig"), std::string::npos);
  // One document in place of the other.
  ASSERT_EQ(client().Delete(document_path(first), bearer(token))->status, 200);
  // No question is asked between the removal and this upload. The library holds one document
  // before and after, so a stale copy could not be noticed by a count alone.
  auto second =
      upload(token, "tokio.md", "I built a Rust service on Tokio that handles 40,000 requests a second.");
  ASSERT_EQ(second->status, 201) << second->body;
  const std::string now = answer();
  EXPECT_NE(now.find("Tokio"), std::string::npos) << now;
  EXPECT_EQ(now.find("billing parser"), std::string::npos) << now;
  ASSERT_EQ(client().Delete(document_path(second), bearer(token))->status, 200);
  // With both documents gone the answer must match the first one word for word, so nothing from
  // either may linger.
  EXPECT_EQ(answer(), before);
}

// The demo account starts with one primary CV from the fixture, while the second account's empty
// list shows that CVs are kept per account.
TEST_F(LibraryTest, CvListShapeAndImportedPrimary) {
  std::string token = sign_in_demo();
  json page = get_json("/api/v1/cvs?page=1&page_size=50", token, 200);
  ASSERT_EQ(page["items"].size(), 1u);
  json cv = page["items"][0];
  EXPECT_TRUE(cv["id"].is_number_integer());
  EXPECT_TRUE(cv["title"].is_string());
  EXPECT_EQ(cv["is_primary"], true);
  EXPECT_TRUE(cv["ats_score"].is_number());

  std::string other = sign_in_other();
  EXPECT_EQ(get_json("/api/v1/cvs?page=1&page_size=50", other, 200)["items"].size(), 0u);
}

// Sends a full report and reads it back from the database, then checks that a report with too
// little text or a false picture is refused.
TEST_F(LibraryTest, ProblemReportIsStoredWithItsPicture) {
  std::string token = sign_in_demo();
  // The 8-byte PNG signature followed by filler: the report is accepted although no image could be
  // decoded from it, so the leading bytes are what counts.
  std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "pixels";
  httplib::MultipartFormDataItems items{{"description", "The panel froze.", "", ""},
                                        {"app_name", "Velmo web", "", ""},
                                        {"system", "Web · Linux · 1280×720", "", ""},
                                        {"page", "Dashboard · Settings", "", ""},
                                        {"screenshot", png, "screenshot.png", "image/png"}};
  auto res = client().Post("/api/v1/velmo/bug-report", bearer(token), items);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 201) << res->body;
  auto stored = store_->with([](Db& db) {
    auto stmt = db.query("SELECT description, page, picture FROM reports");
    // This is EXPECT because ASSERT returns without a value, which does not compile in a lambda
    // that returns one.
    EXPECT_TRUE(stmt.step());
    return std::vector<std::string>{stmt.text(0), stmt.text(1), stmt.text(2)};
  });
  EXPECT_EQ(stored, (std::vector<std::string>{"The panel froze.", "Dashboard · Settings", png}));

  // Four characters long, but a single letter once the spaces are left out, which is too little
  // for a description.
  httplib::MultipartFormDataItems blank{{"description", "  a ", "", ""}};
  EXPECT_EQ(client().Post("/api/v1/velmo/bug-report", bearer(token), blank)->status, 422);
  // The name and content type both claim a PNG, yet the bytes begin like a PDF, so the claim alone
  // must not be enough.
  httplib::MultipartFormDataItems not_picture{{"description", "Broken", "", ""},
                                              {"screenshot", "%PDF", "x.png", "image/png"}};
  EXPECT_EQ(client().Post("/api/v1/velmo/bug-report", bearer(token), not_picture)->status, 422);
}

TEST_F(LibraryTest, CorsForTheAppsOriginsOnly) {
  // The allowed origins are the app's own scheme and localhost on the very port this test server
  // was given.
  for (const std::string& origin :
       std::vector<std::string>{"velmo://localhost", "http://localhost:" + std::to_string(port_)}) {
    auto preflight = client().Options("/api/v1/velmo/console/sessions",
                                      {{"Origin", origin},
                                       {"Access-Control-Request-Method", "POST"},
                                       {"Access-Control-Request-Headers", "authorization,content-type"}});
    ASSERT_TRUE(preflight);
    EXPECT_EQ(preflight->status, 204);
    // The reply must repeat the caller's exact origin; a wildcard would fail here.
    EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Origin"), origin);
    EXPECT_NE(preflight->get_header_value("Access-Control-Allow-Headers").find("Authorization"),
              std::string::npos);
    // Failures carry the headers too, so the page can read their detail.
    auto refused = client().Get("/api/v1/velmo/auth/me", {{"Origin", origin}});
    EXPECT_EQ(refused->status, 401);
    EXPECT_EQ(refused->get_header_value("Access-Control-Allow-Origin"), origin);
  }
  // The second one differs from an allowed origin only in its port, which is part of an origin, so
  // matching on the host name would wrongly let it in.
  for (const std::string foreign_origin : {"https://evil.example", "http://localhost:9"}) {
    auto foreign = client().Options("/api/v1/velmo/console/sessions", {{"Origin", foreign_origin}});
    ASSERT_TRUE(foreign);
    EXPECT_EQ(foreign->status, 403) << foreign_origin;
    EXPECT_FALSE(foreign->has_header("Access-Control-Allow-Origin"));
  }
  // A simple request is sent without a preflight, so it does reach the service. Leaving the header
  // out is what makes the browser keep the reply from the foreign page.
  auto plain = client().Get("/api/v1/velmo/auth/me", {{"Origin", "https://evil.example"}});
  EXPECT_FALSE(plain->has_header("Access-Control-Allow-Origin"));
}

TEST_F(LibraryTest, ServesTheWebAppWithItsHostPageForRoutes) {
  std::filesystem::create_directories(dir_ + "/web/assets");
  std::ofstream(dir_ + "/web/index.html") << "<html>host page</html>";
  std::ofstream(dir_ + "/web/assets/app-1234.js") << "console.log(1)";
  // Placed one level above the web root, where the paths with ".." below would lead if they were
  // followed.
  std::ofstream(dir_ + "/secret.txt") << "outside";

  auto c = client();
  // No such file exists under the web root. Routes like this belong to the app's own script, so a
  // reload or a shared link must get the host page with status 200.
  auto route = c.Get("/session/7/mobile");
  ASSERT_TRUE(route);
  EXPECT_EQ(route->status, 200);
  EXPECT_EQ(route->body, "<html>host page</html>");
  auto script = c.Get("/assets/app-1234.js");
  EXPECT_EQ(script->body, "console.log(1)");
  EXPECT_NE(script->get_header_value("Content-Type").find("javascript"), std::string::npos);
  // Covers a direct climb, one that starts inside a real folder, and one with percent-encoded
  // dots. Only the body is checked, so either an error or the host page will do, as long as the
  // outside file is not sent.
  for (const char* escape : {"/../secret.txt", "/assets/../../secret.txt", "/%2e%2e/secret.txt"}) {
    auto res = c.Get(escape);
    ASSERT_TRUE(res);
    EXPECT_NE(res->body, "outside") << escape;
  }
  // Unknown API paths must not fall back to the host page, or a caller expecting JSON would get
  // HTML with a success status.
  auto api = c.Get("/api/v1/velmo/no-such-call");
  EXPECT_EQ(api->status, 404);
  EXPECT_TRUE(body_of(api)["detail"].is_string());
}

}  // namespace
}  // namespace velmo::assistant::testing
