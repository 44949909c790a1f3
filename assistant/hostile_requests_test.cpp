// Requests meant to exhaust or trick the service, over real HTTP on loopback: bodies past the
// size limit however they are framed, foreign origins, hosts and content types.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <tuple>

#include "assistant/test_files.h"
#include "assistant/test_server.h"
#include "assistant/text_extract.h"

namespace velmo::assistant::testing {
namespace {

class HostileRequestTest : public ServiceTest {};

TEST_F(HostileRequestTest, BodiesPastTheLimitAreRefusedAsTheyArriveHoweverFramed) {
  struct Case {
    const char* name;
    std::string head;
    bool chunked;
  };
  const std::string start = "POST /api/v1/auth/login HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                            "\r\n"
                            "Content-Type: application/json\r\n";
  const std::vector<Case> cases = {
      {"chunked", start + "Transfer-Encoding: chunked\r\n\r\n", true},
      {"without a length", start + "Connection: close\r\n\r\n", false},
      {"with a length past the limit", start + "Content-Length: 1073741824\r\n\r\n", false},
      {"chunked form",
       "POST /velmo/connect HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
           "\r\nTransfer-Encoding: chunked\r\n"
           "Content-Type: application/x-www-form-urlencoded\r\n\r\n",
       true},
      {"chunked to no route",
       "PUT /nowhere HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
           "\r\nTransfer-Encoding: chunked\r\n\r\n",
       true},
  };
  // 64 MB is far past the 12 MB limit: a service that buffers bodies whole reads all of it and
  // then fails to parse it, one that counts answers 413 long before.
  for (const auto& c : cases) {
    EXPECT_EQ(send_endless_body(c.head, c.chunked, 64u * 1024 * 1024), "HTTP/1.1 413 Payload Too Large")
        << c.name;
  }
  // Within the limit, a chunked body is read and used.
  std::string body = json{{"email", "demo@velmo.local"}, {"password", demo_password()}}.dump();
  int fd = raw_connect();
  ASSERT_GE(fd, 0);
  char size[16];
  std::snprintf(size, sizeof size, "%zx\r\n", body.size());
  std::string request =
      start + "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n" + size + body + "\r\n0\r\n\r\n";
  ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
  char reply[64] = {};
  ASSERT_GT(::recv(fd, reply, sizeof reply - 1, MSG_WAITALL), 12);
  ::close(fd);
  EXPECT_TRUE(std::string(reply).starts_with("HTTP/1.1 200")) << reply;
}

TEST_F(HostileRequestTest, OnlyTheHostsItServesAreAnswered) {
  const std::string port = std::to_string(port_);
  struct Case {
    std::string host;  // empty: no Host header at all
    int status;
  };
  // A page on a rebound name (evil.example resolving to 127.0.0.1) sends its own name as Host.
  const std::vector<Case> cases = {
      {"localhost:" + port, 401},
      {"127.0.0.1:" + port, 401},
      {"[::1]:" + port, 401},
      {"LOCALHOST:" + port, 401},
      {"evil.example:" + port, 403},
      {"evil.example", 403},
      {"localhost", 403},
      {"127.0.0.1:1", 403},
      {"localhost.evil.example:" + port, 403},
      {"user@localhost:" + port, 403},
      {"", 403},
  };
  for (const auto& c : cases) {
    int fd = raw_connect();
    ASSERT_GE(fd, 0);
    std::string request = "GET /api/v1/velmo/auth/me HTTP/1.1\r\n" +
                          (c.host.empty() ? std::string() : "Host: " + c.host + "\r\n") +
                          "Connection: close\r\n\r\n";
    ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    std::string reply;
    char buffer[4096];
    for (int reads = 0; reads < 64; ++reads) {
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      reply.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 " + std::to_string(c.status))) << c.host << ": " << reply;
    if (c.status == 403) {
      EXPECT_NE(reply.find("\"detail\""), std::string::npos) << c.host;
    }
  }
}

TEST_F(HostileRequestTest, JsonIsReadOnlyWhenSentAsJson) {
  // A page may post text/plain (or a form) to any address without asking first; such a body
  // must not be taken for the JSON it looks like.
  const std::string body = json{{"email", "demo@velmo.local"}, {"password", demo_password()}}.dump();
  struct Case {
    const char* type;
    int status;
  };
  for (auto [type, status] :
       {Case{"application/json", 200}, Case{"application/json; charset=utf-8", 200},
        Case{"Application/JSON", 200}, Case{"text/plain", 415}, Case{"text/plain; charset=utf-8", 415},
        Case{"application/x-www-form-urlencoded", 415}, Case{"application/jsonp", 415}, Case{"", 415}}) {
    httplib::Headers headers;
    if (*type) headers.emplace("Content-Type", type);
    auto res = client().Post("/api/v1/auth/login", headers, body, "");
    ASSERT_TRUE(res) << type;
    EXPECT_EQ(res->status, status) << type << ": " << res->body;
    if (status == 415) {
      EXPECT_TRUE(body_of(res)["detail"].is_string()) << type;
    }
  }
  // A call without a body needs no type.
  std::string token = sign_in_demo();
  json session = post_json(
      "/api/v1/velmo/console/sessions", token,
      {{"title", "Typed"}, {"mode", "non-coding"}, {"language", "en"}, {"client", "web"}}, 201)["session"];
  auto res = client().Post(
      "/api/v1/velmo/console/sessions/" + std::to_string(session["id"].get<std::int64_t>()) + "/extend",
      bearer(token), "", "");
  ASSERT_TRUE(res);
  EXPECT_NE(res->status, 415) << res->body;
  EXPECT_NE(res->status, 400) << res->body;
}

TEST_F(HostileRequestTest, TheServedWebAppCannotBeFramedAndRunsOnlyItsOwnScripts) {
  std::filesystem::create_directories(dir_ + "/web");
  std::ofstream(dir_ + "/web/index.html")
      << "<html><script src=\"/app.js\"></script><script>register()</script></html>";
  auto page = client().Get("/dashboard");
  ASSERT_TRUE(page);
  ASSERT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("X-Frame-Options"), "DENY");
  EXPECT_EQ(page->get_header_value("X-Content-Type-Options"), "nosniff");
  std::string policy = page->get_header_value("Content-Security-Policy");
  for (const char* directive : {"default-src 'self'", "frame-ancestors 'none'", "base-uri 'none'",
                                "form-action 'self'", "object-src 'none'",
                                // The page's one inline script, by its hash: sha256 of "register()".
                                "script-src 'self' 'sha256-DRq5oY5RL/iABTJ0KXfclQfNm2lTo79duP1TVz878FE='"}) {
    EXPECT_NE(policy.find(directive), std::string::npos) << directive << " in " << policy;
  }
  EXPECT_EQ(policy.find("unsafe-eval"), std::string::npos);
}

TEST_F(HostileRequestTest, ClientsThatNeverFinishTheirHeadersLeaveAWorkerFree) {
  // More slow connections than a fixed pool of workers has threads, each sending a header line
  // now and then so that no read ever times out.
  const int slow = static_cast<int>(std::max(16u, std::thread::hardware_concurrency() + 4));
  std::vector<int> fds;
  for (int i = 0; i < slow; ++i) {
    int fd = raw_connect();
    ASSERT_GE(fd, 0);
    fds.push_back(fd);
  }
  std::atomic<bool> done{false};
  std::thread dribble([&] {
    const std::string start = "GET /api/v1/velmo/auth/me HTTP/1.1\r\n";
    for (int fd : fds) ::send(fd, start.data(), start.size(), MSG_NOSIGNAL);
    for (int round = 0; round < 100 && !done; ++round) {  // at most 10 s
      for (int fd : fds) ::send(fd, "X-Slow: 1\r\n", 11, MSG_NOSIGNAL);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let every slow one be taken up
  auto c = client();
  c.set_read_timeout(5);  // the attack lasts 10 s: a starved request would not be answered
  auto res = c.Get("/api/v1/velmo/auth/me");
  done = true;
  dribble.join();
  for (int fd : fds) ::close(fd);
  ASSERT_TRUE(res) << "a normal request got no answer while slow clients held the connections";
  EXPECT_EQ(res->status, 401);
}

class SlowHeadersTest : public ServiceTest {
  void configure(ServiceConfig& config) override { config.header_deadline_ms = 1000; }
};

TEST_F(SlowHeadersTest, HeadersThatTrickleInPastTheDeadlineAreAnswered408) {
  // Some clients send the request line and then a header line every 100 ms, others the request
  // line itself a byte at a time: every read succeeds, only the total time gives them away.
  const std::string line = "GET /api/v1/velmo/auth/me HTTP/1.1\r\n";
  struct Slow {
    int fd;
    bool byte_by_byte;
    std::size_t sent = 0;
    std::string reply;
  };
  std::vector<Slow> slow;
  for (int i = 0; i < 16; ++i) {
    int fd = raw_connect();
    ASSERT_GE(fd, 0);
    slow.push_back({fd, i % 4 == 0, 0, {}});
    if (!slow.back().byte_by_byte) ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
  }
  // At most 10 s of trickling, ten times the deadline.
  for (int round = 0; round < 100; ++round) {
    bool all_answered = true;
    for (auto& s : slow) {
      pollfd ready{s.fd, POLLIN, 0};
      if (::poll(&ready, 1, 0) > 0) {
        char buffer[512];
        ssize_t n = ::recv(s.fd, buffer, sizeof buffer, 0);
        if (n > 0) s.reply.append(buffer, static_cast<std::size_t>(n));
      }
      if (!s.reply.empty()) continue;
      all_answered = false;
      if (s.byte_by_byte) {
        ::send(s.fd, line.data() + s.sent % line.size(), 1, MSG_NOSIGNAL);
        ++s.sent;
      } else {
        ::send(s.fd, "X-Slow: 1\r\n", 11, MSG_NOSIGNAL);
      }
    }
    if (all_answered) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  for (auto& s : slow) {
    ::close(s.fd);
    EXPECT_TRUE(s.reply.starts_with("HTTP/1.1 408"))
        << (s.byte_by_byte ? "request line" : "headers") << ": " << s.reply;
    EXPECT_NE(s.reply.find("took longer than 1 seconds to arrive"), std::string::npos) << s.reply;
  }
}

TEST_F(SlowHeadersTest, TheDeadlineIsEachRequestsOwnOnAKeptConnection) {
  // Three requests on one connection, with pauses that add up past the deadline.
  auto c = client();
  c.set_keep_alive(true);
  for (int i = 0; i < 3; ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(600));
    auto res = c.Get("/api/v1/velmo/auth/me");
    ASSERT_TRUE(res) << "request " << i;
    EXPECT_EQ(res->status, 401) << "request " << i;
  }
  // A head sent in a few pieces well within the deadline is read as usual.
  int fd = raw_connect();
  ASSERT_GE(fd, 0);
  for (const std::string& piece : std::vector<std::string>{
           "GET /api/v1/velmo/auth/me HTTP/1.1\r\n", "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n",
           "Connection: close\r\n\r\n"}) {
    ::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  char reply[64] = {};
  ASSERT_GT(::recv(fd, reply, sizeof reply - 1, MSG_WAITALL), 12);
  ::close(fd);
  EXPECT_TRUE(std::string(reply).starts_with("HTTP/1.1 401")) << reply;
}

TEST_F(HostileRequestTest, PictureBombsAreRefusedBeforeTheyAreRead) {
  std::string token = sign_in_demo();
  json session = post_json(
      "/api/v1/velmo/console/sessions", token,
      {{"title", "Bombs"}, {"mode", "non-coding"}, {"language", "en"}, {"client", "web"}}, 201)["session"];
  const std::string bomb = make_blank_png(30000, 30000);  // under 1 MB, 900 million pixels
  ASSERT_LT(bomb.size(), 1u << 20);
  struct Case {
    std::string path;
    const char* part;
  };
  const std::vector<Case> cases = {
      {"/api/v1/velmo/console/sessions/" + std::to_string(session["id"].get<std::int64_t>()) + "/screenshot",
       "image"},
      {"/api/v1/velmo/console/documents", "file"},
  };
  // A JPEG's frame header (after an APP0 segment) names 20000 × 30000 pixels.
  const std::string jpeg_bomb =
      std::string("\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20) +
      std::string("\xff\xc0\x00\x0b\x08\x75\x30\x4e\x20\x01\x01\x11\x00", 13) + std::string(1000, '\0');
  for (const auto& c : cases) {
    for (const auto& [bytes, name, size] : {std::tuple{bomb, "bomb.png", "30000 × 30000"},
                                            std::tuple{jpeg_bomb, "bomb.jpg", "20000 × 30000"}}) {
      httplib::MultipartFormDataItems form{{c.part, bytes, name, "image/png"}};
      auto res = client().Post(c.path, bearer(token), form);
      ASSERT_TRUE(res) << c.path;
      EXPECT_EQ(res->status, 413) << c.path << ": " << res->body;
      EXPECT_EQ(body_of(res)["detail"],
                std::string("The picture is ") + size +
                    " pixels, more than Velmo reads (40 million). Send a smaller one.")
          << c.path << " " << name;
    }
  }
}

TEST_F(HostileRequestTest, LargeScreenshotsAreScaledDownAndStillRead) {
  // 24 million pixels: within what is taken, past what is read at full size.
  std::string token = sign_in_demo();
  json session = post_json(
      "/api/v1/velmo/console/sessions", token,
      {{"title", "Large"}, {"mode", "non-coding"}, {"language", "en"}, {"client", "web"}}, 201)["session"];
  const std::string png = make_words_png("How do you handle conflict between teams?", 6000, 4000, 150);
  ASSERT_FALSE(png.empty()) << "ImageMagick's convert is needed to draw the test picture";
  httplib::MultipartFormDataItems form{{"image", png, "large.png", "image/png"}};
  auto res = client().Post(
      "/api/v1/velmo/console/sessions/" + std::to_string(session["id"].get<std::int64_t>()) + "/screenshot",
      bearer(token), form);
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 201) << res->body;
  EXPECT_NE(body_of(res)["text_read"].get<std::string>().find("conflict between teams"), std::string::npos)
      << res->body;
}

// An account keeps a bounded amount: small limits here, so that reaching them takes few requests.
class KeptLimitsTest : public ServiceTest {
 protected:
  void configure(ServiceConfig& config) override {
    config.kept.session_lines = 4;
    config.kept.session_answers = 3;
    config.kept.session_characters = 20'000;
    config.kept.sessions = 3;
    config.kept.reports_a_day = 2;
  }
  std::string start(const std::string& token, const std::string& title) {
    json session = post_json(
        "/api/v1/velmo/console/sessions", token,
        {{"title", title}, {"mode", "non-coding"}, {"language", "en"}, {"client", "web"}}, 201)["session"];
    return "/api/v1/velmo/console/sessions/" + std::to_string(session["id"].get<std::int64_t>());
  }
  httplib::Result say(const std::string& token, const std::string& session, const std::string& text) {
    json line = {{"speaker", "user"}, {"text", text}, {"answer", "auto"}};
    return client().Post(session + "/transcript", bearer(token), line.dump(), "application/json");
  }
  static std::string full(const char* what) {
    return std::string("This interview session holds ") + what +
           ", the most Velmo keeps in one session. Start a new interview to go on.";
  }
};

TEST_F(KeptLimitsTest, ASessionTakesLinesAnswersAndCharactersUpToItsLimitsThenSaysItIsFull) {
  std::string token = sign_in_demo();
  // Lines: four short ones, then no more.
  const std::string lines = start(token, "Lines");
  for (int i = 0; i < 4; ++i) ASSERT_EQ(say(token, lines, "I worked on billing.")->status, 201) << i;
  auto fifth = say(token, lines, "I worked on billing.");
  EXPECT_EQ(fifth->status, 413);
  EXPECT_EQ(body_of(fifth)["detail"], full("4 lines"));
  EXPECT_EQ(get_json(lines, token, 200)["transcripts"].size(), 4u);

  // Characters: two long lines fit in 20,000, a third passes it.
  const std::string characters = start(token, "Characters");
  ASSERT_EQ(say(token, characters, std::string(9000, 'a'))->status, 201);
  ASSERT_EQ(say(token, characters, std::string(9000, 'b'))->status, 201);
  auto over = say(token, characters, std::string(3000, 'c'));
  EXPECT_EQ(over->status, 413);
  EXPECT_EQ(body_of(over)["detail"], full("20,000 characters"));

  // Answers: however they are asked for, the fourth is refused.
  const std::string answers = start(token, "Answers");
  auto line = say(token, answers, "Tell me about a hard bug you fixed?");
  ASSERT_EQ(line->status, 201);  // answered at once: the first answer
  const json asked = {{"transcript_id", body_of(line)["transcript"]["id"]}};
  for (int i = 0; i < 2; ++i) post_json(answers + "/answer", token, asked, 201);
  auto again = client().Post(answers + "/answer", bearer(token), asked.dump(), "application/json");
  EXPECT_EQ(again->status, 413);
  EXPECT_EQ(body_of(again)["detail"], full("3 answers"));
  httplib::MultipartFormDataItems shot{{"image", make_blank_png(10, 10), "shot.png", "image/png"}};
  auto screenshot = client().Post(answers + "/screenshot", bearer(token), shot);
  EXPECT_EQ(screenshot->status, 413);
  EXPECT_EQ(body_of(screenshot)["detail"], full("3 answers"));
}

TEST_F(KeptLimitsTest, AnAccountKeepsItsNewestSessionsAndADaysReports) {
  std::string token = sign_in_demo();
  std::vector<std::string> sessions;
  for (const char* title : {"First", "Second", "Third", "Fourth"}) sessions.push_back(start(token, title));
  json listed = get_json("/api/v1/velmo/console/sessions", token, 200)["sessions"];
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0]["title"], "Fourth");
  EXPECT_EQ(listed[2]["title"], "Second");
  get_json(sessions[0], token, 404);
  // Another account's sessions are its own to keep.
  std::string other = sign_in_other();
  start(other, "Theirs");
  EXPECT_EQ(get_json("/api/v1/velmo/console/sessions", token, 200)["sessions"].size(), 3u);

  httplib::MultipartFormDataItems report{{"description", "The panel froze.", "", ""}};
  for (int i = 0; i < 2; ++i)
    ASSERT_EQ(client().Post("/api/v1/velmo/bug-report", bearer(token), report)->status, 201) << i;
  auto third = client().Post("/api/v1/velmo/bug-report", bearer(token), report);
  EXPECT_EQ(third->status, 429);
  EXPECT_EQ(
      body_of(third)["detail"],
      "You have sent 2 problem reports in the last day, the most Velmo takes. Send this one tomorrow, or "
      "add it to one you sent.");
  EXPECT_EQ(client().Post("/api/v1/velmo/bug-report", bearer(other), report)->status, 201);
}

// PDFs read in a helper process, as the service reads them: velmo-assistant itself, with limits
// small enough that a test reaches them at once.
class PdfHelperTest : public HostileRequestTest {
 protected:
  void SetUp() override {
    HostileRequestTest::SetUp();
    ProcessLimits limits;
    limits.seconds = 1;
    limits.memory_bytes = std::size_t{256} << 20;
    read_pdfs_with(VELMO_ASSISTANT_PROGRAM, limits);
  }
  void TearDown() override {
    read_pdfs_with("");
    HostileRequestTest::TearDown();
  }
  httplib::Result upload(const std::string& token, const std::string& name, const std::string& bytes) {
    httplib::MultipartFormDataItems form{{"file", bytes, name, "application/pdf"}};
    return client().Post("/api/v1/velmo/console/documents", bearer(token), form);
  }
};

TEST_F(PdfHelperTest, APdfThatTakesTooLongToReadIsStoppedWithASentence) {
  std::string token = sign_in_demo();
  // Thousands of dense pages: seconds of Poppler's work, past the helper's one second.
  const std::string heavy = make_many_page_pdf(3000);
  ASSERT_LT(heavy.size(), 1u << 20);
  auto stopped = upload(token, "heavy.pdf", heavy);
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stopped->status, 422) << stopped->body;
  EXPECT_EQ(body_of(stopped)["detail"],
            "heavy.pdf takes more time or memory to read than Velmo gives one document. Save it again as a "
            "smaller PDF, or upload its text.");
  // Ordinary PDFs are read by the helper as they were in the service, their refusals named alike.
  auto read = upload(token, "cv.pdf", make_pdf("Kafka pipeline for drivers"));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->status, 201) << read->body;
  auto broken = upload(token, "broken.pdf", "%PDF-1.4 nonsense");
  ASSERT_TRUE(broken);
  EXPECT_EQ(body_of(broken)["detail"],
            "broken.pdf is not a PDF that Velmo can read. Save it again as PDF and upload it.");
}

}  // namespace
}  // namespace velmo::assistant::testing
