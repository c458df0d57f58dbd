// `kostka --record FILE`: FILE is left alone until the session has something to record, and a
// FILE that is not a regular file is refused rather than replaced.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/command_run.h"

namespace fs = std::filesystem;

namespace {

using Outcome = kostka::testing::CommandRun;

// The game in its window, on a machine without a display: it starts and stops at once.
Outcome play(const std::string& args) {
  const std::string command = std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ") +
                              KOSTKA_BINARY + " " + args + " 2>&1 </dev/null";
  return kostka::testing::runCommand(command);
}

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct RecordOption : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("kostka_record_option_" + std::to_string(getpid()));
  RecordOption() { fs::create_directories(dir); }
  ~RecordOption() override { fs::remove_all(dir); }
};

TEST_F(RecordOption, AnEarlierRecordingStaysWhenTheStartFails) {
  const fs::path file = dir / "session.json";
  const std::string earlier = "{\"steps\": [{\"frames\": 600}]}\n";
  std::ofstream(file) << earlier;
  const Outcome run = play("--record '" + file.string() + "'");
  EXPECT_NE(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("DISPLAY"), std::string::npos) << run.output;
  EXPECT_EQ(readAll(file), earlier);
  EXPECT_FALSE(fs::exists(dir / "session.json.part"));
}

TEST_F(RecordOption, AFileThatIsNotARegularFileIsRefused) {
  const fs::path pipe = dir / "pipe.json";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const Outcome toPipe = play("--record '" + pipe.string() + "'");
  EXPECT_EQ(toPipe.status, 2) << toPipe.output;
  EXPECT_NE(toPipe.output.find("is not a regular file"), std::string::npos) << toPipe.output;
  EXPECT_TRUE(fs::is_fifo(pipe)) << "the pipe was replaced";
  const Outcome toFolder = play("--record '" + dir.string() + "'");
  EXPECT_EQ(toFolder.status, 2) << toFolder.output;
  EXPECT_TRUE(fs::is_directory(dir));
  const Outcome nowhere = play("--record '" + (dir / "no" / "such.json").string() + "'");
  EXPECT_EQ(nowhere.status, 2) << nowhere.output;
  EXPECT_FALSE(fs::exists(dir / "no"));
}

}  // namespace
