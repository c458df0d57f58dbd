/*
 * Drives the room server's workers. A pass takes in network events, hands messages to handle,
 * sends lobby updates, drops silent connections, flushes, and then measures what is still queued.
 * RoomServer::create builds the workers around one ServerShared; run gives those after the first a
 * thread each, while step goes through them on the caller's. Peers and rooms belong to one worker
 * and are used without a lock, whereas memory totals are atomic and the counts per address sit
 * behind a mutex. The process can also hold one embedded server, with its own thread and monitor.
 */
#include "platform/room/server.h"

#include <algorithm>
#include <ctime>
#include <mutex>
#include <thread>

#include "platform/room/monitor.h"
#include "platform/room/pass_pacer.h"
#include "platform/room/server_impl.h"

namespace kostka::room {

using net::Channel;
using net::PeerId;

// An empty string passes, so a caller that needs a name must test for that itself. Bytes are read
// as unsigned: as negative chars, those of a multi-byte UTF-8 letter would fall below 0x20 and be
// refused.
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
  // Starts at 1 s: clients read 0 as "not synchronized yet". One clock for all workers.
  return 1.0 + (clock() - shared->started);
}

// ---- memory

bool RoomServer::Impl::charge(Peer* p, size_t bytes, std::string& why) {
  // Nothing is written until both budgets have room, so a refusal leaves the counts as they were.
  // With a null p only the server's budget applies.
  if (p && p->usage + bytes > options.maxBytesPerPlayer) {
    why = fmt::format("the player's share of the server's memory ({} bytes) is full",
                      options.maxBytesPerPlayer);
    return false;
  }
  // Workers charge this total at the same time, so the test and the addition must act as one step.
  // If another thread changes it in between, the exchange fails, puts the new total in used, and
  // the limit is tested again. Filling the budget exactly is allowed.
  size_t used = shared->usage.load();
  do {
    if (used + bytes > options.maxServerBytes) {
      why =
          fmt::format("the server's memory for players ({} bytes) is full", options.maxServerBytes);
      return false;
    }
  } while (!shared->usage.compare_exchange_weak(used, used + bytes));
  if (p) p->usage += bytes;
  return true;
}

// The server's total falls even if the payer has left or is 0 (no player); only a peer still
// present has its own share lowered. That share stops at 0, as an unsigned count would wrap round.
void RoomServer::Impl::refund(PeerId chargedTo, size_t bytes) {
  shared->usage -= bytes;
  if (chargedTo == 0) return;
  if (auto it = peers.find(chargedTo); it != peers.end())
    it->second.usage -= std::min(it->second.usage, bytes);
}

size_t RoomServer::Impl::roomStateBytes(const Room& r, size_t extraProps) const {
  // Per player: its entry's framing, a name at its longest, its properties.
  constexpr size_t kPlayer = 16 + Limits::kMaxNameLength;
  // One kPlayer more than the members is counted, with extraProps on top. An empty room with a
  // 4-byte name, no properties and no lobby keys comes to 64 + 4 + 80 = 148.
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
  // Only unreliable messages skip slow peers; reliable ones still go to everybody. With 8
  // receivers of whom 2 are slow, dropped grows by 2 and 6 are sent to. The slowPeers count spares
  // the copy of the list when nobody is slow.
  if (ch == Channel::Unreliable && slowPeers > 0) {
    std::vector<PeerId> keep;
    for (PeerId id : to)
      if (auto it = peers.find(id); it == peers.end() || !it->second.slow) keep.push_back(id);
    stats.dropped += to.size() - keep.size();
    stats.sent += host->send(keep, ch, bytes.data(), bytes.size());
    return;
  }
  stats.sent += host->send(to, ch, bytes.data(), bytes.size());
}

// The result is the worker's scratch list, which the next call overwrites: use it up before
// calling again.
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
  // The count covers the whole connection. With the default limit of 50, messages 1 to 5 are
  // logged in full, the 6th announces the silence, and the 50th disconnects the peer.
  if (p.invalid <= 5)
    log::warning("room server: dropped a message from {} ('{}'): {}", p.address, p.name, why);
  else if (p.invalid == 6)
    log::warning("room server: {} keeps sending bad messages; no longer logging each", p.address);
  if (p.invalid >= options.maxInvalidMessages && !p.closing) {
    log::warning("room server: disconnecting {} after {} bad messages", p.address, p.invalid);
    closePeer(p, CloseCode::Kicked);
  }
}

// Answers the client and leaves p.invalid alone, so a refused request brings nobody closer to
// being kicked.
void RoomServer::Impl::fail(Peer& p, const char* op, const std::string& why) {
  log::info("room server: refused {} from {} ('{}'): {}", op, p.address, p.name, why);
  send(p, msg::Failed{op, why});
}

// The room is left before closing is set, because send ignores a closing peer. The entry itself is
// erased later, when the Disconnected event reaches removePeer, so the loops over peers can call
// this while iterating.
void RoomServer::Impl::closePeer(Peer& p, CloseCode code, bool dropQueued) {
  if (p.closing) return;
  leaveRoom(p);
  p.inLobby = false;
  p.closing = true;
  host->disconnect(p.id, uint32_t(code), dropQueued);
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
        if (!countAddress(p)) {  // not logged: an attacker would fill the log
          ++stats.dropped;
          // Keeps send and dropSilent off this peer until its Disconnected event removes the
          // entry.
          p.closing = true;
          host->disconnect(e.peer, uint32_t(CloseCode::Refused));
        }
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
  // The order matters: what pushLobby and dropSilent send goes out with this pass's flush, and the
  // queues are measured after it, when only the remainder counts.
  pushLobby();
  dropSilent();
  host->flush();
  checkQueues();
  stats.peers = peers.size();
  stats.rooms = rooms.size();
}

namespace {

// CPU time of the calling thread, in seconds: a pass's work without its waits.
double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

}  // namespace

void RoomServer::Impl::loop(const std::atomic<bool>& stop, const std::function<void()>& eachPass) {
  using Clock = std::chrono::steady_clock;
  // With a stretch of 2 and an interval of 1 ms, a steady 0.5 ms of CPU per pass gives 0.5 / (1/3)
  // = 1.5 ms between passes. An interval of 0 stays 0 whatever the stretch, so the loop then never
  // sleeps here.
  PassPacer pacer(std::max(0.0, options.passInterval), options.passStretch);
  while (!stop.load(std::memory_order_relaxed)) {
    const auto start = Clock::now();
    const double cpu = threadSeconds();
    // A worker without players only waits for newcomers (an arrival wakes it at once): waking
    // it every few milliseconds for nothing would cost a lightly loaded server more than its
    // relaying (15 idle workers beside one busy one: a third of the CPU).
    step(peers.empty() ? 50 : 5);
    pacer.worked(threadSeconds() - cpu);
    const double interval = pacer.interval();
    stats.passSeconds = interval;
    if (eachPass) eachPass();
    // Let a little more arrive before the next pass.
    const auto next = start + std::chrono::duration_cast<Clock::duration>(
                                  std::chrono::duration<double>(interval));
    // Measured from the start of the pass, so its work and waiting count: at 1 ms, a pass of 0.4
    // ms sleeps 0.6 ms and one of 3 ms goes straight on.
    if (Clock::now() < next) std::this_thread::sleep_until(next);
  }
}

bool RoomServer::Impl::countAddress(Peer& p) {
  if (options.peersPerAddress == 0) return true;
  // Cuts the port off at the last colon, so connections from one machine share a count.
  const std::string ip = p.address.substr(0, p.address.rfind(':'));
  std::lock_guard lock(shared->addressMutex);
  size_t& n = shared->perAddress[ip];
  // At a limit of 32 the 33rd connection is refused before it is added; its counted flag stays
  // false, so uncountAddress will not subtract it.
  if (n >= options.peersPerAddress) return false;
  ++n;
  p.counted = true;
  return true;
}

void RoomServer::Impl::uncountAddress(Peer& p) {
  if (!p.counted) return;
  p.counted = false;
  const std::string ip = p.address.substr(0, p.address.rfind(':'));
  std::lock_guard lock(shared->addressMutex);
  auto it = shared->perAddress.find(ip);
  // Erased at zero, or the map would keep an entry for every address that ever connected.
  if (it != shared->perAddress.end() && --it->second == 0) shared->perAddress.erase(it);
}

void RoomServer::Impl::removePeer(PeerId id) {
  auto it = peers.find(id);
  if (it == peers.end()) return;
  // All of this needs the entry, so the erase comes last: refund finds the peer by id, and
  // chargeQueue with 0 returns its queued bytes and takes it out of slowPeers.
  uncountAddress(it->second);
  chargeQueue(it->second, 0);
  leaveRoom(it->second);
  refund(id, it->second.propsBytes);
  peers.erase(it);
}

void RoomServer::Impl::chargeQueue(Peer& p, size_t queued) {
  // Books only the difference from the last measurement: going from 100 to 250 bytes adds 150.
  // Unlike charge it tests no limit, since the bytes are queued already; checkQueues acts on any
  // excess.
  if (queued == p.queued) return;
  if (queued > p.queued) {
    shared->usage += queued - p.queued;
    shared->queued += queued - p.queued;
    p.usage += queued - p.queued;
  } else {
    shared->usage -= p.queued - queued;
    shared->queued -= p.queued - queued;
    p.usage -= std::min(p.usage, p.queued - queued);
  }
  p.queued = queued;
  // With the default of 4 MiB a peer is slow above 1 MiB. slowPeers must change together with the
  // flag, because sendMany relies on it.
  const bool slow = queued > options.maxQueuedBytesPerPeer / 4;
  if (slow != p.slow) {
    p.slow = slow;
    slow ? ++slowPeers : --slowPeers;
  }
}

// A peer that reads too slowly makes the server keep all it is sent: counted against the
// budgets like what players store, and bounded (on a real clock: a clock of the tests' that
// stands still must not stop it).
void RoomServer::Impl::checkQueues() {
  const auto t = std::chrono::steady_clock::now();
  if (t < nextQueueCheck) return;
  nextQueueCheck = t + std::chrono::milliseconds(20);
  for (auto& [id, p] : peers) {
    if (p.fed) continue;
    chargeQueue(p, host->queuedBytes(id));
    // Only slow peers can be cut, so a full server budget does not cost a peer with a short queue
    // its connection.
    if (p.closing || !p.slow) continue;
    if (p.queued > options.maxQueuedBytesPerPeer || shared->usage > options.maxServerBytes) {
      log::warning("room server: {} ('{}') reads too slowly ({} bytes queued); disconnecting",
                   p.address, p.name, p.queued);
      closePeer(p, CloseCode::Slow, true);
      // Measured again at once, so that whatever the disconnect released has left shared->usage
      // before the next peer is judged by it.
      chargeQueue(p, host->queuedBytes(id));
    }
  }
}

// Connections that hold a place without playing: no handshake in time, or neither in the
// lobby nor in a room for too long.
void RoomServer::Impl::dropSilent() {
  const double t = now();
  // Checks once a second with the default time-outs, min(1, 5, 30), and more often for short ones:
  // a helloTimeout of 0.2 s is checked every 0.1 s.
  if (t - lastSilentCheck < std::min({1.0, options.helloTimeout / 2, options.idleTimeout / 2}))
    return;
  lastSilentCheck = t;
  for (auto& [id, p] : peers) {
    // A connectedAt of 0 means no connection time was set, as for peers made by feed; now() starts
    // at 1, so a real one is not 0.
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
RoomServer::RoomServer(std::unique_ptr<ServerShared> shared,
                       std::vector<std::unique_ptr<Impl>> workers)
    : shared_(std::move(shared)), workers_(std::move(workers)), impl_(workers_.front().get()) {}
// Defined here because the unique_ptr members need the complete ServerShared and Impl to delete
// them.
RoomServer::~RoomServer() = default;

std::unique_ptr<RoomServer> RoomServer::create(const ServerOptions& options, std::string* error) {
  auto shared = std::make_unique<ServerShared>();
  shared->options = options;
  shared->options.bindAddress = options.bindAddress.empty() ? "127.0.0.1" : options.bindAddress;
  shared->options.threads = std::clamp<size_t>(options.threads, 1, 256);
  shared->directory =
      options.directory ? options.directory : std::make_shared<LocalRoomDirectory>();
  const size_t threads = shared->options.threads;
  shared->sentTo.resize(threads);
  std::vector<std::unique_ptr<Impl>> workers;
  for (size_t i = 0; i < threads; ++i) {
    auto w = std::make_unique<Impl>();
    // A plain pointer: RoomServer declares shared_ before workers_, so the workers are destroyed
    // first and never outlive what they point to.
    w->shared = shared.get();
    w->index = i;
    w->options = shared->options;
    w->directory = shared->directory;
    w->stats.passSeconds = std::max(0.0, options.passInterval);
    // The first worker's reading becomes the origin of now() for all of them.
    if (i == 0) shared->started = w->clock();
    // With 16,000 places and 8 workers, the first host gets the cap of 4095 and the others 16,000
    // * 5 / 4 / 8 + 64 = 2564 each.
    net::HostConfig cfg;
    cfg.bindAddress = shared->options.bindAddress;
    cfg.port = i == 0 ? options.port : 0;  // clients come to the first; redirects name the rest
    // Every client comes through the first worker, so it has all the places it can; the others
    // have their share. (The transport walks only the places in use, see net::Host.)
    cfg.maxPeers = std::clamp<size_t>(
        i == 0 ? options.maxPeers : options.maxPeers * 5 / 4 / threads + 64, 1, 4095);
    cfg.peersPerAddress = options.peersPerAddress;
    cfg.timeoutMs = options.peerTimeoutMs;
    // Room for a message a little over the limit, so it is refused with a reason; far larger
    // ones the transport drops by itself.
    cfg.maxPacketSize = 2 * Limits::kMaxMessageBytes;
    cfg.maxWaitingData = 4 * Limits::kMaxMessageBytes;
    cfg.receiveBuffer = options.receiveBuffer;
    cfg.sendBuffer = options.receiveBuffer;
    w->host = net::Host::create(cfg, error);
    // One worker that cannot bind fails the whole server; those already built are released on
    // return.
    if (!w->host) return nullptr;
    w->address = fmt::format("{}:{}", cfg.bindAddress, w->host->port());
    shared->workers.push_back(w.get());
    workers.push_back(std::move(w));
  }
  return std::unique_ptr<RoomServer>(new RoomServer(std::move(shared), std::move(workers)));
}

uint16_t RoomServer::port() const {
  return impl_->host->port();
}
std::vector<uint16_t> RoomServer::workerPorts() const {
  std::vector<uint16_t> ports;
  for (const auto& w : workers_) ports.push_back(w->host->port());
  return ports;
}
const std::string& RoomServer::bindAddress() const {
  return shared_->options.bindAddress;
}
void RoomServer::step(uint32_t waitMs) {
  // Only the first worker waits. If each did, the waits would add up and the call could exceed
  // waitMs.
  for (auto& w : workers_) w->step(w.get() == impl_ ? waitMs : 0);
}
void RoomServer::run(const std::atomic<bool>& stop, const std::function<void()>& eachPass) {
  std::vector<std::thread> threads;
  for (size_t i = 1; i < workers_.size(); ++i)
    threads.emplace_back([this, i, &stop] { workers_[i]->loop(stop, {}); });
  // eachPass runs on the caller's thread only, for the first worker. The others hold stop by
  // reference, which the joins below keep valid until they end.
  impl_->loop(stop, eachPass);
  for (std::thread& t : threads) t.join();
}
double RoomServer::time() const {
  return impl_->now();
}
std::vector<RoomServer::KeptCall> RoomServer::bufferedCalls(const std::string& roomName) const {
  std::vector<KeptCall> kept;
  for (const auto& w : workers_)
    for (const auto& [key, r] : w->rooms) {
      if (r.name != roomName) continue;
      for (const BufferedCall& c : r.buffer) {
        // The buffer keeps calls in encoded form, so they are decoded back here; one that does not
        // decode is left out.
        net::Value v;
        msg::CallEvent e;
        if (net::decode(c.bytes, v) && wire::decode(v, e))
          kept.push_back({e.view, std::move(e.method), e.sender});
      }
    }
  return kept;
}

bool RoomServer::transportQuiet() const {
  for (const auto& w : workers_)
    if (w->host && !w->host->quiet()) return false;
  return true;
}

ServerStats RoomServer::stats() const {
  ServerStats s;
  for (const auto& w : workers_) {
    s.received += w->stats.received;
    s.sent += w->stats.sent;
    s.dropped += w->stats.dropped;
    s.peers += w->stats.peers;
    s.rooms += w->stats.rooms;
    s.players += w->stats.players;
    // The slowest worker counts, not the sum: 1 ms and 2 ms give 2 ms.
    s.passSeconds = std::max(s.passSeconds, w->stats.passSeconds.load());
  }
  s.memoryBytes = shared_->usage;
  s.queuedBytes = shared_->queued;
  s.memoryLimit = shared_->options.maxServerBytes;
  return s;
}

void RoomServer::feed(uint32_t peer, bool unreliable, const uint8_t* data, size_t size) {
  // The high bit sets fed peers apart, 5 becoming 0x80000005. It also keeps the id from being 0,
  // which marks a new entry below.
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
  // Updated here because feeding does not go through step, which otherwise sets these.
  impl_->stats.peers = impl_->peers.size();
  impl_->stats.rooms = impl_->rooms.size();
}

void RoomServer::dropFed(uint32_t peer) {
  impl_->removePeer(0x80000000u | peer);
  impl_->stats.peers = impl_->peers.size();
  impl_->stats.rooms = impl_->rooms.size();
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
  // Reached by a number outside the enumeration, which a cast from an integer can produce.
  return "?";
}

// ---- the embedded server

namespace {

struct Embedded {
  std::mutex mutex;
  std::thread thread;
  std::atomic<bool> stop{false};
  uint16_t port = 0, httpPort = 0;
  std::shared_ptr<ServerMonitor> monitor;

  ~Embedded() { halt(); }
  void halt() {
    // A joinable thread is the sign that a server is running. The monitor is let go after the
    // join, when the loop can no longer call refresh.
    if (!thread.joinable()) return;
    stop = true;
    thread.join();
    monitor.reset();
    port = httpPort = 0;
  }
};

Embedded& embedded() {
  // Lives until the process exits, so the server thread can hold a reference to it; its destructor
  // joins that thread.
  static Embedded e;
  return e;
}

}  // namespace

EmbeddedServer startEmbeddedServer(const ServerOptions& options) {
  Embedded& e = embedded();
  std::lock_guard lock(e.mutex);
  // While a server runs, the options of a further call are ignored.
  if (e.thread.joinable()) return {e.port, e.httpPort, {}};
  ServerOptions o = options;
  o.bindAddress = "127.0.0.1";  // never reachable from outside this machine
  std::string error;
  std::shared_ptr<RoomServer> server = RoomServer::create(o, &error);
  // A failure here or in the monitor's start leaves e untouched, so a later call can try again.
  if (!server) return {0, 0, error};
  // The game's connectivity probe asks the room server's health address, this one's too.
  auto monitor = std::make_shared<ServerMonitor>();
  if (!monitor->start("127.0.0.1", 0, &error)) return {0, 0, error};
  // One refresh before the thread starts, so /health and /metrics have a pass and figures to show
  // by the time the caller learns the port.
  monitor->refresh(*server);
  e.port = server->port();
  e.httpPort = monitor->port();
  e.monitor = monitor;
  // Still true after an earlier halt, which would end the new loop at once.
  e.stop = false;
  // The thread holds its own references to the server and monitor, so both last as long as its
  // loop.
  e.thread = std::thread(
      [server, monitor, &e] { server->run(e.stop, [&] { monitor->refresh(*server); }); });
  log::info("room service: embedded server on 127.0.0.1:{} (health on port {})", e.port,
            e.httpPort);
  return {e.port, e.httpPort, {}};
}

void stopEmbeddedServer() {
  Embedded& e = embedded();
  std::lock_guard lock(e.mutex);
  e.halt();
}

}  // namespace kostka::room
