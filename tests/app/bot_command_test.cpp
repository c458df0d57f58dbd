// `kostka bot` against a real `kostka server` process: the bots go through the lobby into
// rooms of eight, play the match's traffic (streams, hits, and at this hit rate deaths with
// their death and stats calls), and every message reaches every player it was meant for.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "app/bot_run.h"

namespace {

// `kostka server` on ports of its choosing; the room port is read from what it prints.
class Server {
 public:
  Server() {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);  // dies with the test, also when it crashes
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      execl(KOSTKA_BINARY, KOSTKA_BINARY, "server", "--room-port", "0", "--chat-port", "0",
            "--http-port", "0", "--app-version", "v4.2", "--seconds", "120", "--threads", "1",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    FILE* f = fdopen(out[0], "r");
    char line[512];
    const std::string mark = "room service on 127.0.0.1:";
    while (f && fgets(line, sizeof line, f)) {
      const std::string text = line;
      if (const size_t at = text.find(mark); at != std::string::npos) {
        port = std::stoi(text.substr(at + mark.size()));
        break;
      }
    }
    // The rest of its output is not read: it says little more, far below a pipe's size.
    out_ = f;
  }
  ~Server() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_) fclose(out_);
  }
  int port = 0;

 private:
  pid_t pid_ = -1;
  FILE* out_ = nullptr;
};

TEST(BotCommand, PlayersGoThroughTheLobbyIntoRoomsAndEveryMessageArrives) {
  Server server;
  ASSERT_GT(server.port, 0);
  for (const char* mode : {"0", "1", "2"}) {
    SCOPED_TRACE(std::string("mode ") + mode);
    const kostka::testing::BotRun run =
        kostka::testing::runBot("--server 127.0.0.1:" + std::to_string(server.port) +
                                " --bots 10 --seconds 1.5 " + "--hits-hz 20 --mode " + mode);
    ASSERT_TRUE(run.summary.is_object()) << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.summary["errors"], 0) << run.output;
    EXPECT_EQ(run.summary["players"], 10) << run.output;
    // Eight and two: a random join takes the first room of the mode until it is full. One
    // worker handles every request in turn, so no two bots can each open a room for want of
    // seeing the other's.
    EXPECT_EQ(run.summary["rooms"], 2) << run.output;
    EXPECT_GT(run.summary["delivered_per_s"].get<double>(), 0) << run.output;
    EXPECT_GT(run.summary["p99_ms"].get<double>(), 0) << run.output;
    EXPECT_EQ(run.summary["joins_direct"], 10) << run.output;
    EXPECT_EQ(run.summary["joins_redirected"], 0) << run.output;
    EXPECT_GT(run.summary["deaths"].get<int>(), 0) << run.output;
  }
}

// Bots of several processes are one crowd: they fill the same rooms, and what each sends is
// counted against what the others receive, whichever process they are in.
TEST(BotCommand, BotsSpreadOverProcessesPlayAsOneCrowd) {
  Server server;
  ASSERT_GT(server.port, 0);
  const kostka::testing::BotRun run =
      kostka::testing::runBot("--server 127.0.0.1:" + std::to_string(server.port) +
                              " --bots 20 --procs 3 --seconds 1.5 --hits-hz 20 --mode 1");
  ASSERT_TRUE(run.summary.is_object()) << run.output;
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.summary["errors"], 0) << run.output;
  EXPECT_EQ(run.summary["players"], 20) << run.output;
  EXPECT_EQ(run.summary["rooms"], 3) << run.output;  // 8, 8 and 4, not a room per process
  EXPECT_EQ(run.summary["joins_direct"], 20) << run.output;
  EXPECT_GT(run.summary["deaths"].get<int>(), 0) << run.output;
  EXPECT_EQ(run.summary["nodes"]["127.0.0.1:" + std::to_string(server.port)], 20) << run.output;
}

TEST(BotCommand, AServerThatIsNotThereFailsTheRun) {
  const kostka::testing::BotRun run =
      kostka::testing::runBot("--server 127.0.0.1:notaport --bots 2 --seconds 0.1");
  EXPECT_NE(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("HOST:PORT"), std::string::npos) << run.output;
}

}  // namespace
