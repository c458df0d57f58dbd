#pragma once
// The room server: version check, lobby, rooms with properties and players, the master client,
// a synchronized clock, replicated objects with owners, remote calls (with the buffer replayed
// to late joiners) and the relay of replication streams. It checks every message and drops,
// with a log line, whatever is malformed, oversized, sent too fast, or not the sender's to send.
//
// Rooms are spread over workers (`threads`): each has a transport host of its own, a room
// lives on one of them, and nothing is locked per message. Clients connect to the first
// worker's port; a request for a room elsewhere is answered with Redirect, and the client
// library reconnects to that worker by itself. run() gives each worker a thread; step() steps
// them all in turn on the caller's (tests).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/room/directory.h"
#include "platform/room/templates.h"

namespace kostka::net {
class WebGate;
}

namespace kostka::room {

struct ServerShared;

struct ServerOptions {
  std::string bindAddress = "127.0.0.1";
  uint16_t port = 0;  // 0: any free port (see RoomServer::port())
  // The game version clients must send; empty accepts any.
  std::string appVersion;
  // Connections in all, spread over the workers' hosts (the transport takes at most 4095 a
  // host; each host is sized to its share, so its passes do not walk unused places).
  size_t maxPeers = 16000;
  // Workers, each with a thread in run(); 1: everything on the calling thread.
  size_t threads = 1;
  // New rooms fill the first worker up to this many, then the next: a worker that wakes for a
  // handful of players spends more on waking than on relaying (at 25 rooms of 8 players, 15
  // workers took twice the CPU per message of one). Once every worker has this many, a room
  // goes to the one with fewest. 0: in turns over all workers.
  size_t roomsPerWorker = 32;
  // Connections one IP address may hold, those still connecting included, so that one
  // machine cannot take every place. 0: no limit beyond maxPeers (loopback load tests).
  size_t peersPerAddress = 32;
  uint32_t peerTimeoutMs = 0;  // 0: the transport's default
  // Messages a peer may send per second, and the burst it may save up.
  double messageRate = 300;
  double messageBurst = 600;
  // Malformed or forbidden messages after which a peer is disconnected.
  int maxInvalidMessages = 50;
  // Seconds a new connection has to finish the handshake before it is dropped (so silent
  // connections cannot hold the places).
  double helloTimeout = 10;
  // Seconds a connection may stay outside both the lobby and a room before it is dropped.
  double idleTimeout = 60;
  // Bytes of what players make the server keep (objects, buffered calls, properties), for one
  // player and for the whole server; a request past either is refused with a reason.
  size_t maxBytesPerPlayer = 16u << 20;
  size_t maxServerBytes = size_t(1) << 30;
  // Bytes queued for one peer (not sent yet, or not acknowledged), which count in both budgets
  // above: past a quarter of it, streams to the peer are dropped; past all of it (or when the
  // server's budget is full), the peer is disconnected.
  size_t maxQueuedBytesPerPeer = 4u << 20;
  // The templates players may create objects of, with their bounds; empty: any valid name.
  WireTemplates templates;
  double lobbyPushInterval = 0.1;  // seconds between room list pushes, at most
  // Least time between two passes of run(), in seconds. 0: a pass whenever something arrives,
  // the lowest latency (a busy server then keeps its core busy; its batches grow with load).
  // A millisecond halves the CPU time of a busy server, since a peer then gets one datagram
  // with all that is due instead of one per message, at the cost of that much latency
  // (measured: 25 rooms of 8 at 20 Hz, 0.50 of a core at 0, 0.22 at 1 ms; p99 0.5 ms and
  // 1.4 ms).
  double passInterval = 0.001;
  // The most a busy worker stretches its passes, as a multiple of passInterval (1: never). A
  // worker busy more than a third of the time makes its passes longer, so that a peer gets
  // more of what is due in one datagram (see PassPacer); a lightly loaded one keeps
  // passInterval. Off by default: at 16,000 players on 8 workers a stretch of 2 takes a fifth
  // less CPU, but on a quiet machine it adds 0.6 ms at the p50 and puts the p99 over 5 ms in
  // some runs (docs/performance.md); for a server short of cores.
  double passStretch = 1;
  int receiveBuffer = 4 * 1024 * 1024;  // bytes (the system may cap it)
  // Shared room directory; null: a directory of this server alone.
  std::shared_ptr<RoomDirectory> directory;
  // Seconds on a steady clock (any origin) for the server clock, rates and time-outs; the
  // process's steady clock when empty (tests drive it by hand).
  std::function<double()> clock;
};

struct ServerStats {
  uint64_t received = 0;  // messages accepted
  uint64_t sent = 0;      // packets queued to peers (a broadcast counts once per peer)
  uint64_t dropped = 0;   // malformed, forbidden or over the rate
  size_t peers = 0;
  size_t rooms = 0;
  size_t players = 0;      // in rooms
  size_t memoryBytes = 0;  // kept for players, queues included (ServerOptions::maxServerBytes)
  size_t queuedBytes = 0;  // of that, queued for peers
  size_t memoryLimit = 0;
  double passSeconds = 0;  // the longest time a worker leaves between passes now (PassPacer)
};

class RoomServer {
 public:
  // Returns nullptr (and the reason) when the address cannot be bound.
  static std::unique_ptr<RoomServer> create(const ServerOptions& options,
                                            std::string* error = nullptr);
  ~RoomServer();

  uint16_t port() const;
  // Every worker's port, the first one's (port()) first.
  std::vector<uint16_t> workerPorts() const;
  const std::string& bindAddress() const;
  // Handles what has arrived, waiting at most `waitMs` for it.
  void step(uint32_t waitMs);
  // Serves until `stop` is set, calling `eachPass` (if given) after every pass.
  void run(const std::atomic<bool>& stop, const std::function<void()>& eachPass = {});
  // The server clock in seconds (what clients synchronize to).
  double time() const;
  ServerStats stats() const;
  // The calls a room keeps for later joiners, oldest first (for tools and tests; not while the
  // server runs on threads).
  struct KeptCall {
    int32_t view = 0;
    std::string method;
    int32_t sender = 0;
  };
  std::vector<KeptCall> bufferedCalls(const std::string& roomName) const;
  // Every reliable message sent to a client has been acknowledged (for tools that wait until
  // the network is quiet).
  bool transportQuiet() const;

  // Handles bytes as if a peer that exists only here had sent them (answers to it go nowhere);
  // dropFed() makes it leave as if it had disconnected. For fuzzing the message handling
  // without sockets. Fed peers are numbered apart from real ones.
  void feed(uint32_t peer, bool unreliable, const uint8_t* data, size_t size);
  void dropFed(uint32_t peer);

  // Every worker also takes the WebSocket connections `gate` routes to "room" with its port
  // (server_websocket.cpp). Before run().
  void acceptWebSockets(net::WebGate& gate);

 private:
  struct Impl;
  friend struct ServerShared;
  RoomServer(std::unique_ptr<ServerShared> shared, std::vector<std::unique_ptr<Impl>> workers);
  std::unique_ptr<ServerShared> shared_;
  std::vector<std::unique_ptr<Impl>> workers_;
  Impl* impl_;  // the first worker: clients come to it
};

// The server inside the game's own process, for playing without a configured server: a
// background thread on loopback. Started once; later calls return the same port. Stopped at
// exit or by stopEmbeddedServer().
struct EmbeddedServer {
  uint16_t port = 0;
  uint16_t httpPort = 0;  // its /health and /metrics, on loopback
  std::string error;
};
EmbeddedServer startEmbeddedServer(const ServerOptions& options = {});
void stopEmbeddedServer();

}  // namespace kostka::room
