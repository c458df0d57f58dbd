// `kostka server` refuses to start on a bad port or bad settings, with a clear error and a
// non-zero exit, instead of listening somewhere else or refusing every player.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app/command_run.h"
#include "platform/net/http_get.h"

namespace {

using Outcome = kostka::testing::CommandRun;

// Runs the server for a moment (so one that does start stops again) and collects its output.
Outcome server(const std::string& environment, const std::string& args,
               const std::string& seconds = "0.3") {
  // Both strings go into the command line unquoted, so spaces split them: one environment string
  // can hold several VAR=value pairs. The 2>&1 puts error text into the same output that the tests
  // search.
  const std::string command = "env " + environment + " " + KOSTKA_BINARY + " server --seconds " +
                              seconds + " " + args + " 2>&1";
  return kostka::testing::runCommand(command);
}

TEST(ServerCommand, RefusesBadPortsAndSettings) {
  // The process id keeps test runs going on at the same time out of each other's folder.
  const std::filesystem::path config =
      std::filesystem::temp_directory_path() / ("kostka-server-test-" + std::to_string(getpid()));
  std::filesystem::create_directories(config / "kostka");
  // The unnamed stream closes at the end of the statement, so the text is on disk before a server
  // reads it.
  std::ofstream(config / "kostka" / "settings.json") << "{ \"room.port\": 7650,";  // cut short
  const std::filesystem::path huge = config / "huge";
  std::filesystem::create_directories(huge / "kostka");
  // Well-formed JSON, but 1e400 is above the largest double (about 1.8e308). The number starts at
  // the 16th character, hence the column 16 expected below.
  std::ofstream(huge / "kostka" / "settings.json") << "{ \"room.port\": 1e400 }";
  // With no settings file to find there, the settings of whoever runs the test can't change a
  // result.
  const std::string fresh = "XDG_CONFIG_HOME=/nonexistent";
  // Each row carries one fault. Where a bad port comes from the environment, that port's flag is
  // left out, so the setting is what counts.
  const struct {
    const char* what;
    std::string environment, args, says;
    int status = 0;  // 0: any failure
  } cases[] = {
      {"a port flag out of range", fresh, "--room-port 70000 --http-port 0", "70000"},
      {"a negative port setting", fresh + " KOSTKA_CHAT_PORT=-5", "--room-port 0 --http-port 0",
       "chat.port"},
      {"a port setting that is no number", fresh + " KOSTKA_ROOM_PORT=abc",
       "--chat-port 0 --http-port 0", "room.port"},
      {"a broken settings file", "XDG_CONFIG_HOME=" + config.string(),
       "--room-port 0 --chat-port 0 --http-port 0", "settings.json"},
      {"a number beyond a double's range in the settings", "XDG_CONFIG_HOME=" + huge.string(),
       "--room-port 0 --chat-port 0 --http-port 0",
       "line 1, column 16: invalid JSON (number overflow parsing '1e400')", 2},
      {"a pass of 100 s", fresh, "--room-port 0 --chat-port 0 --http-port 0 --pass-ms 100000",
       "--pass-ms", 2},
      {"a pass of nan", fresh, "--room-port 0 --chat-port 0 --http-port 0 --pass-ms nan",
       "--pass-ms", 2},
      {"a pass of inf", fresh, "--room-port 0 --chat-port 0 --http-port 0 --pass-ms inf",
       "--pass-ms", 2},
      {"a pass of 1e308", fresh, "--room-port 0 --chat-port 0 --http-port 0 --pass-ms 1e308",
       "--pass-ms", 2},
      {"a negative pass", fresh, "--room-port 0 --chat-port 0 --http-port 0 --pass-ms -1",
       "--pass-ms", 2},
      {"passes stretched by nan", fresh,
       "--room-port 0 --chat-port 0 --http-port 0 --pass-stretch nan", "--pass-stretch", 2},
      {"passes shortened under load", fresh,
       "--room-port 0 --chat-port 0 --http-port 0 --pass-stretch 0.5", "--pass-stretch", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome run = server(c.environment, c.args);
    // A server that did start would end by itself after 0.3 s with status 0, as the good run below
    // does.
    EXPECT_NE(run.status, 0) << run.output;
    if (c.status != 0) {
      EXPECT_EQ(run.status, c.status) << run.output;
    }
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("room service on"), std::string::npos) << run.output;
  }
  // Good ones start.
  const Outcome good = server(fresh, "--room-port 0 --chat-port 0 --http-port 0");
  // This run also shows that the text whose absence the loop checks is really printed on a start.
  EXPECT_EQ(good.status, 0) << good.output;
  EXPECT_NE(good.output.find("room service on"), std::string::npos) << good.output;
  // Takes the huge folder too, which lies inside. The checks above are EXPECTs, so a failed one
  // still gets here.
  std::filesystem::remove_all(config);
}

// A free TCP port on loopback (free again once the probe socket is closed).
uint16_t freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zeroed, so the port is 0 and bind lets the system pick one; getsockname then reads back which.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  ::close(fd);
  return ntohs(a.sin_port);
}

TEST(ServerCommand, ServesHealthAndMetrics) {
  // Picked beforehand because the requests must know the port; with 0 the test would not know
  // where to ask.
  const uint16_t port = freePort();
  // Written by the thread, so it may be read only after the join.
  Outcome run;
  std::thread serving([&] {
    run = server("XDG_CONFIG_HOME=/nonexistent",
                 "--room-port 0 --chat-port 0 --http-port " + std::to_string(port), "3");
  });
  std::string health;
  // An empty reply counts as not listening yet. The sleeps add up to at most 2 s (200 times 10
  // ms), inside the server's 3 s.
  for (int i = 0; i < 200 && health.empty(); ++i) {
    health = kostka::testing::httpGet(port, "/health");
    if (health.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Has to come before the join, which returns only once the server has exited.
  const std::string metrics = kostka::testing::httpGet(port, "/metrics");
  serving.join();
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(health.find("200 OK"), std::string::npos) << health;
  // The blank line ends the headers, so this pins the start of the body.
  EXPECT_NE(health.find("\r\n\r\nok\n"), std::string::npos) << health;
  // The closing newline makes the whole value match, not just its first digits. 1073741824 is 1024
  // cubed, 1 GiB.
  for (const char* line :
       {"# TYPE kostka_room_rooms gauge\nkostka_room_rooms 0\n", "kostka_room_players 0\n",
        "kostka_room_messages_dropped_total 0\n", "kostka_room_memory_limit_bytes 1073741824\n",
        "kostka_room_pass_microseconds 1000\n"})
    EXPECT_NE(metrics.find(line), std::string::npos) << line << " in\n" << metrics;
}

}  // namespace
