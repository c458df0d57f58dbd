// The small HTTP responder behind the servers' /health and /metrics.
#include "platform/net/http_responder.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kostka::net
