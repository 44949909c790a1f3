#pragma once
// A real velmo-assistant on a free loopback port, with its own data directory, for tests that
// speak HTTP to it.
#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "assistant/accounts.h"
#include "assistant/http_server.h"

namespace velmo::assistant::testing {

using nlohmann::json;

class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Called before the server starts: tests change the settings here.
  virtual void configure(ServiceConfig&) {}

  httplib::Client client() const;
  std::string demo_password() const;
  // Signs in and gives the access token; fails the test when sign-in fails.
  std::string sign_in(const std::string& email, const std::string& password);
  std::string sign_in_demo() { return sign_in(std::string(kDemoEmail), demo_password()); }
  // A second account, signed in.
  std::string sign_in_other(const std::string& email = "other@example.com");

  static httplib::Headers bearer(const std::string& token);
  static json body_of(const httplib::Result& result);
  json post_json(const std::string& path, const std::string& token, const json& body, int expected_status);
  json get_json(const std::string& path, const std::string& token, int expected_status);

  // A plain TCP connection to the server, for requests no HTTP client would send; reads and
  // writes give up after `timeout_s`. -1 when it cannot connect.
  int raw_connect(int timeout_s = 10) const;
  // Sends `head`, then up to `max_body_bytes` of body as `chunked` (HTTP chunks) or plain bytes,
  // stopping early once the server answers or closes; gives the reply's status line ("" if none).
  std::string send_endless_body(const std::string& head, bool chunked, std::size_t max_body_bytes) const;

  // Set before SetUp to have the server listen on this network address too, as with --lan.
  std::string lan_address_;
  std::string dir_;
  std::unique_ptr<Store> store_;
  std::unique_ptr<AssistantServer> server_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace velmo::assistant::testing
