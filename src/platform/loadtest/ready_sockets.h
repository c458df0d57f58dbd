#pragma once
// Which of many clients have something to read: one look at all their sockets (epoll), so a
// thread with thousands of clients services only those that have datagrams waiting instead of
// asking every socket in turn. (The load processes look without waiting, between naps: see
// Players::measure.)
#include <cstddef>
#include <vector>

namespace kostka::room::load {

class ReadySockets {
 public:
  ReadySockets();
  ~ReadySockets();
  ReadySockets(const ReadySockets&) = delete;
  ReadySockets& operator=(const ReadySockets&) = delete;

  // Watches `fd` for client `client` (an index of the caller's), in place of the socket it was
  // watched for before (a client that moved to another server has a new one); -1 watches none.
  void watch(size_t client, int fd);
  // Waits at most `seconds` for any watched socket to be readable and adds the clients whose
  // sockets are (each once) to `ready`.
  void wait(double seconds, std::vector<size_t>& ready);

 private:
  int epoll_ = -1;
  std::vector<int> fds_;        // by client; -1: none
  std::vector<size_t> owners_;  // by socket: its client, or size_t(-1)
};

}  // namespace kostka::room::load
