#include "platform/loadtest/ready_sockets.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace kostka::room::load {

ReadySockets::ReadySockets() : epoll_(epoll_create1(EPOLL_CLOEXEC)) {}

ReadySockets::~ReadySockets() {
  if (epoll_ >= 0) close(epoll_);
}

void ReadySockets::watch(size_t client, int fd) {
  constexpr size_t kNone = size_t(-1);
  if (client >= fds_.size()) fds_.resize(client + 1, -1);
  int& was = fds_[client];
  if (was == fd && (fd < 0 || owners_[size_t(fd)] == client)) return;
  // A socket that was closed has left the set by itself, and its number may be another
  // client's socket now: only one still ours leaves it here.
  if (was >= 0 && owners_[size_t(was)] == client) {
    epoll_ctl(epoll_, EPOLL_CTL_DEL, was, nullptr);
    owners_[size_t(was)] = kNone;
  }
  was = -1;
  if (fd < 0) return;
  if (size_t(fd) >= owners_.size()) owners_.resize(size_t(fd) + 1, kNone);
  epoll_event e{};
  e.events = EPOLLIN;
  e.data.u64 = client;
  if (epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &e) == 0 ||
      (errno == EEXIST && epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &e) == 0)) {
    if (owners_[size_t(fd)] != kNone && owners_[size_t(fd)] != client)
      fds_[owners_[size_t(fd)]] = -1;  // that client's socket closed and the number came back
    owners_[size_t(fd)] = client;
    was = fd;
  }
}

void ReadySockets::wait(double seconds, std::vector<size_t>& ready) {
  epoll_event events[256];
  const double s = std::max(0.0, seconds);
  timespec t{};
  t.tv_sec = time_t(s);
  t.tv_nsec = long((s - double(t.tv_sec)) * 1e9);
  const int n = epoll_ < 0 ? 0 : epoll_pwait2(epoll_, events, 256, &t, nullptr);
  for (int i = 0; i < n; ++i) ready.push_back(size_t(events[i].data.u64));
}

}  // namespace kostka::room::load
