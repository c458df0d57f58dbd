// The load generator's own server process: when it cannot be started or ends before it comes
// up, the run fails with an error and leaves no child behind (not even unreaped). Its players
// spread over load processes count every message.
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

// Players spread over child load processes: every message is counted once (what the warm-up
// sent by neither the senders nor the receivers), the latency samples
// and CPU times of all of them come back (a percentile of nothing would be 0), and every child
// is reaped.
TEST(LoadTest, PlayersInSeveralLoadProcessesReportEveryMessage) {
  const struct {
    int rooms, procs;
  } cases[] = {{3, 2}, {2, 5}};  // more processes than rooms: one room each
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rooms << " rooms, " << c.procs << " processes");
    LoadTestOptions o;
    o.rooms = c.rooms;
    o.players = 3;
    o.hz = 20;
    o.seconds = 0.5;
    o.quiet = true;
    o.procs = c.procs;
    o.threads = 1;
    const LoadTestResult r = runLoadTest(o);
    EXPECT_EQ(r.errors(), 0u);
    EXPECT_EQ(r.players, c.rooms * 3);
    EXPECT_GT(r.sent, uint64_t(c.rooms * 3 * 5));
    EXPECT_EQ(r.expected, r.sent * 2);
    EXPECT_EQ(r.delivered, r.expected);
    EXPECT_GT(r.p50Ms, 0);
    EXPECT_GE(r.p99Ms, r.p50Ms);
    // Their CPU time comes back too: more than nothing, less than all of their threads.
    EXPECT_GT(r.loadCpu, 0);
    EXPECT_LT(r.loadCpu, c.procs);
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
  }
}

}  // namespace
}  // namespace kostka::room
