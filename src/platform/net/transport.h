#pragma once
// The network transport shared by the room and chat services: a thin wrapper over an ENet host
// (UDP) that knows nothing of what travels in the packets. In the browser the same Host is a
// client over the browser's WebSocket (transport_browser.cpp): one message per packet, its
// first byte the channel, and a close code of 4000 + the disconnect code.
//
//   Host          one ENet host: a server (bound to an address and port, many peers) or a client
//                 (unbound, connects out). Not thread-safe: one thread uses one Host.
//   PeerId        a peer's number on its host, never reused by that host; 0 means none.
//   Channel       Reliable: reliable and ordered (operations, events, calls, properties).
//                 Unreliable: unreliable but sequenced, so a late packet is dropped rather than
//                 delivered out of order (replication streams).
//   service()     sends what is queued, receives what has arrived and returns the events
//                 (connected, disconnected, received), waiting at most `waitMs` for the first
//                 one (0: never blocks). Call it regularly (every frame, or in a server loop):
//                 it is also what acknowledges, resends and detects time-outs.
//   send()        queues a packet for one peer, or one shared packet for many (a broadcast).
//                 Packets go out at the next service() or flush().
//   disconnect()  graceful: queued packets go first, then the peer gets `code`; the local side
//                 sees a Disconnected event when it is done. reset() drops a peer at once.
//
// Disconnect codes are the caller's (nonzero; kCodeHostClosed is sent when a Host is destroyed
// with peers still connected); a Disconnected event with `timedOut` set means the other side
// stopped answering (no goodbye arrived).
//
//   net::HostConfig cfg;            // server
//   cfg.bindAddress = "127.0.0.1"; cfg.port = 0; cfg.maxPeers = 64;
//   auto host = net::Host::create(cfg, &error);
//   std::vector<net::NetEvent> events;
//   host->service(events, 5);
//   for (auto& e : events) if (e.type == net::NetEvent::Type::Received) host->send(e.peer, ...);
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/net/websocket_inbox.h"

struct _ENetHost;
struct _ENetPeer;

namespace kostka::net {

using PeerId = uint32_t;

constexpr uint32_t kCodeHostClosed = 1;

enum class Channel : uint8_t { Reliable = 0, Unreliable = 1 };

struct NetEvent {
  enum class Type { Connected, Disconnected, Received };
  Type type = Type::Received;
  PeerId peer = 0;
  Channel channel = Channel::Reliable;
  // Connected: the data the connecting side passed to connect(). Disconnected: the code the
  // other side (or this side) gave; 0 when it timed out.
  uint32_t data = 0;
  bool timedOut = false;
  std::vector<uint8_t> payload;
};

struct HostConfig {
  // Server: the address to bind ("127.0.0.1", "0.0.0.0", a host name). Empty: a client host
  // that is not bound and only connects out.
  std::string bindAddress;
  uint16_t port = 0;  // 0 binds any free port (see Host::port())
  size_t maxPeers = 1;
  // Peers allowed from one IP address (0: no limit beyond maxPeers).
  size_t peersPerAddress = 0;
  // A peer is dropped when it has not answered for this long (0: ENet's default, 5 to 30 s).
  uint32_t timeoutMs = 0;
  // Largest packet accepted or sent, and the most a peer may hold in unfinished packets.
  size_t maxPacketSize = 256 * 1024;
  size_t maxWaitingData = 1024 * 1024;
  // Socket buffers in bytes (0: ENet's 256 KiB; the system may cap them). A busy server wants
  // a bigger receive buffer so a short stall loses nothing.
  int receiveBuffer = 0, sendBuffer = 0;
  // ENet's throttle drops unreliable packets when round trips grow. Off: they are always sent
  // (the sender's rate is the game's to choose).
  bool throttleUnreliable = false;
  // The service a client host talks to ("room", "chat"): in the browser, where the transport
  // is a WebSocket to the server's web port, it is the address's path.
  std::string service;
};

class Host {
 public:
  // Returns nullptr (and the reason in `error`) when the address cannot be bound.
  static std::unique_ptr<Host> create(const HostConfig& config, std::string* error = nullptr);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // The port the host is bound to (0 for a client host).
  uint16_t port() const;

  // Starts connecting; a Connected event follows, or a Disconnected one when it fails.
  // Returns 0 (and the reason) when the address cannot be resolved or no peer is free.
  PeerId connect(std::string_view address, uint16_t port, uint32_t data,
                 std::string* error = nullptr);

  bool send(PeerId peer, Channel channel, const uint8_t* data, size_t size);
  bool send(PeerId peer, Channel channel, const std::vector<uint8_t>& bytes) {
    return send(peer, channel, bytes.data(), bytes.size());
  }
  // One packet for all the peers (unknown ones are skipped); returns how many got it.
  size_t send(std::span<const PeerId> peers, Channel channel, const uint8_t* data, size_t size);

  // With `dropQueued`, what is still queued for the peer is dropped and the goodbye goes at once.
  void disconnect(PeerId peer, uint32_t code, bool dropQueued = false);
  void reset(PeerId peer);

  void service(std::vector<NetEvent>& events, uint32_t waitMs = 0);
  void flush();

  bool connected(PeerId peer) const;
  std::string address(PeerId peer) const;  // "127.0.0.1:12345"
  uint32_t roundTripMs(PeerId peer) const;
  // Bytes queued for the peer: not sent yet, or sent reliably and not acknowledged (a walk of
  // its queues, so not for every packet).
  size_t queuedBytes(PeerId peer) const;
  size_t peerCount() const;
  // The host's UDP socket (-1 in the browser), for a program that looks at many hosts at once
  // and services those with something to read. Not for reading or writing: that is service()'s.
  int socketHandle() const;
  // Nothing queued for any peer and every reliable packet sent acknowledged, keep-alive pings
  // aside (so on loopback the other side has received everything this host sent).
  bool quiet() const;

  // A server host also takes the WebSocket connections the web gate puts into `inbox`
  // (web_gate.h): they are peers like the others, with the same events and packets.
  void acceptWebSockets(std::shared_ptr<WebSocketInbox> inbox) { inbox_ = std::move(inbox); }

  // The browser's WebSocket connections (transport_browser.cpp).
  struct BrowserSockets;

 private:
  Host() = default;
  _ENetPeer* find(PeerId peer) const;
  void fitSlots();
  PeerId adopt(_ENetPeer* peer);
  void configurePeer(_ENetPeer* peer);

  _ENetHost* host_ = nullptr;
  size_t allocated_ = 0;  // peer slots made; ENet walks only the first host_->peerCount
  size_t fitAt_ = 0;
  HostConfig config_;
  PeerId nextId_ = 1;
  std::unordered_map<PeerId, _ENetPeer*> peers_;
  // Peers this side asked to disconnect (their event then carries our code).
  std::unordered_map<PeerId, uint32_t> closing_;
  // The code of a disconnect this side asked for, taken when the peer's event comes.
  std::optional<uint32_t> takeClosing(PeerId peer) {
    auto it = closing_.find(peer);
    if (it == closing_.end()) return std::nullopt;
    const uint32_t code = it->second;
    closing_.erase(it);
    return code;
  }
  BrowserSockets* browser_ = nullptr;
  // WebSocket peers (websocket_inbox.h): by peer, and the peer of each of the gate's links.
  std::shared_ptr<WebSocketInbox> inbox_;
  std::unordered_map<PeerId, std::shared_ptr<WebSocketLink>> links_;
  std::unordered_map<uint64_t, PeerId> linkPeers_;
  void takeWebSocketEvents(std::vector<NetEvent>& events);
  // Whether a WebSocket from `address` ("IP:PORT") keeps within maxPeers and peersPerAddress.
  bool roomForWebSocket(const std::string& address) const;
};

}  // namespace kostka::net
