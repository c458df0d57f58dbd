// A server Host's WebSocket peers (websocket_inbox.h): what the web gate's thread put into the
// inbox becomes the host's events, in the order it happened, with peer ids of the host's own.
#include "platform/net/transport.h"

#include <algorithm>

namespace kostka::net {

namespace {

std::string ipOf(const std::string& address) {
  return address.substr(0, address.rfind(':'));
}

}  // namespace

bool Host::roomForWebSocket(const std::string& address) const {
  if (peerCount() >= std::max<size_t>(config_.maxPeers, 1)) return false;
  if (config_.peersPerAddress == 0) return true;
  size_t same = 0;
  for (const auto& [id, link] : links_)
    if (ipOf(link->address()) == ipOf(address)) ++same;
  for (const auto& [id, peer] : peers_)
    if (ipOf(this->address(id)) == ipOf(address)) ++same;
  return same < config_.peersPerAddress;
}

void Host::takeWebSocketEvents(std::vector<NetEvent>& events) {
  for (WebSocketInbox::Event& in : inbox_->take()) {
    NetEvent out;
    switch (in.kind) {
      case WebSocketInbox::Event::Kind::Opened: {
        if (!in.opened) break;
        if (!roomForWebSocket(in.opened->address())) {
          // As ENet does with a peer over the limits: no event, the connection just ends.
          in.opened->close(kWebSocketCloseBase);
          break;
        }
        PeerId id = nextId_++;
        if (nextId_ == 0) nextId_ = 1;
        links_[id] = std::move(in.opened);
        linkPeers_[in.link] = id;
        out.type = NetEvent::Type::Connected;
        out.peer = id;
        out.data = in.data;
        events.push_back(std::move(out));
        break;
      }
      case WebSocketInbox::Event::Kind::Message: {
        auto it = linkPeers_.find(in.link);
        // A message is the channel byte and the packet; a reset peer's last ones are dropped.
        if (it == linkPeers_.end() || !links_.count(it->second) || in.message.empty()) break;
        out.type = NetEvent::Type::Received;
        out.peer = it->second;
        out.channel = in.message[0] == 0 ? Channel::Reliable : Channel::Unreliable;
        out.payload.assign(in.message.begin() + 1, in.message.end());
        events.push_back(std::move(out));
        break;
      }
      case WebSocketInbox::Event::Kind::Closed: {
        auto it = linkPeers_.find(in.link);
        if (it == linkPeers_.end()) break;
        const PeerId id = it->second;
        linkPeers_.erase(it);
        if (!links_.erase(id)) break;  // reset: no event
        out.type = NetEvent::Type::Disconnected;
        out.peer = id;
        if (auto code = takeClosing(id)) {
          out.data = *code;
        } else if (in.closeCode > kWebSocketCloseBase &&
                   in.closeCode < kWebSocketCloseBase + 1000) {
          out.data = in.closeCode - kWebSocketCloseBase;
        } else {
          // Gone without a goodbye of ours: as ENet says of a peer that stopped answering.
          out.timedOut = true;
        }
        events.push_back(std::move(out));
        break;
      }
    }
  }
}

}  // namespace kostka::net
