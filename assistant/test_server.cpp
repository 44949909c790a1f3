/*
 * Runs a real server on its own thread for each test and speaks to it over loopback. SetUp makes a
 * data directory, opens the store, adds the demo account and binds the port before the thread
 * starts; TearDown takes these down in the opposite order. The JSON helpers make a new client for
 * each request and record a failed check without ending the test, while the raw socket functions
 * send requests byte by byte.
 */
#include "assistant/test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace velmo::assistant::testing {

void ServiceTest::SetUp() {
  char pattern[] = "/tmp/velmo-assistant-test-XXXXXX";
  // A failed ASSERT leaves SetUp at once, and TearDown still runs, so it has to cope with members
  // that were never set.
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
  // Comes after the defaults, so a test can replace them, and before the server is built from the
  // settings.
  configure(config);
  server_ = std::make_unique<AssistantServer>(*store_, config);
  // Port 0 lets the system pick a free port, so tests running side by side do not collide.
  auto port = server_->bind("127.0.0.1", 0);
  ASSERT_TRUE(port) << port.error();
  port_ = port.value();
  if (!lan_address_.empty()) {
    ASSERT_TRUE(server_->bind_lan(velmo::Result<std::string>::ok(lan_address_)));
  }
  thread_ = std::thread([this] { server_->run(); });
}

void ServiceTest::TearDown() {
  // join waits for run() to return, so stop must come first. The store goes last because the
  // server was built on a reference to it.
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
  // A missing file gives an empty password, which then shows up as a failed sign-in.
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
  // With exceptions off, a malformed body gives a discarded value instead of throwing.
  return json::parse(result->body, nullptr, false);
}

std::string ServiceTest::sign_in(const std::string& email, const std::string& password) {
  auto res = client().Post("/api/v1/auth/login", json{{"email", email}, {"password", password}}.dump(),
                           "application/json");
  // ASSERT works only in functions that return void, so the helpers use EXPECT and return by hand.
  EXPECT_TRUE(res);
  if (!res) return {};
  EXPECT_EQ(res->status, 200) << res->body;
  json body = body_of(res);
  return body.value("/tokens/access_token"_json_pointer, std::string());
}

std::string ServiceTest::sign_in_other(const std::string& email) {
  // Added straight to the store, without an HTTP request.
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

int ServiceTest::raw_connect(int timeout_s) const {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  timeval timeout{timeout_s, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port_));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::string ServiceTest::send_endless_body(const std::string& head, bool chunked,
                                           std::size_t max_body_bytes) const {
  int fd = raw_connect();
  if (fd < 0) return {};
  auto send_all = [fd](const std::string& bytes) {
    // A short send counts as failure. MSG_NOSIGNAL turns a closed connection into an error instead
    // of a signal that would end the test program.
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  };
  const std::string piece(64 * 1024, 'x');
  char size_line[32];
  std::snprintf(size_line, sizeof size_line, "%zx\r\n", piece.size());
  bool open = send_all(head);
  // Counts whole pieces of body, so the last may pass the limit: 100,000 bytes are sent as two
  // pieces, 131,072.
  for (std::size_t sent = 0; open && sent < max_body_bytes; sent += piece.size()) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 0) > 0) break;  // answered (or closed) before the body ended
    open = chunked ? send_all(size_line + piece + "\r\n") : send_all(piece);
  }
  // Marks the end of the body: an empty chunk, or closing only the sending side so that the reply
  // can still be read.
  if (open) chunked ? send_all("0\r\n\r\n") : ::shutdown(fd, SHUT_WR);
  std::string reply;
  char buffer[4096];
  // At most 64 reads, so a reply without a line end cannot hold the test for ever.
  for (int reads = 0; reads < 64 && reply.find("\r\n") == std::string::npos; ++reads) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    reply.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return reply.substr(0, reply.find("\r\n"));
}

}  // namespace velmo::assistant::testing
