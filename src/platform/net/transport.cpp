#include "platform/net/transport.h"

#include <enet/enet.h>

#include <algorithm>
#include <mutex>

#include "engine/log.h"

namespace kostka::net {
namespace {

constexpr size_t kChannels = 2;

bool initialise() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] { ok = enet_initialize() == 0; });
  return ok;
}

PeerId idOf(ENetPeer* peer) {
  return PeerId(reinterpret_cast<uintptr_t>(peer->data));
}

}  // namespace

std::unique_ptr<Host> Host::create(const HostConfig& config, std::string* error) {
  auto fail = [&](std::string why) -> std::unique_ptr<Host> {
    if (error) *error = std::move(why);
    return nullptr;
  };
  if (!initialise()) return fail("the network library could not start");
  std::unique_ptr<Host> h(new Host());
  h->config_ = config;
  ENetAddress address{};
  const bool server = !config.bindAddress.empty();
  if (server) {
    if (enet_address_set_host(&address, config.bindAddress.c_str()) != 0)
      return fail("cannot resolve the address '" + config.bindAddress + "'");
    address.port = config.port;
  }
  h->host_ = enet_host_create(server ? &address : nullptr, std::max<size_t>(config.maxPeers, 1),
                              kChannels, 0, 0);
  if (!h->host_)
    return fail(server ? fmt::format("cannot bind {}:{} (in use or not allowed)",
                                     config.bindAddress, config.port)
                       : std::string("cannot create a network host"));
  h->allocated_ = h->host_->peerCount;
  h->fitSlots();
  h->host_->maximumPacketSize = config.maxPacketSize;
  h->host_->maximumWaitingData = config.maxWaitingData;
  if (config.peersPerAddress > 0) h->host_->duplicatePeers = config.peersPerAddress;
  if (config.receiveBuffer > 0)
    enet_socket_set_option(h->host_->socket, ENET_SOCKOPT_RCVBUF, config.receiveBuffer);
  if (config.sendBuffer > 0)
    enet_socket_set_option(h->host_->socket, ENET_SOCKOPT_SNDBUF, config.sendBuffer);
  return h;
}

Host::~Host() {
  for (auto& [id, link] : links_) link->close(kWebSocketCloseBase + kCodeHostClosed);
  if (!host_) return;
  // Tell the peers at once rather than letting them time out.
  for (auto& [id, peer] : peers_) enet_peer_disconnect_now(peer, kCodeHostClosed);
  enet_host_flush(host_);
  host_->peerCount = allocated_;  // every slot is the host's to free
  enet_host_destroy(host_);
}

uint16_t Host::port() const {
  if (config_.bindAddress.empty()) return 0;
  ENetAddress a{};
  if (enet_socket_get_address(host_->socket, &a) != 0) return config_.port;
  return a.port;
}

ENetPeer* Host::find(PeerId peer) const {
  auto it = peers_.find(peer);
  return it == peers_.end() ? nullptr : it->second;
}

PeerId Host::adopt(ENetPeer* peer) {
  PeerId id = nextId_++;
  if (nextId_ == 0) nextId_ = 1;
  peer->data = reinterpret_cast<void*>(uintptr_t(id));
  peers_[id] = peer;
  configurePeer(peer);
  return id;
}

void Host::configurePeer(ENetPeer* peer) {
  if (config_.timeoutMs == 0) return;
  const uint32_t t = std::max<uint32_t>(config_.timeoutMs, 50);
  // Ping often enough that a silent peer is noticed within the limit.
  enet_peer_ping_interval(peer, std::max<uint32_t>(t / 4, 10));
  enet_peer_timeout(peer, 32, t / 2, t);
}

PeerId Host::connect(std::string_view address, uint16_t port, uint32_t data, std::string* error) {
  ENetAddress a{};
  std::string host(address);
  if (enet_address_set_host(&a, host.c_str()) != 0) {
    if (error) *error = "cannot resolve the address '" + host + "'";
    return 0;
  }
  a.port = port;
  ENetPeer* peer = enet_host_connect(host_, &a, kChannels, data);
  if (!peer) {
    if (error) *error = "no free connection slot";
    return 0;
  }
  return adopt(peer);
}

bool Host::send(PeerId peer, Channel channel, const uint8_t* data, size_t size) {
  if (auto link = links_.find(peer); link != links_.end()) {
    if (size > config_.maxPacketSize) return false;
    std::vector<uint8_t> message(size + 1);
    message[0] = uint8_t(channel);
    std::copy(data, data + size, message.begin() + 1);
    link->second->send(std::move(message));
    return true;
  }
  ENetPeer* p = find(peer);
  if (!p || p->state != ENET_PEER_STATE_CONNECTED) return false;
  const uint32_t flags = channel == Channel::Reliable ? ENET_PACKET_FLAG_RELIABLE : 0;
  ENetPacket* packet = enet_packet_create(data, size, flags);
  if (!packet) return false;
  if (enet_peer_send(p, uint8_t(channel), packet) != 0) {
    enet_packet_destroy(packet);
    return false;
  }
  return true;
}

size_t Host::send(std::span<const PeerId> peers, Channel channel, const uint8_t* data,
                  size_t size) {
  if (peers.empty()) return 0;
  const uint32_t flags = channel == Channel::Reliable ? ENET_PACKET_FLAG_RELIABLE : 0;
  ENetPacket* packet = enet_packet_create(data, size, flags);
  if (!packet) return 0;
  size_t sent = 0;
  for (PeerId id : peers) {
    // WebSocket peers get theirs one by one; the others share the one ENet packet.
    if (!links_.empty() && links_.count(id)) {
      sent += send(id, channel, data, size) ? 1 : 0;
      continue;
    }
    ENetPeer* p = find(id);
    if (!p || p->state != ENET_PEER_STATE_CONNECTED) continue;
    if (enet_peer_send(p, uint8_t(channel), packet) == 0) ++sent;
  }
  // ENet frees a packet once its last queue lets go; one that no peer took is ours.
  if (packet->referenceCount == 0) enet_packet_destroy(packet);
  return sent;
}

void Host::disconnect(PeerId peer, uint32_t code, bool dropQueued) {
  if (auto link = links_.find(peer); link != links_.end()) {
    closing_[peer] = code;
    link->second->close(uint16_t(kWebSocketCloseBase + code % 1000));
    return;
  }
  ENetPeer* p = find(peer);
  if (!p) return;
  closing_[peer] = code;
  if (dropQueued)
    enet_peer_disconnect(p, code);
  else
    enet_peer_disconnect_later(p, code);
}

void Host::reset(PeerId peer) {
  if (auto link = links_.find(peer); link != links_.end()) {
    link->second->close(kWebSocketCloseBase);
    links_.erase(link);
    closing_.erase(peer);
    return;
  }
  ENetPeer* p = find(peer);
  if (!p) return;
  enet_peer_reset(p);
  peers_.erase(peer);
  closing_.erase(peer);
}

// ENet walks every peer slot of a host several times a pass, used or not, which costs a busy
// server more than its traffic (4,095 slots for 200 players: 60% of its time). The walked range
// is kept to the slots in use and some room for newcomers: a new peer takes the lowest free
// slot, so the used ones sit at the front, and slots past the range are all free.
void Host::fitSlots() {
  size_t highest = 0;
  for (size_t i = 0; i < host_->peerCount; ++i)
    if (host_->peers[i].state != ENET_PEER_STATE_DISCONNECTED) highest = i + 1;
  const size_t room = std::max<size_t>(64, highest / 4);
  host_->peerCount = std::min(allocated_, highest + room);
  fitAt_ = 0;
}

void Host::service(std::vector<NetEvent>& events, uint32_t waitMs) {
  // Refit now and then; at once when newcomers are near the end of the range.
  if (++fitAt_ >= 64) fitSlots();
  if (inbox_) {
    const size_t before = events.size();
    takeWebSocketEvents(events);
    if (events.size() > before) waitMs = 0;  // something to handle already
  }
  ENetEvent e;
  int r = enet_host_service(host_, &e, waitMs);
  // A connection made or ended is told straight from the datagram that made it, and the
  // library stops reading the socket there: what came after waits for the next pass (one new
  // connection a pass held 1,000 joins a second at 1 ms passes to a p50 of 8 ms, 75 ms at 2 ms).
  auto cutShort = [&] {
    return r > 0 && (e.type == ENET_EVENT_TYPE_CONNECT || e.type == ENET_EVENT_TYPE_DISCONNECT);
  };
  bool more = cutShort();
  int drained = 0, passes = 0;
  while (r > 0) {
    NetEvent out;
    switch (e.type) {
      case ENET_EVENT_TYPE_CONNECT: {
        out.type = NetEvent::Type::Connected;
        PeerId id = idOf(e.peer);
        if (id == 0 || !peers_.count(id)) id = adopt(e.peer);  // an incoming peer
        if (size_t(e.peer - host_->peers) + 16 >= host_->peerCount) fitSlots();
        // Told to the other side too, so only once the connection stands.
        if (!config_.throttleUnreliable)
          enet_peer_throttle_configure(e.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                                       ENET_PEER_PACKET_THROTTLE_SCALE, 0);
        out.peer = id;
        out.data = e.data;
        events.push_back(std::move(out));
        break;
      }
      case ENET_EVENT_TYPE_DISCONNECT: {
        PeerId id = idOf(e.peer);
        out.type = NetEvent::Type::Disconnected;
        out.peer = id;
        if (auto code = takeClosing(id)) {
          out.data = *code;
        } else {
          out.data = e.data;
          out.timedOut = e.data == 0;
        }
        e.peer->data = nullptr;
        if (peers_.erase(id)) events.push_back(std::move(out));
        break;
      }
      case ENET_EVENT_TYPE_RECEIVE: {
        out.type = NetEvent::Type::Received;
        out.peer = idOf(e.peer);
        out.channel = e.channelID == 0 ? Channel::Reliable : Channel::Unreliable;
        out.payload.assign(e.packet->data, e.packet->data + e.packet->dataLength);
        enet_packet_destroy(e.packet);
        if (out.peer != 0) events.push_back(std::move(out));
        break;
      }
      case ENET_EVENT_TYPE_NONE:
        break;
    }
    // Drain what has been queued without touching the socket; one service pass reads up to
    // 256 datagrams, so after a full batch there may be more waiting. (Each pass walks every
    // peer, so passes per event would cost dearly on a busy server.)
    ++drained;
    r = enet_host_check_events(host_, &e);
    if (r <= 0 && (drained >= 200 || more) && ++passes < 32) {
      drained = 0;
      r = enet_host_service(host_, &e, 0);
      more = cutShort();
    }
  }
  enet_host_flush(host_);
}

void Host::flush() {
  enet_host_flush(host_);
}

bool Host::connected(PeerId peer) const {
  if (links_.count(peer)) return true;
  ENetPeer* p = find(peer);
  return p && p->state == ENET_PEER_STATE_CONNECTED;
}

std::string Host::address(PeerId peer) const {
  if (auto link = links_.find(peer); link != links_.end()) return link->second->address();
  ENetPeer* p = find(peer);
  if (!p) return "?";
  char ip[64] = "?";
  enet_address_get_host_ip(&p->address, ip, sizeof ip);
  return fmt::format("{}:{}", ip, p->address.port);
}

namespace {

// Whether a list of outgoing commands holds anything but keep-alive pings (they carry no
// message, and over a slow link one is nearly always on its way).
bool carriesMessages(ENetList* commands) {
  for (ENetListIterator i = enet_list_begin(commands); i != enet_list_end(commands);
       i = enet_list_next(i)) {
    const auto* c = reinterpret_cast<const ENetOutgoingCommand*>(i);
    if ((c->command.header.command & ENET_PROTOCOL_COMMAND_MASK) != ENET_PROTOCOL_COMMAND_PING)
      return true;
  }
  return false;
}

}  // namespace

bool Host::quiet() const {
  for (auto& [id, link] : links_)
    if (link->queued() > 0) return false;
  for (auto& [id, p] : peers_)
    if (carriesMessages(&p->outgoingCommands) || carriesMessages(&p->sentReliableCommands))
      return false;
  return true;
}

size_t Host::queuedBytes(PeerId peer) const {
  if (auto link = links_.find(peer); link != links_.end()) return link->second->queued();
  ENetPeer* p = find(peer);
  if (!p) return 0;
  size_t bytes = 0;
  for (ENetList* list :
       {&p->outgoingCommands, &p->sentReliableCommands, &p->sentUnreliableCommands})
    for (ENetListIterator i = enet_list_begin(list); i != enet_list_end(list);
         i = enet_list_next(i))
      bytes += sizeof(ENetOutgoingCommand) +
               reinterpret_cast<const ENetOutgoingCommand*>(i)->fragmentLength;
  return bytes;
}

int Host::socketHandle() const {
  return host_ ? int(host_->socket) : -1;
}

size_t Host::peerCount() const {
  return peers_.size() + links_.size();
}

uint32_t Host::roundTripMs(PeerId peer) const {
  ENetPeer* p = find(peer);
  return p ? p->roundTripTime : 0;
}

}  // namespace kostka::net
