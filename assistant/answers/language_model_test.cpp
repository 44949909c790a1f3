// The language-model path against a small OpenAI-compatible server on loopback, started here:
// the request carries the chosen facts, and a slow, failing, absent or odd model leaves
// Velmo's own answer.
#include "assistant/answers/language_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

namespace velmo::assistant {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A file that cannot be opened gives an empty string, not a failure here, so a wrong name shows up
// later as an answer built from an empty CV or job description.
std::string read(const std::string& name) {
  std::ifstream in(std::string(VELMO_ANSWERS_TESTDATA) + "/" + name);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A chat endpoint whose reply the test sets: a status, a content, a delay before answering.
class FakeModel {
 public:
  // The handler runs on the server's threads while the test calls reply() and requests(), so
  // shared fields are touched under mutex_. The body is stored before any delay, so a request the
  // caller gives up on is still counted.
  FakeModel() {
    server_.Post("/v1/chat/completions", [this](const httplib::Request& req, httplib::Response& res) {
      std::unique_lock lock(mutex_);
      requests_.push_back(req.body);
      const auto delay = delay_;
      const auto status = status_;
      const auto content = content_;
      // The reply is copied and the lock let go before sleeping; held through the delay, it would
      // block reply() for the next case until the slow answer had gone out.
      lock.unlock();
      if (delay.count() > 0) std::this_thread::sleep_for(delay);
      res.status = status;
      res.set_content(
          nlohmann::json{
              {"choices", {{{"index", 0}, {"message", {{"role", "assistant"}, {"content", content}}}}}}}
              .dump(),
          "application/json");
    });
    // Binding before the thread starts means port_ is known when the constructor returns, so url()
    // is right at once.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  // stop() makes listen_after_bind() return so that the join can finish; destroying a thread that
  // is still joinable would end the program.
  ~FakeModel() {
    server_.stop();
    thread_.join();
  }
  // The three values change under one lock, so a request takes its status, content and delay from
  // the same call.
  void reply(int status, std::string content, std::chrono::milliseconds delay = {}) {
    std::lock_guard lock(mutex_);
    status_ = status, content_ = std::move(content), delay_ = delay;
  }
  std::vector<std::string> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/v1"; }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  int status_ = 200;
  std::string content_;
  std::chrono::milliseconds delay_{};
  std::vector<std::string> requests_;
};

AnswerContext session(const std::string& url) {
  AnswerContext c;
  c.cv_text = read("cv_engineer.txt");
  c.job_description = read("jd_payments_engineer.txt");
  c.role = "Senior Backend Engineer";
  c.company = "Northwind Pay";
  c.language_model = {url, "llama-test", 400};
  return c;
}

// This has to be text that ask_language_model accepts and that differs from Velmo's own answer.
// The failing and slow cases send it too, so there only the status or the delay can be the reason
// it is turned down.
const char* kModelAnswer =
    "I rebuilt the card authorisation service at Harbourline Payments, and authorisation time fell from 450 "
    "ms "
    "to 80 ms. I measure before and after every change, so I can show what it did.";

TEST(LanguageModel, IsAskedWithTheChosenFactsAndItsAnswerIsUsed) {
  FakeModel model;
  model.reply(200, kModelAnswer);
  const auto answer = compose_answer(session(model.url()), "What is your experience with Kotlin?");
  EXPECT_EQ(answer, kModelAnswer);

  const auto requests = model.requests();
  // An ASSERT, because requests[0] below would read past the end of an empty vector.
  ASSERT_EQ(requests.size(), 1u);
  const auto body = nlohmann::json::parse(requests[0]);
  EXPECT_EQ(body["model"], "llama-test");
  const std::string user = body["messages"][1]["content"];
  EXPECT_THAT(user, HasSubstr("Question: What is your experience with Kotlin?"));
  EXPECT_THAT(user, HasSubstr("- I rebuilt the card authorisation service in Kotlin on Spring Boot."));
  EXPECT_THAT(user, HasSubstr("Role applied for: Senior Backend Engineer"));
  // The CV's header and the job description stay on this machine.
  EXPECT_THAT(requests[0], Not(HasSubstr("@example.org")));
  // The raw body is searched, not just the user message, so a leak into another field would show
  // as well.
  EXPECT_THAT(requests[0], Not(HasSubstr("+48")));
  EXPECT_THAT(requests[0], Not(HasSubstr("authorise and settle card payments for 40,000 merchants")));
}

TEST(LanguageModel, SlowFailingAbsentOrOddModelsLeaveVelmosOwnAnswer) {
  const std::string question = "What is your experience with Kotlin?";
  // Composed before the fake model exists, so nothing from it can be in the text the cases below
  // are compared with.
  const auto own = compose_answer(session(""), question);
  FakeModel model;
  struct Case {
    const char* name;
    int status;
    std::string content;
    std::chrono::milliseconds delay;
  };
  const std::vector<Case> cases = {
      {"fails", 500, kModelAnswer, {}},
      {"slower than the limit", 200, kModelAnswer, std::chrono::milliseconds(2000)},
      {"answers with nothing", 200, "   ", {}},
      {"answers with code", 200, "```python\nprint(1)\n```", {}},
      {"answers with an e-mail address", 200, "Write to me at tomasz.kowalczyk@example.org.", {}},
  };
  for (const auto& c : cases) {
    model.reply(c.status, c.content, c.delay);
    EXPECT_EQ(compose_answer(session(model.url()), question), own) << c.name;
  }
  // Nothing listening, and an address that is not a plain http one.
  for (const std::string url : {"http://127.0.0.1:1/v1", "https://127.0.0.1:8443/v1", "not an address"})
    EXPECT_EQ(compose_answer(session(url), question), own) << url;
  // Code is written by Velmo itself.
  auto coding = session(model.url());
  // The model would reply with status 200 and good prose here, but kModelAnswer has no code block,
  // so finding one shows that its reply was not used.
  coding.coding = true;
  model.reply(200, kModelAnswer);
  EXPECT_THAT(compose_answer(coding, "Reverse a linked list in Java."), HasSubstr("```java\n"));
}

}  // namespace
}  // namespace velmo::assistant
