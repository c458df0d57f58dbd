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

size_t encodedSize(const net::Value& v) {
  return net::encode(v).size();
}

double RoomServer::Impl::clock() const {
  if (options.clock) return options.clock();
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double RoomServer::Impl::now() const {
  // Starts at 1 s: clients read 0 as "not synchronized yet".
  return 1.0 + (clock() - started);
}

// ---- memory

bool RoomServer::Impl::charge(Peer* p, size_t bytes, std::string& why) {
  if (usage + bytes > options.maxServerBytes) {
    why = fmt::format("the server's memory for players ({} bytes) is full", options.maxServerBytes);
    return false;
  }
  if (p && p->usage + bytes > options.maxBytesPerPlayer) {
    why = fmt::format("the player's share of the server's memory ({} bytes) is full",
                      options.maxBytesPerPlayer);
    return false;
  }
  usage += bytes;
  if (p) p->usage += bytes;
  return true;
}

void RoomServer::Impl::refund(PeerId chargedTo, size_t bytes) {
  usage -= std::min(usage, bytes);
  if (chargedTo == 0) return;
  if (auto it = peers.find(chargedTo); it != peers.end())
    it->second.usage -= std::min(it->second.usage, bytes);
}

size_t RoomServer::Impl::roomStateBytes(const Room& r, size_t extraProps) const {
  // Per player: its entry's framing, a name at its longest, its properties.
  constexpr size_t kPlayer = 16 + Limits::kMaxNameLength;
  size_t n = 64 + r.name.size() + r.propsBytes + kPlayer + extraProps;
  for (const std::string& k : r.lobbyKeys) n += 3 + k.size();
  for (PeerId m : r.members)
    if (auto it = peers.find(m); it != peers.end()) n += kPlayer + it->second.propsBytes;
  return n;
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
        removePeer(e.peer);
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

void RoomServer::Impl::removePeer(PeerId id) {
  auto it = peers.find(id);
  if (it == peers.end()) return;
  leaveRoom(it->second);
  refund(id, it->second.propsBytes);
  peers.erase(it);
}

// Connections that hold a place without playing: no handshake in time, or neither in the
// lobby nor in a room for too long.
void RoomServer::Impl::dropSilent() {
  const double t = now();
  if (t - lastSilentCheck < std::min({1.0, options.helloTimeout / 2, options.idleTimeout / 2}))
    return;
  lastSilentCheck = t;
  for (auto& [id, p] : peers) {
    if (p.closing || p.connectedAt == 0) continue;
    if (!p.welcomed && t - p.connectedAt >= options.helloTimeout) {
      log::info("room server: {} sent no handshake; disconnecting", p.address);
      closePeer(p, CloseCode::Refused);
    } else if (p.idleSince > 0 && t - p.idleSince >= options.idleTimeout) {
      log::info("room server: {} ('{}') joined neither the lobby nor a room; disconnecting",
                p.address, p.name);
      closePeer(p, CloseCode::Idle);
    }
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
  impl->started = impl->clock();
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
  for (const auto& [name, r] : impl_->rooms) s.players += r.members.size();
  s.memoryBytes = impl_->usage;
  s.memoryLimit = impl_->options.maxServerBytes;
  return s;
}

void RoomServer::feed(uint32_t peer, bool unreliable, const uint8_t* data, size_t size) {
  const PeerId id = 0x80000000u | peer;
  ServerPeer& p = impl_->peers[id];
  if (p.id == 0) {
    p.id = id;
    p.address = fmt::format("fed-{}", peer);
    p.fed = true;
    p.bucket = net::TokenBucket(1e12, 1e12);
  }
  net::NetEvent e;
  e.peer = id;
  e.channel = unreliable ? Channel::Unreliable : Channel::Reliable;
  e.payload.assign(data, data + size);
  impl_->handle(p, e);
}

void RoomServer::dropFed(uint32_t peer) {
  impl_->removePeer(0x80000000u | peer);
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
