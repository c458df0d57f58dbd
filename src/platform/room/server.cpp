#include "platform/room/server.h"

#include <algorithm>
#include <mutex>
#include <thread>

#include "platform/room/server_impl.h"

namespace kostka::room {

using net::Channel;
using net::PeerId;

bool validName(const std::string& s, size_t maxLength) {
  if (s.size() > maxLength) return false;
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

double RoomServer::Impl::now() const {
  // Starts at 1 s: clients read 0 as "not synchronized yet".
  return 1.0 + std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// ---- sending

void RoomServer::Impl::send(Peer& p, const std::vector<uint8_t>& bytes, Channel ch) {
  if (p.closing) return;
  if (host->send(p.id, ch, bytes)) ++stats.sent;
}

void RoomServer::Impl::sendMany(const std::vector<PeerId>& to, const std::vector<uint8_t>& bytes,
                                Channel ch) {
  stats.sent += host->send(to, ch, bytes.data(), bytes.size());
}

const std::vector<PeerId>& RoomServer::Impl::membersOf(const Room& r, PeerId except) {
  scratch.clear();
  for (PeerId m : r.members)
    if (m != except) scratch.push_back(m);
  return scratch;
}

ServerPeer* RoomServer::Impl::memberByNumber(Room& r, int32_t number) {
  for (PeerId m : r.members) {
    auto it = peers.find(m);
    if (it != peers.end() && it->second.number == number) return &it->second;
  }
  return nullptr;
}

ServerRoom* RoomServer::Impl::roomOf(Peer& p) {
  if (p.room.empty()) return nullptr;
  auto it = rooms.find(p.room);
  return it == rooms.end() ? nullptr : &it->second;
}

// ---- dropping

void RoomServer::Impl::reject(Peer& p, const std::string& why) {
  ++stats.dropped;
  ++p.invalid;
  if (p.invalid <= 5)
    log::warning("room server: dropped a message from {} ('{}'): {}", p.address, p.name, why);
  else if (p.invalid == 6)
    log::warning("room server: {} keeps sending bad messages; no longer logging each", p.address);
  if (p.invalid >= options.maxInvalidMessages && !p.closing) {
    log::warning("room server: disconnecting {} after {} bad messages", p.address, p.invalid);
    closePeer(p, CloseCode::Kicked);
  }
}

void RoomServer::Impl::fail(Peer& p, const char* op, const std::string& why) {
  log::info("room server: refused {} from {} ('{}'): {}", op, p.address, p.name, why);
  send(p, msg::Failed{op, why});
}

void RoomServer::Impl::closePeer(Peer& p, CloseCode code) {
  if (p.closing) return;
  leaveRoom(p);
  p.inLobby = false;
  p.closing = true;
  host->disconnect(p.id, uint32_t(code));
}

// ---- the loop

void RoomServer::Impl::step(uint32_t waitMs) {
  events.clear();
  host->service(events, waitMs);
  for (net::NetEvent& e : events) {
    switch (e.type) {
      case net::NetEvent::Type::Connected: {
        Peer& p = peers[e.peer];
        p.id = e.peer;
        p.address = host->address(e.peer);
        p.bucket = net::TokenBucket(options.messageRate, options.messageBurst);
        p.connectedAt = now();
        break;
      }
      case net::NetEvent::Type::Disconnected: {
        auto it = peers.find(e.peer);
        if (it == peers.end()) break;
        if (e.timedOut)
          log::info("room server: {} ('{}') timed out", it->second.address, it->second.name);
        leaveRoom(it->second);
        peers.erase(it);
        break;
      }
      case net::NetEvent::Type::Received: {
        auto it = peers.find(e.peer);
        if (it != peers.end()) handle(it->second, e);
        break;
      }
    }
  }
  pushLobby();
  dropSilent();
  host->flush();
}

void RoomServer::Impl::dropSilent() {
  const double t = now();
  if (t - lastSilentCheck < 1) return;
  lastSilentCheck = t;
  for (auto& [id, p] : peers) {
    if (p.welcomed || p.closing || p.connectedAt == 0 || t - p.connectedAt < options.helloTimeout)
      continue;
    log::info("room server: {} sent no handshake; disconnecting", p.address);
    closePeer(p, CloseCode::Refused);
  }
}
RoomServer::RoomServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
RoomServer::~RoomServer() = default;

std::unique_ptr<RoomServer> RoomServer::create(const ServerOptions& options, std::string* error) {
  auto impl = std::make_unique<Impl>();
  impl->options = options;
  impl->directory = options.directory ? options.directory : std::make_shared<LocalRoomDirectory>();
  net::HostConfig cfg;
  cfg.bindAddress = options.bindAddress.empty() ? "127.0.0.1" : options.bindAddress;
  cfg.port = options.port;
  cfg.maxPeers = std::clamp<size_t>(options.maxPeers, 1, 4095);
  cfg.peersPerAddress = options.peersPerAddress;
  cfg.timeoutMs = options.peerTimeoutMs;
  // Room for a message a little over the limit, so it is refused with a reason; far larger
  // ones the transport drops by itself.
  cfg.maxPacketSize = 2 * Limits::kMaxMessageBytes;
  cfg.maxWaitingData = 4 * Limits::kMaxMessageBytes;
  cfg.receiveBuffer = options.receiveBuffer;
  cfg.sendBuffer = options.receiveBuffer;
  impl->options.bindAddress = cfg.bindAddress;
  impl->host = net::Host::create(cfg, error);
  if (!impl->host) return nullptr;
  return std::unique_ptr<RoomServer>(new RoomServer(std::move(impl)));
}

uint16_t RoomServer::port() const {
  return impl_->host->port();
}
const std::string& RoomServer::bindAddress() const {
  return impl_->options.bindAddress;
}
void RoomServer::step(uint32_t waitMs) {
  impl_->step(waitMs);
}
void RoomServer::run(const std::atomic<bool>& stop, const std::function<void()>& eachPass) {
  using Clock = std::chrono::steady_clock;
  const auto interval = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(std::max(0.0, impl_->options.passInterval)));
  while (!stop.load(std::memory_order_relaxed)) {
    const auto start = Clock::now();
    impl_->step(5);
    if (eachPass) eachPass();
    // Let a little more arrive before the next pass.
    const auto next = start + interval;
    if (Clock::now() < next) std::this_thread::sleep_until(next);
  }
}
double RoomServer::time() const {
  return impl_->now();
}
ServerStats RoomServer::stats() const {
  ServerStats s = impl_->stats;
  s.peers = impl_->peers.size();
  s.rooms = impl_->rooms.size();
  return s;
}

void RoomServer::feed(uint32_t peer, bool unreliable, const uint8_t* data, size_t size) {
  const PeerId id = 0x80000000u | peer;
  ServerPeer& p = impl_->peers[id];
  if (p.id == 0) {
    p.id = id;
    p.address = fmt::format("fed-{}", peer);
    p.bucket = net::TokenBucket(1e12, 1e12);
  }
  net::NetEvent e;
  e.peer = id;
  e.channel = unreliable ? Channel::Unreliable : Channel::Reliable;
  e.payload.assign(data, data + size);
  impl_->handle(p, e);
}

void RoomServer::dropFed(uint32_t peer) {
  auto it = impl_->peers.find(0x80000000u | peer);
  if (it == impl_->peers.end()) return;
  impl_->leaveRoom(it->second);
  impl_->peers.erase(it);
}

const char* joinErrorName(JoinError e) {
  switch (e) {
    case JoinError::None:
      return "none";
    case JoinError::Full:
      return "full";
    case JoinError::Closed:
      return "closed";
    case JoinError::Missing:
      return "missing";
    case JoinError::NameTaken:
      return "name taken";
    case JoinError::NoMatch:
      return "no match";
    case JoinError::Busy:
      return "busy";
    case JoinError::Invalid:
      return "invalid";
    case JoinError::Unavailable:
      return "unavailable";
  }
  return "?";
}

// ---- the embedded server

namespace {

struct Embedded {
  std::mutex mutex;
  std::thread thread;
  std::atomic<bool> stop{false};
  uint16_t port = 0;

  ~Embedded() { halt(); }
  void halt() {
    if (!thread.joinable()) return;
    stop = true;
    thread.join();
    port = 0;
  }
};

Embedded& embedded() {
  static Embedded e;
  return e;
}

}  // namespace

EmbeddedServer startEmbeddedServer(const ServerOptions& options) {
  Embedded& e = embedded();
  std::lock_guard lock(e.mutex);
  if (e.thread.joinable()) return {e.port, {}};
  ServerOptions o = options;
  o.bindAddress = "127.0.0.1";  // never reachable from outside this machine
  std::string error;
  std::shared_ptr<RoomServer> server = RoomServer::create(o, &error);
  if (!server) return {0, error};
  e.port = server->port();
  e.stop = false;
  e.thread = std::thread([server, &e] { server->run(e.stop); });
  log::info("room service: embedded server on 127.0.0.1:{}", e.port);
  return {e.port, {}};
}

void stopEmbeddedServer() {
  Embedded& e = embedded();
  std::lock_guard lock(e.mutex);
  e.halt();
}

}  // namespace kostka::room
