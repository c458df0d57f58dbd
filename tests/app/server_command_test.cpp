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

namespace {

struct Outcome {
  int status = -1;
  std::string output;
};

// Runs the server for a moment (so one that does start stops again) and collects its output.
Outcome server(const std::string& environment, const std::string& args) {
  const std::string command =
      "env " + environment + " " + KOSTKA_BINARY + " server --seconds 0.3 " + args + " 2>&1";
  Outcome run;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return run;
  std::array<char, 512> buffer{};
  while (fgets(buffer.data(), int(buffer.size()), p)) run.output += buffer.data();
  const int status = pclose(p);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(ServerCommand, RefusesBadPortsAndSettings) {
  const std::filesystem::path config =
      std::filesystem::temp_directory_path() / ("kostka-server-test-" + std::to_string(getpid()));
  std::filesystem::create_directories(config / "kostka");
  std::ofstream(config / "kostka" / "settings.json") << "{ \"room.port\": 7650,";  // cut short
  const std::string fresh = "XDG_CONFIG_HOME=/nonexistent";
  const struct {
    const char* what;
    std::string environment, args, says;
  } cases[] = {
      {"a port flag out of range", fresh, "--room-port 70000", "70000"},
      {"a negative port setting", fresh + " KOSTKA_CHAT_PORT=-5", "--room-port 0", "chat.port"},
      {"a port setting that is no number", fresh + " KOSTKA_ROOM_PORT=abc", "--chat-port 0",
       "room.port"},
      {"a broken settings file", "XDG_CONFIG_HOME=" + config.string(),
       "--room-port 0 --chat-port 0", "settings.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome run = server(c.environment, c.args);
    EXPECT_NE(run.status, 0) << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("room service on"), std::string::npos) << run.output;
  }
  // Good ones start.
  const Outcome good = server(fresh, "--room-port 0 --chat-port 0");
  EXPECT_EQ(good.status, 0) << good.output;
  EXPECT_NE(good.output.find("room service on"), std::string::npos) << good.output;
  std::filesystem::remove_all(config);
}

}  // namespace
