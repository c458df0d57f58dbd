/*
 * Carries a line-based JSON conversation between a coordinating process and the clients it starts
 * from its own executable. Commands go down the child's standard input; replies come back on its
 * standard output, mixed with other lines that are passed to a dump sink. ClientProcess is the
 * coordinator's end: start, then pairs of send and reply, then wait for the exit status. The free
 * functions parse a command, wrap a reply and collect a world's message counters.
 */
#include "app/sim/client_link.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "bridge/network.h"
#include "engine/world.h"

namespace kostka::sim {

// Parsing doesn't throw: broken JSON gives a value that isn't an object, and the command keeps its
// default kind. {"frames": 30} becomes Frames with count 30.
LinkCommand parseLinkCommand(const std::string& line) {
  LinkCommand c;
  Json j = Json::parse(line, nullptr, false);
  if (!j.is_object()) return c;
  if (j.contains("frames") && j["frames"].is_number_integer()) {
    c.kind = LinkCommand::Kind::Frames;
    c.count = j["frames"].get<int>();
  } else if (j.contains("step") && j["step"].is_number_integer()) {
    c.kind = LinkCommand::Kind::Step;
    c.count = j["step"].get<int>();
    if (j.contains("given")) c.given = j["given"];
    if (j.contains("same")) c.same = j["same"];
  } else if (j.contains("read") && j["read"].is_array()) {
    c.kind = LinkCommand::Kind::Read;
    for (const Json& q : j["read"])
      if (q.is_string()) c.queries.push_back(q.get<std::string>());
  }
  return c;
}

// The "reply" key is how ClientProcess::reply tells an answer from other output. The text holds no
// line break, as dump() escapes those inside strings.
std::string linkReply(const Json& reply) {
  Json j = Json::object();
  j["reply"] = reply;
  return j.dump();
}

Json linkCounters(World& world) {
  const room::RoomClient& client = Network::of(world).client();
  Json j = Json::object();
  j["sent"] = client.messagesSent();
  j["handled"] = client.messagesHandled();
  j["quiet"] = client.transportQuiet();
  return j;
}

bool ClientProcess::start(int index, const std::vector<std::string>& arguments,
                          std::string& error) {
  index_ = index;
  // Close-on-exec keeps these ends out of other programs started meanwhile; a stray copy of a
  // write end would hide the end of file from its reader. The dup2 copies in the child lose the
  // flag and survive.
  int down[2], up[2];
  if (::pipe2(down, O_CLOEXEC) != 0 || ::pipe2(up, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    return false;
  }
  std::vector<std::string> args = {"kostka"};
  args.insert(args.end(), arguments.begin(), arguments.end());
  // Points into the strings of `args`, which must not change from here on.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ < 0) {
    error = std::strerror(errno);
    return false;
  }
  // If exec fails, _exit leaves without running the parent's exit handlers or flushing its copied
  // output buffers.
  if (pid_ == 0) {
    ::dup2(down[0], STDIN_FILENO);
    ::dup2(up[1], STDOUT_FILENO);
    // The services' sockets stay ours: a client holding one would keep its port after a stop.
    ::close_range(3, ~0u, 0);
    ::execv("/proc/self/exe", argv.data());
    ::_exit(127);
  }
  ::close(down[0]);
  ::close(up[1]);
  // The parent has closed the child's ends, so reading reports end of file once the child is gone.
  toChild_ = down[1];
  fromChild_ = up[0];
  return true;
}

// After a successful wait() pid_ is -1 and nothing is signalled. Otherwise the child is terminated
// and reaped.
ClientProcess::~ClientProcess() {
  if (toChild_ >= 0) ::close(toChild_);
  if (fromChild_ >= 0) ::close(fromChild_);
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

bool ClientProcess::send(const Json& command) {
  std::string line = command.dump() + "\n";
  size_t done = 0;
  // A pipe may take only part of a long line.
  while (done < line.size()) {
    ssize_t n = ::write(toChild_, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

bool ClientProcess::reply(Json& out, const DumpSink& dump) {
  std::string line;
  while (readLine(line)) {
    Json j = Json::parse(line, nullptr, false);
    if (j.is_object() && j.contains("reply")) {
      out = j["reply"];
      return true;
    }
    dump(line);
  }
  return false;
}

// Bytes after the line break stay in buffer_ for the next call: a read of "a\nb\nc" yields "a",
// then "b", then reads on to complete "c". An unfinished last line is not returned.
bool ClientProcess::readLine(std::string& line) {
  while (true) {
    size_t nl = buffer_.find('\n');
    if (nl != std::string::npos) {
      line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return true;
    }
    char chunk[4096];
    ssize_t n = ::read(fromChild_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    buffer_.append(chunk, size_t(n));
  }
}

int ClientProcess::wait() {
  // Closing the input first gives the child an end of file, so one still reading commands can
  // finish.
  if (toChild_ >= 0) ::close(toChild_);
  toChild_ = -1;
  int status = 0;
  if (pid_ <= 0 || ::waitpid(pid_, &status, 0) < 0) return 2;
  // The id may be reused once reaped, so the destructor must not signal it.
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}

}  // namespace kostka::sim
