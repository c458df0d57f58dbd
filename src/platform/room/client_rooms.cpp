/*
 * Moves the client through lobby, matchmaking and room, and changes room and player data. The
 * create and join calls differ only in the message they encode; startJoin checks the state, keeps
 * the bytes in pendingJoin_ and sends them. If the service answers with a redirect, followRedirect
 * replaces the connection and leaves those bytes ready for the new one. The setters for
 * properties, flags and names also update the local copies, so the game can see its own change
 * without waiting for a reply.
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

// ---- lobby and matchmaking

bool RoomClient::joinLobby() {
  if (state_ != ClientState::ConnectedToMaster) return false;
  state_ = ClientState::JoiningLobby;
  return sendReliable(msg::JoinLobby{});
}

bool RoomClient::leaveLobby() {
  // The state stays JoinedLobby here; sending the request does not itself end the lobby.
  if (state_ != ClientState::JoinedLobby) return false;
  return sendReliable(msg::LeaveLobby{});
}

bool RoomClient::startJoin(const std::vector<uint8_t>& bytes) {
  if (state_ != ClientState::ConnectedToMaster && state_ != ClientState::JoinedLobby) return false;
  // beforeJoin_ is the state to fall back to if the join fails, and the redirect counters start
  // afresh with each join.
  beforeJoin_ = state_;
  state_ = ClientState::Joining;
  pendingJoin_ = bytes;
  redirects_ = 0;
  nodeRedirects_ = 0;
  return sendReliable(bytes);
}

void RoomClient::followRedirect(const std::string& address, const std::string& room) {
  if (state_ != ClientState::Joining || pendingJoin_.empty()) {
    log::warning("room client: dropped a redirect that came outside a join");
    return;
  }
  // Usable only while the old connection is still up: it returns to beforeJoin_ on that
  // connection. That is why the hop count and the port are checked before the disconnect below.
  auto failJoin = [&](const std::string& why) {
    log::warning("room client: {}", why);
    state_ = beforeJoin_;
    pendingJoin_.clear();
    if (listener_) listener_->joinRoomFailed(JoinError::Unavailable, why);
  };
  // Placement never sends a client on twice; more than a couple of hops is a fault somewhere.
  if (++redirects_ > 3) return failJoin("the room service redirected this join too often");
  // "nodeb:7001" gives port 7001 on host nodeb, and ":7001" the same port on the current host. A
  // missing colon or a port that is not a number becomes 0 and is refused, so colon is a valid
  // position from there on.
  const auto colon = address.rfind(':');
  const int port = colon == std::string::npos ? 0 : std::atoi(address.c_str() + colon + 1);
  if (port < 1 || port > 65535)
    return failJoin("the room service redirected to a bad address '" + address + "'");
  // A random join sent to a room on another node joins that room by name there.
  Value pending;
  // Any other join, or a redirect without a room name, keeps its original bytes.
  if (!room.empty() && net::decode(pendingJoin_, pending) &&
      wire::codeOf(pending) == int32_t(Msg::JoinRandom))
    pendingJoin_ = wire::encode(msg::JoinRoom{room, std::nullopt});
  // The goodbye has to be flushed before reset destroys the host that would send it.
  host_->disconnect(peer_, uint32_t(CloseCode::Goodbye));
  host_->flush();
  host_.reset();
  samples_.clear();  // another node, another clock
  synced_ = false;
  timeRequests_ = 0;
  std::string error;
  // No host: another worker of the same server, at the host already used.
  const std::string host = colon == 0 ? address_ : address.substr(0, colon);
  // The old connection is gone by now, so a failure closes the client instead of just failing the
  // join. address_ changes only after the new host has opened.
  if (!openHost(host, uint16_t(port), timeoutMs_, error)) {
    closed("cannot reach the room service at " + address + ": " + error, true);
    return;
  }
  log::info("room client: redirected to {}", address);
  address_ = host;
  target_ = fmt::format("{}:{}", host, port);
  // A hop to another worker on the same host leaves the node count and nodeAddress_ alone.
  if (colon != 0) {
    ++nodeRedirects_;
    nodeAddress_ = target_;
  }
  // Nothing is sent yet on the new connection, so pendingJoin_ must stay filled.
  redirecting_ = true;
  beforeJoin_ = ClientState::ConnectedToMaster;  // the new node has not seen us in its lobby
  state_ = ClientState::Connecting;
  attemptStarted_ = attemptSeconds();
}

bool RoomClient::createRoom(const std::string& name, const RoomOptions& options) {
  return startJoin(wire::encode(msg::CreateRoom{name, optionsTable(options)}));
}

bool RoomClient::joinRoom(const std::string& name) {
  // Without options a missing room is not created; joinOrCreateRoom sends the same message with
  // them.
  return startJoin(wire::encode(msg::JoinRoom{name, std::nullopt}));
}

bool RoomClient::joinOrCreateRoom(const std::string& name, const RoomOptions& options) {
  return startJoin(wire::encode(msg::JoinRoom{name, optionsTable(options)}));
}

bool RoomClient::joinRandomRoom(const Table& match, int32_t maxPlayers) {
  return startJoin(wire::encode(msg::JoinRandom{match, maxPlayers, std::nullopt}));
}

bool RoomClient::joinRandomOrCreateRoom(const Table& match, const std::string& name,
                                        const RoomOptions& options) {
  // The 0 is the maxPlayers of the search; the limit for a newly created room travels in its
  // options.
  return startJoin(
      wire::encode(msg::JoinRandom{match, 0, msg::CreateSpec{name, optionsTable(options)}}));
}

bool RoomClient::leaveRoom() {
  if (!inRoom()) return false;
  state_ = ClientState::Leaving;
  return sendReliable(msg::LeaveRoom{});
}

// ---- room and players

bool RoomClient::requireRoom(const char* op) const {
  if (inRoom()) return true;
  log::warning("room client: {} needs a room", op);
  return false;
}

bool RoomClient::setRoomProperties(const Table& changes, const Table* expected) {
  if (!requireRoom("setRoomProperties")) return false;
  if (!sendReliable(msg::SetRoomProps{changes, optionalTable(expected)})) return false;
  // With expected values the change is conditional and its outcome unknown here, so the local copy
  // is left alone. Otherwise it is applied once sent, and a nil value erases its key.
  if (!expected) applyChanges(room_.props, changes);
  return true;
}

bool RoomClient::setRoomOpen(bool open) {
  if (!requireRoom("setRoomOpen") || !isMasterClient()) return false;
  // Only the master client gets this far, and the local flag changes before the message goes out.
  room_.open = open;
  return sendReliable(msg::SetRoomFlags{open, std::nullopt});
}

bool RoomClient::setRoomVisible(bool visible) {
  if (!requireRoom("setRoomVisible") || !isMasterClient()) return false;
  room_.visible = visible;
  return sendReliable(msg::SetRoomFlags{std::nullopt, visible});
}

const Player* RoomClient::localPlayer() const {
  return findPlayer(localNumber_);
}

// The pointer leads into players_, so do not keep it across changes to that list.
const Player* RoomClient::findPlayer(int32_t number) const {
  for (const Player& p : players_)
    if (p.number == number) return &p;
  return nullptr;
}

void RoomClient::setPlayerName(const std::string& wanted) {
  const std::string name = cleanName(wanted);
  // The name is kept even when not connected; only the message depends on the connection.
  name_ = name;
  for (Player& p : players_)
    if (p.isLocal) p.name = name;
  if (connectionState() == ConnectionState::Connected) sendReliable(msg::SetName{name});
}

bool RoomClient::setPlayerProperties(const Table& changes, const Table* expected) {
  const bool connected = connectionState() == ConnectionState::Connected;
  if (connected && !sendReliable(msg::SetPlayerProps{changes, optionalTable(expected)}))
    return false;
  if (!expected) {
    applyChanges(localProps_, changes);
    for (Player& p : players_)
      if (p.isLocal) p.properties = localProps_;
  }
  // Offline, a plain change is kept in localProps_ and succeeds, while one with expected values
  // changes nothing and returns false, as there is no server to compare them.
  return connected || !expected;
}

}  // namespace kostka::room
