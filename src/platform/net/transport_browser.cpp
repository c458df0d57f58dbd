// The transport in the browser: a client Host whose peers are the browser's WebSockets to the
// server's web port (ws://HOST:PORT/SERVICE?v=DATA), carrying the same packets as ENet does.
// The page's port is the server's web port; a connection to another port (a room worker a
// client is redirected to) goes through the web port too, naming it: "&port=P".
// One WebSocket message is one packet, its first byte the channel; a close code of 4000 + N
// is the disconnect code N. The browser calls back between frames, on the page's one thread,
// and service() hands over what has arrived since.
#include <emscripten/emscripten.h>
#include <emscripten/websocket.h>
#include <fmt/format.h>

#include <deque>

#include "platform/net/transport.h"
#include "platform/net/websocket_inbox.h"

namespace kostka::net {
namespace {

constexpr unsigned short kCloseBase = kWebSocketCloseBase;

EM_JS(int, pageIsSecure, (), { return location.protocol == "https:" ? 1 : 0; });
EM_JS(int, pageWebPort, (), {
  if (location.port) return Number(location.port);
  return location.protocol == "https:" ? 443 : 80;
});

}  // namespace

struct Host::BrowserSockets {
  struct Socket {
    EMSCRIPTEN_WEBSOCKET_T handle = 0;
    std::string address;
    bool open = false;
  };
  struct Callback {
    BrowserSockets* owner;
    PeerId peer;
  };
  std::unordered_map<PeerId, Socket> sockets;
  std::deque<Callback> callbacks;  // stable addresses for the browser's user data
  std::vector<NetEvent> arrived;
  std::unordered_map<PeerId, uint32_t>* closing = nullptr;

  void drop(PeerId peer) {
    auto it = sockets.find(peer);
    if (it == sockets.end()) return;
    emscripten_websocket_delete(it->second.handle);
    sockets.erase(it);
  }
};

namespace {

using Sockets = Host::BrowserSockets;

Sockets::Callback& callbackOf(void* user) {
  return *static_cast<Sockets::Callback*>(user);
}

EM_BOOL opened(int, const EmscriptenWebSocketOpenEvent*, void* user) {
  auto& [owner, peer] = callbackOf(user);
  if (!owner) return EM_TRUE;
  auto it = owner->sockets.find(peer);
  if (it == owner->sockets.end()) return EM_TRUE;
  it->second.open = true;
  NetEvent e;
  e.type = NetEvent::Type::Connected;
  e.peer = peer;
  owner->arrived.push_back(std::move(e));
  return EM_TRUE;
}

EM_BOOL received(int, const EmscriptenWebSocketMessageEvent* m, void* user) {
  auto& [owner, peer] = callbackOf(user);
  // A packet is binary and has at least its channel byte; anything else is not ours.
  if (!owner || m->isText || m->numBytes < 1 || !owner->sockets.count(peer)) return EM_TRUE;
  NetEvent e;
  e.type = NetEvent::Type::Received;
  e.peer = peer;
  e.channel = m->data[0] == 0 ? Channel::Reliable : Channel::Unreliable;
  e.payload.assign(m->data + 1, m->data + m->numBytes);
  owner->arrived.push_back(std::move(e));
  return EM_TRUE;
}

EM_BOOL closed(int, const EmscriptenWebSocketCloseEvent* c, void* user) {
  auto& [owner, peer] = callbackOf(user);
  if (!owner || !owner->sockets.count(peer)) return EM_TRUE;
  NetEvent e;
  e.type = NetEvent::Type::Disconnected;
  e.peer = peer;
  auto closing = owner->closing->find(peer);
  if (closing != owner->closing->end()) {
    e.data = closing->second;
    owner->closing->erase(closing);
  } else if (c->code > kCloseBase && c->code < kCloseBase + 1000) {
    e.data = uint32_t(c->code - kCloseBase);
  } else {
    // Never opened, or gone without a goodbye: as ENet says of a peer that stopped answering.
    e.timedOut = true;
  }
  owner->drop(peer);
  owner->arrived.push_back(std::move(e));
  return EM_TRUE;
}

}  // namespace

std::unique_ptr<Host> Host::create(const HostConfig& config, std::string* error) {
  if (!config.bindAddress.empty()) {
    if (error) *error = "a page in the browser cannot take connections";
    return nullptr;
  }
  if (!emscripten_websocket_is_supported()) {
    if (error) *error = "this browser has no WebSocket";
    return nullptr;
  }
  std::unique_ptr<Host> h(new Host());
  h->config_ = config;
  h->browser_ = new BrowserSockets();
  h->browser_->closing = &h->closing_;
  return h;
}

Host::~Host() {
  if (!browser_) return;
  for (auto& [id, socket] : browser_->sockets) {
    emscripten_websocket_close(socket.handle, kCloseBase + kCodeHostClosed, "");
    emscripten_websocket_delete(socket.handle);
  }
  // A callback the browser still has on its way finds no owner: the small block of callback
  // data stays for it, the rest goes.
  for (auto& c : browser_->callbacks) c.owner = nullptr;
  browser_->sockets.clear();
  browser_->arrived.clear();
}

uint16_t Host::port() const {
  return 0;
}

PeerId Host::connect(std::string_view address, uint16_t port, uint32_t data, std::string* error) {
  const std::string service = config_.service.empty() ? "room" : config_.service;
  const int webPort = pageWebPort();
  std::string url = fmt::format("{}://{}:{}/{}?v={}", pageIsSecure() ? "wss" : "ws", address,
                                webPort, service, data);
  if (port != webPort) url += fmt::format("&port={}", port);
  EmscriptenWebSocketCreateAttributes attr;
  emscripten_websocket_init_create_attributes(&attr);
  attr.url = url.c_str();
  attr.protocols = nullptr;
  EMSCRIPTEN_WEBSOCKET_T handle = emscripten_websocket_new(&attr);
  if (handle <= 0) {
    if (error) *error = "cannot open a WebSocket to " + url;
    return 0;
  }
  PeerId id = nextId_++;
  if (nextId_ == 0) nextId_ = 1;
  browser_->sockets[id] = {handle, fmt::format("{}:{}", address, port), false};
  auto& cb = browser_->callbacks.emplace_back(Sockets::Callback{browser_, id});
  emscripten_websocket_set_onopen_callback(handle, &cb, opened);
  emscripten_websocket_set_onmessage_callback(handle, &cb, received);
  emscripten_websocket_set_onclose_callback(handle, &cb, closed);
  return id;
}

bool Host::send(PeerId peer, Channel channel, const uint8_t* data, size_t size) {
  auto it = browser_->sockets.find(peer);
  if (it == browser_->sockets.end() || !it->second.open || size > config_.maxPacketSize)
    return false;
  std::vector<uint8_t> framed(size + 1);
  framed[0] = uint8_t(channel);
  if (size) std::copy(data, data + size, framed.begin() + 1);
  return emscripten_websocket_send_binary(it->second.handle, framed.data(),
                                          uint32_t(framed.size())) == EMSCRIPTEN_RESULT_SUCCESS;
}

size_t Host::send(std::span<const PeerId> peers, Channel channel, const uint8_t* data,
                  size_t size) {
  size_t sent = 0;
  for (PeerId p : peers) sent += send(p, channel, data, size) ? 1 : 0;
  return sent;
}

void Host::disconnect(PeerId peer, uint32_t code, bool) {
  auto it = browser_->sockets.find(peer);
  if (it == browser_->sockets.end()) return;
  closing_[peer] = code;
  // The browser sends what is buffered before the close.
  emscripten_websocket_close(it->second.handle, (unsigned short)(kCloseBase + (code % 1000)), "");
}

void Host::reset(PeerId peer) {
  auto it = browser_->sockets.find(peer);
  if (it == browser_->sockets.end()) return;
  emscripten_websocket_close(it->second.handle, kCloseBase, "");
  browser_->drop(peer);
  closing_.erase(peer);
}

void Host::service(std::vector<NetEvent>& events, uint32_t) {
  // The page cannot wait: what arrived came in between frames.
  for (NetEvent& e : browser_->arrived) events.push_back(std::move(e));
  browser_->arrived.clear();
}

void Host::flush() {}

bool Host::connected(PeerId peer) const {
  auto it = browser_->sockets.find(peer);
  return it != browser_->sockets.end() && it->second.open;
}

std::string Host::address(PeerId peer) const {
  auto it = browser_->sockets.find(peer);
  return it == browser_->sockets.end() ? "?" : it->second.address;
}

int Host::socketHandle() const {
  return -1;
}

size_t Host::peerCount() const {
  return browser_->sockets.size();
}

bool Host::quiet() const {
  for (auto& [id, socket] : browser_->sockets) {
    unsigned long long buffered = 0;
    emscripten_websocket_get_buffered_amount(socket.handle, &buffered);
    if (buffered > 0) return false;
  }
  return true;
}

// What the socket has not written yet.
size_t Host::queuedBytes(PeerId peer) const {
  auto it = browser_->sockets.find(peer);
  if (it == browser_->sockets.end()) return 0;
  unsigned long long buffered = 0;
  emscripten_websocket_get_buffered_amount(it->second.handle, &buffered);
  return size_t(buffered);
}

uint32_t Host::roundTripMs(PeerId) const {
  return 0;
}

// Unused in the browser: they look after ENet's peers.
_ENetPeer* Host::find(PeerId) const {
  return nullptr;
}
void Host::fitSlots() {}
PeerId Host::adopt(_ENetPeer*) {
  return 0;
}
void Host::configurePeer(_ENetPeer*) {}

}  // namespace kostka::net
