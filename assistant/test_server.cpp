#include "assistant/test_server.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace velmo::assistant::testing {

void ServiceTest::SetUp() {
  char pattern[] = "/tmp/velmo-assistant-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  dir_ = pattern;
  ASSERT_TRUE(init_crypto());
  auto store = Store::open(dir_ + "/velmo-assistant.sqlite3");
  ASSERT_TRUE(store) << store.error();
  store_ = std::move(store).value();
  ASSERT_TRUE(ensure_demo_account(*store_, dir_));
  ServiceConfig config;
  config.data_dir = dir_;
  config.web_root = dir_ + "/web";
  configure(config);
  server_ = std::make_unique<AssistantServer>(*store_, config);
  auto port = server_->bind("127.0.0.1", 0);
  ASSERT_TRUE(port) << port.error();
  port_ = port.value();
  thread_ = std::thread([this] { server_->run(); });
}

void ServiceTest::TearDown() {
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
  server_.reset();
  store_.reset();
  std::error_code error;
  std::filesystem::remove_all(dir_, error);
}

httplib::Client ServiceTest::client() const {
  httplib::Client c("127.0.0.1", port_);
  c.set_read_timeout(30);
  return c;
}

std::string ServiceTest::demo_password() const {
  std::ifstream in(dir_ + "/" + std::string(kDemoPasswordFile));
  std::string password;
  std::getline(in, password);
  return password;
}

httplib::Headers ServiceTest::bearer(const std::string& token) {
  return {{"Authorization", "Bearer " + token}};
}

json ServiceTest::body_of(const httplib::Result& result) {
  if (!result) return json();
  return json::parse(result->body, nullptr, false);
}

std::string ServiceTest::sign_in(const std::string& email, const std::string& password) {
  auto res = client().Post("/api/v1/auth/login", json{{"email", email}, {"password", password}}.dump(),
                           "application/json");
  EXPECT_TRUE(res);
  if (!res) return {};
  EXPECT_EQ(res->status, 200) << res->body;
  json body = body_of(res);
  return body.value("/tokens/access_token"_json_pointer, std::string());
}

std::string ServiceTest::sign_in_other(const std::string& email) {
  EXPECT_TRUE(add_user(*store_, email, "another password"));
  return sign_in(email, "another password");
}

json ServiceTest::post_json(const std::string& path, const std::string& token, const json& body,
                            int expected_status) {
  auto res = client().Post(path, bearer(token), body.dump(), "application/json");
  EXPECT_TRUE(res) << path;
  if (!res) return json();
  EXPECT_EQ(res->status, expected_status) << path << ": " << res->body;
  return body_of(res);
}

json ServiceTest::get_json(const std::string& path, const std::string& token, int expected_status) {
  auto res = client().Get(path, bearer(token));
  EXPECT_TRUE(res) << path;
  if (!res) return json();
  EXPECT_EQ(res->status, expected_status) << path << ": " << res->body;
  return body_of(res);
}

}  // namespace velmo::assistant::testing
