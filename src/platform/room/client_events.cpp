/*
 * Turns the messages that the room server sends into changes of the client's own copy of the
 * connection, lobby and room, then tells the listener. handle() reads the message code and deals
 * with connection, lobby, join and clock messages itself; what remains goes to handleRoomEvent(),
 * but only while in a room. Both update the stored state before they run a callback, so a listener
 * that queries the client from inside it sees the new state. Entering a room goes through
 * onJoined() and leaving through resetRoom(), which keep one room's players, views and queued
 * calls from leaking into the next.
 */
#include "platform/room/client.h"

#include <algorithm>
#include <chrono>

#include "engine/log.h"
#include "engine/settings.h"
#include "platform/net/codec.h"
#include "platform/net/text.h"
#include "platform/net/transport.h"
#include "platform/room/client_internal.h"
#include "platform/room/messages.h"
#include "platform/room/server.h"

namespace kostka::room {

// ---- incoming

void RoomClient::handle(Value& message) {
  const int32_t code = wire::codeOf(message);
  if (code == 0) {
    log::warning("room client: dropped a message that is not one");
    return;
  }
  // Reads the message as M; a malformed one is logged and dropped.
  auto read = [&](auto& m) {
    // Handlers return at once when this is false, so a message that fails to decode leaves the
    // state as it was; only Refused carries on, with a general reason.
    if (wire::decode(message, m)) return true;
    log::warning("room client: dropped a malformed message {}", code);
    return false;
  };
  switch (Msg(code)) {
    case Msg::Welcome: {
      msg::Welcome m;
      if (!read(m)) return;
      name_ = m.playerName;
      if (redirecting_) {
        // Sent here by another node: ask again, without telling the game anything happened.
        redirecting_ = false;
        state_ = ClientState::Joining;
        // Goes out ahead of the repeated join, as the new node has not been given these properties
        // on this connection.
        if (!localProps_.empty()) sendReliable(msg::SetPlayerProps{localProps_, std::nullopt});
        requestTime();
        sendReliable(msg::Placed{});
        // The same bytes as the first request, so the new node gets the join exactly as the game
        // asked for it.
        sendReliable(pendingJoin_);
        return;
      }
      // Set before the callback, from which the game may already ask for the lobby or a room.
      state_ = ClientState::ConnectedToMaster;
      if (!localProps_.empty()) sendReliable(msg::SetPlayerProps{localProps_, std::nullopt});
      requestTime();
      if (listener_) listener_->connectedToMaster();
      return;
    }
    case Msg::Redirect: {
      msg::Redirect m;
      if (!read(m)) return;
      followRedirect(m.address, m.room);
      return;
    }
    case Msg::Refused: {
      msg::Refused m;
      lastError_ = read(m) ? m.message : "refused by the room service";
      log::warning("room client: {}", lastError_);
      return;
    }
    case Msg::Time: {
      msg::Time m;
      if (!read(m)) return;
      const double now = localSeconds();
      const double rtt = std::max(0.0, now - m.clientTime);
      // Assumes the answer took half the round trip. Sent at 10.0 and answered at 10.2 with server
      // time 50.0: rtt is 0.2, and the offset is 50.0 + 0.1 - 10.2 = 39.9, to be added to the
      // local clock.
      samples_.push_back({rtt, m.serverTime + rtt / 2 - now});
      // Keeps the last eight samples, so an old quick answer cannot hold the offset forever while
      // the clocks drift.
      if (samples_.size() > 8) samples_.erase(samples_.begin());
      // The quickest answer says the most about where the server's clock is; of equally quick
      // ones the latest (the clocks may drift apart).
      offset_ = std::min_element(samples_.rbegin(), samples_.rend(), [](auto& a, auto& b) {
                  return a.rtt < b.rtt;
                })->offset;
      synced_ = true;
      return;
    }
    case Msg::LobbyJoined: {
      msg::LobbyJoined m;
      if (!read(m)) return;
      state_ = ClientState::JoinedLobby;
      if (listener_) listener_->joinedLobby();
      return;
    }
    case Msg::LobbyLeft: {
      msg::LobbyLeft m;
      if (!read(m)) return;
      // A late confirmation must not overwrite a state the client has since moved on to, such as
      // Joining.
      if (state_ == ClientState::JoinedLobby) state_ = ClientState::ConnectedToMaster;
      if (listener_) listener_->leftLobby();
      return;
    }
    case Msg::RoomList: {
      msg::RoomList m;
      if (!read(m)) return;
      // A long list comes in pages; it is shown once the last one is in.
      for (msg::RoomEntry& e : m.rooms)
        roomPages_.push_back(
            {std::move(e.name), e.players, e.maxPlayers, e.open, std::move(e.listed)});
      // Until the last page arrives, roomList() still gives the previous complete list.
      if (m.more) return;
      roomList_ = std::move(roomPages_);
      roomPages_.clear();
      if (listener_) listener_->roomListUpdated();
      return;
    }
    case Msg::Joined: {
      msg::Joined m;
      if (!read(m)) return;
      return onJoined(m);
    }
    case Msg::JoinFailed: {
      msg::JoinFailed m;
      if (!read(m)) return;
      // Returns to where the join was started from, unless something else has changed the state
      // meanwhile.
      if (state_ == ClientState::Joining) state_ = beforeJoin_;
      log::info("room client: join failed: {}", m.message);
      if (listener_) listener_->joinRoomFailed(JoinError(m.error), m.message);
      return;
    }
    case Msg::Failed: {
      msg::Failed m;
      if (!read(m)) return;
      log::info("room client: the server refused {}: {}", m.operation, m.reason);
      if (listener_) listener_->requestFailed(m.operation, m.reason);
      return;
    }
    case Msg::Left: {
      msg::Left m;
      if (!read(m)) return;
      // Cleared before leftRoom, so the listener finds no views or players of the old room.
      resetRoom();
      state_ = ClientState::ConnectedToMaster;
      if (listener_) listener_->leftRoom();
      return;
    }
    // Every case above returns, so only codes not handled there reach the room events below.
    default:
      break;
  }
  // Room events: meaningless outside a room (late ones after leaving are dropped).
  if (inRoom()) handleRoomEvent(Msg(code), message);
}

// Applies one event to the room joined. Events naming a player or view that is not in the local
// copy are mostly dropped without a callback, since they can cross with a local removal.
void RoomClient::handleRoomEvent(Msg code, Value& message) {
  auto read = [&](auto& m) {
    if (wire::decode(message, m)) return true;
    log::warning("room client: dropped a malformed message {}", int32_t(code));
    return false;
  };
  auto player = [&](int32_t number) {
    return std::find_if(players_.begin(), players_.end(),
                        [&](auto& p) { return p.number == number; });
  };
  switch (code) {
    case Msg::PlayerEntered: {
      msg::PlayerEntered m;
      if (!read(m)) return;
      players_.push_back({m.number, std::move(m.name), std::move(m.properties), false});
      if (listener_) listener_->playerEntered(players_.back());
      return;
    }
    case Msg::PlayerLeft: {
      msg::PlayerLeft m;
      if (!read(m)) return;
      auto it = player(m.number);
      if (it == players_.end()) return;
      // Copied because erase() invalidates the iterator, and the listener still needs the player
      // once the list no longer holds it.
      Player gone = *it;
      players_.erase(it);
      if (listener_) listener_->playerLeft(gone);
      return;
    }
    case Msg::MasterChanged: {
      msg::MasterChanged m;
      if (!read(m)) return;
      // Stored even if the player is not in the list; only the callback needs a known player.
      master_ = m.newMaster;
      if (const Player* p = findPlayer(master_); p && listener_)
        listener_->masterClientSwitched(*p);
      return;
    }
    case Msg::RoomProps: {
      msg::RoomProps m;
      if (!read(m)) return;
      applyChanges(room_.props, m.changes);
      propsSender_ = m.sender;
      if (listener_) listener_->roomPropertiesChanged(m.changes);
      // Back to 0, so the sender is known only during the callback.
      propsSender_ = 0;
      return;
    }
    case Msg::PlayerProps: {
      msg::PlayerProps m;
      if (!read(m)) return;
      auto it = player(m.number);
      if (it == players_.end()) return;
      applyChanges(it->properties, m.changes);
      // Keeps the local player's separate copy equal to the server's; that copy is what gets sent
      // again after the next Welcome.
      if (it->isLocal) localProps_ = it->properties;
      if (listener_) listener_->playerPropertiesChanged(*it, m.changes);
      return;
    }
    case Msg::PlayerName: {
      msg::PlayerName m;
      if (!read(m)) return;
      auto it = player(m.number);
      if (it == players_.end()) return;
      it->name = std::move(m.name);
      if (listener_) listener_->playerNameChanged(*it);
      return;
    }
    case Msg::RoomFlags: {
      msg::RoomFlags m;
      if (!read(m)) return;
      room_.open = m.open;
      room_.visible = m.visible;
      return;
    }
    case Msg::ObjectCreated: {
      msg::ObjectCreated m;
      // A view already stored stays as it is and is not reported twice.
      if (!read(m) || viewStore_.count(m.view)) return;
      View v;
      v.number = m.view;
      v.templateName = std::move(m.templateName);
      v.position = m.position;
      v.rotation = m.rotation;
      v.group = m.group;
      v.data = std::move(m.data);
      v.owner = m.owner;
      v.creator = m.creator;
      // A number above Request is cut down to Request, so a larger byte never reaches the enum.
      v.mode = OwnershipMode(std::min<uint8_t>(m.ownership, uint8_t(OwnershipMode::Request)));
      addView(std::move(v));
      if (listener_) listener_->objectCreated(viewStore_.at(m.view));
      return;
    }
    case Msg::ObjectDestroyed: {
      msg::ObjectDestroyed m;
      // An object already removed here, for instance by the caller's own destroyObject(), gives no
      // second callback.
      if (!read(m) || !viewStore_.count(m.view)) return;
      removeView(m.view);
      if (listener_) listener_->objectDestroyed(m.view);
      return;
    }
    case Msg::OwnerChanged: {
      msg::OwnerChanged m;
      if (!read(m)) return;
      auto it = viewStore_.find(m.view);
      // When the local copy already has this owner, as after taking the object ourselves, there is
      // nothing to report.
      if (it == viewStore_.end() || it->second.owner == m.owner) return;
      const int32_t previous = it->second.owner;
      it->second.owner = m.owner;
      if (listener_) listener_->ownershipChanged(it->second, previous);
      return;
    }
    case Msg::OwnershipRequested: {
      msg::OwnershipRequested m;
      if (!read(m)) return;
      const View* v = findView(m.view);
      const Player* p = findPlayer(m.requester);
      if (v && p && listener_) listener_->ownershipRequested(*v, *p);
      return;
    }
    case Msg::CallEvent: {
      msg::CallEvent m;
      if (!read(m)) return;
      if (viewStore_.count(m.view) && listener_)
        listener_->remoteCall(m.view, m.method, m.args, CallInfo{m.sender, m.serverTime});
      return;
    }
    case Msg::StreamEvent: {
      msg::StreamEvent m;
      if (!read(m)) return;
      if (viewStore_.count(m.view) && listener_)
        listener_->streamReceived(m.view, m.values, CallInfo{m.sender, m.serverTime});
      return;
    }
    default:
      log::warning("room client: dropped an unknown message {}", int32_t(code));
      return;
  }
}

// Fills the room from the server's snapshot. The reset has to come first because it also zeroes
// the player numbers, and localNumber_ has to be set before the loop, which uses it to mark the
// local player.
void RoomClient::onJoined(msg::Joined& m) {
  resetRoom();
  room_.name = std::move(m.room);
  room_.open = m.open;
  room_.visible = m.visible;
  room_.maxPlayers = m.maxPlayers;
  room_.props = std::move(m.properties);
  room_.lobbyKeys = std::move(m.lobbyKeys);
  localNumber_ = m.yourNumber;
  master_ = m.master;
  for (msg::PlayerEntry& e : m.players) {
    Player p{e.number, std::move(e.name), std::move(e.properties), e.number == localNumber_};
    if (p.isLocal) localProps_ = p.properties;
    players_.push_back(std::move(p));
  }
  nextView_ = 1;
  // Opens the way for room events, which handle() drops in any other state, and makes inRoom()
  // true for the callback.
  state_ = ClientState::Joined;
  if (listener_) listener_->joinedRoom();
}

// Forgets the room but not the player's name, properties or the lobby list. It leaves state_
// alone: the callers set that afterwards.
void RoomClient::resetRoom() {
  room_ = RoomState{};
  players_.clear();
  localNumber_ = 0;
  master_ = 0;
  viewStore_.clear();
  viewOrder_.clear();
  localCalls_.clear();
}

}  // namespace kostka::room
