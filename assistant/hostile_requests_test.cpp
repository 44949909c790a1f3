// Requests meant to exhaust or trick the service, over real HTTP on loopback: bodies past the
// size limit however they are framed, foreign origins, hosts and content types.
#include <sys/socket.h>
#include <unistd.h>

#include "assistant/test_server.h"

namespace velmo::assistant::testing {
namespace {

class HostileRequestTest : public ServiceTest {};

TEST_F(HostileRequestTest, BodiesPastTheLimitAreRefusedAsTheyArriveHoweverFramed) {
  struct Case {
    const char* name;
    std::string head;
    bool chunked;
  };
  const std::string start =
      "POST /api/v1/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\n"
      "Content-Type: application/json\r\n";
  const std::vector<Case> cases = {
      {"chunked", start + "Transfer-Encoding: chunked\r\n\r\n", true},
      {"without a length", start + "Connection: close\r\n\r\n", false},
      {"with a length past the limit", start + "Content-Length: 1073741824\r\n\r\n", false},
      {"chunked form",
       "POST /velmo/connect HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n"
       "Content-Type: application/x-www-form-urlencoded\r\n\r\n",
       true},
      {"chunked to no route",
       "PUT /nowhere HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n", true},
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

}  // namespace
}  // namespace velmo::assistant::testing
