// The room server's health address: ok while the server's loop passes, "stalled" when it
// does not (a server that answers nobody must not look healthy).
#include "platform/room/monitor.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/net/http_get.h"

namespace kostka::room {
namespace {

TEST(ServerMonitor, HealthSaysStalledWhenTheLoopStopsPassing) {
  std::string error;
  auto server = RoomServer::create({}, &error);
  ASSERT_TRUE(server) << error;
  ServerMonitor monitor(0.3);
  ASSERT_TRUE(monitor.start("127.0.0.1", 0, &error)) << error;
  auto status = [&] {
    const std::string answer = testing::httpGet(monitor.port(), "/health");
    return answer.substr(0, answer.find("\r\n")) + " " + answer.substr(answer.find("\r\n\r\n") + 4);
  };
  monitor.refresh(*server);
  EXPECT_EQ(status(), "HTTP/1.1 200 OK ok\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(600));  // no pass for twice the limit
  EXPECT_EQ(status(), "HTTP/1.1 503 Service Unavailable stalled\n");
  monitor.refresh(*server);
  EXPECT_EQ(status(), "HTTP/1.1 200 OK ok\n");
}

}  // namespace
}  // namespace kostka::room
