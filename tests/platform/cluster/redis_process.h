#pragma once
// A real redis-server for tests: started on a free loopback port in a temporary folder, with
// nothing saved, and stopped (or killed, to play a crash) by the test.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/cluster/redis_link.h"

namespace kostka::cluster::testing {

inline uint16_t freePort(int type = SOCK_STREAM) {
  // Ask the kernel for a free port by binding port 0; the tiny race with another process is
  // acceptable for tests on loopback.
  int s = ::socket(AF_INET, type, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(s);
  return ntohs(a.sin_port);
}

class RedisProcess {
 public:
  RedisProcess() : port_(freePort()) {
    dir_ = std::filesystem::temp_directory_path() /
           ("kostka-redis-" + std::to_string(::getpid()) + "-" + std::to_string(port_));
    std::filesystem::create_directories(dir_);
    start();
  }
  ~RedisProcess() {
    stop();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  void start() {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive a test that crashed or hung
      const std::string port = std::to_string(port_);
      ::execlp("redis-server", "redis-server", "--port", port.c_str(), "--bind", "127.0.0.1",
               "--save", "", "--appendonly", "no", "--dir", dir_.c_str(), "--loglevel", "warning",
               "--logfile", (dir_ / "redis.log").c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Ready when it answers PING (bounded: a missing redis-server fails the test).
    for (int i = 0; i < 200; ++i) {
      RedisLink link;
      if (link.connect(address(), std::chrono::milliseconds(200)) &&
          link.command({"PING"}).text == "PONG")
        return;
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        FAIL() << "redis-server did not start (is the redis-server package installed?)";
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    FAIL() << "redis-server did not answer on port " << port_;
  }
  // SIGKILL: Redis vanishes as if its machine died.
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  RedisAddress address() const {
    RedisAddress a;
    a.port = port_;
    return a;
  }
  std::string url() const { return address().text(); }

 private:
  uint16_t port_;
  pid_t pid_ = -1;
  std::filesystem::path dir_;
};

// Polls until `cond` holds, up to `limit` (so a fault fails instead of hanging).
template <class F>
bool eventually(F cond, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return cond();
}

}  // namespace kostka::cluster::testing
