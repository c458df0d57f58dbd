// The small HTTP responder behind the servers' /health and /metrics.
#include "platform/net/http_responder.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/net/http_get.h"

namespace kostka::net {
namespace {

using kostka::testing::httpExchange;
using kostka::testing::httpGet;

// Each row opens its own connection to a responder on loopback, and httpExchange collects the
// answer until the other side closes or stays silent for 5 seconds.
TEST(HttpResponder, AnswersGetAndHeadAndRefusesTheRest) {
  HttpResponder http([](const std::string& path) {
    // The handler compares the whole path, so the row with ?x=1 gets its 200 only if the query is
    // cut off before the call.
    if (path == "/health") return HttpReply{200, "text/plain", "ok\n"};
    return HttpReply{404, "text/plain", "not found\n"};
  });
  std::string error;
  ASSERT_TRUE(http.start("127.0.0.1", 0, &error)) << error;
  ASSERT_NE(http.port(), 0);

  // In the last row "GET /" is 5 bytes, so 8192 - 5 letters make exactly 8192 bytes with no line
  // end.
  const struct {
    const char* what;
    std::string request, statusLine, body;
    size_t length;  // Content-Length (for HEAD, of the body it leaves out)
  } cases[] = {
      {"get", "GET /health HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 200 OK", "ok\n", 3},
      {"a query is not the path", "GET /health?x=1 HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK", "ok\n", 3},
      {"head: no body", "HEAD /health HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK", "", 3},
      {"unknown path", "GET /nowhere HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found", "not found\n",
       10},
      {"other methods", "POST /health HTTP/1.1\r\n\r\n", "HTTP/1.1 405 Method Not Allowed",
       "only GET and HEAD\n", 18},
      {"not a request line", "hello\r\n\r\n", "HTTP/1.1 400 Bad Request", "bad request\n", 12},
      {"a request without end is read up to 8 KiB", "GET /" + std::string(8192 - 5, 'a'),
       "HTTP/1.1 400 Bad Request", "bad request\n", 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string answer = httpExchange(http.port(), c.request);
    EXPECT_EQ(answer.substr(0, answer.find("\r\n")), c.statusLine) << answer;
    const size_t body = answer.find("\r\n\r\n");
    // This has to stop the test: npos + 4 would wrap round to 3 and compare the wrong text.
    ASSERT_NE(body, std::string::npos) << answer;
    EXPECT_EQ(answer.substr(body + 4), c.body);
    EXPECT_NE(answer.find("Content-Length: " + std::to_string(c.length) + "\r\n"),
              std::string::npos)
        << answer;
  }
  http.stop();
  // httpGet returns an empty text when it cannot connect.
  EXPECT_EQ(httpGet(http.port(), "/health"), "");
}

// Connections that never send a request (one a second is enough to starve a responder that
// reads one at a time) do not hold up a probe, and are closed after a short wait.
TEST(HttpResponder, IdleConnectionsDoNotHoldUpAProbe) {
  HttpResponder http([](const std::string&) { return HttpReply{200, "text/plain", "ok\n"}; });
  ASSERT_TRUE(http.start("127.0.0.1", 0));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(http.port());
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::vector<int> idle;
  for (int i = 0; i < 20; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    idle.push_back(fd);
  }
  // Answered while all twenty are open (httpGet waits 5 s at most; twenty 2 s waits in turn
  // would take 40).
  const std::string answer = httpGet(http.port(), "/health");
  EXPECT_EQ(answer.substr(0, answer.find("\r\n")), "HTTP/1.1 200 OK") << answer;
  // The idle ones are closed by the responder: their reads end.
  for (int fd : idle) {
    pollfd p{fd, POLLIN, 0};
    char c;
    EXPECT_EQ(::poll(&p, 1, 5000), 1);
    EXPECT_EQ(::recv(fd, &c, 1, 0), 0);
    ::close(fd);
  }
}

}  // namespace
}  // namespace kostka::net
