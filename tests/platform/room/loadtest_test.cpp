// The load generator's own server process: when it cannot be started or ends before it comes
// up, the run fails with an error and leaves no child behind (not even unreaped).
#include "platform/loadtest/loadtest.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>

namespace kostka::room {
namespace {

TEST(LoadTest, AServerProgramThatDoesNotComeUpFailsTheRunAndIsReaped) {
  const struct {
    const char* program;
  } cases[] = {{"/nonexistent/kostka"}, {"/bin/false"}, {"/bin/true"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    LoadTestOptions o;
    o.rooms = 1;
    o.players = 2;
    o.seconds = 0.1;
    o.quiet = true;
    o.serverProgram = c.program;
    const LoadTestResult r = runLoadTest(o);
    EXPECT_NE(r.errors(), 0u);
    EXPECT_EQ(r.serverCpu, -1);
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
  }
}

}  // namespace
}  // namespace kostka::room
