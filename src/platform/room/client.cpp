#include "platform/room/client.h"

#include <algorithm>
#include <chrono>

#include "engine/log.h"
#include "engine/settings.h"
#include "platform/net/codec.h"
#include "platform/net/text.h"
#include "platform/net/transport.h"
#include "platform/room/messages.h"
#include "platform/room/server.h"

namespace kostka::room {

using net::Array;
using net::field;
using net::Table;
using net::Value;

const char* connectionStateName(ConnectionState s) {
  switch (s) {
    case ConnectionState::Disconnected:
      return "Disconnected";
    case ConnectionState::Connecting:
      return "Connecting";
    case ConnectionState::InitializingApplication:
      return "InitializingApplication";
    case ConnectionState::Connected:
      return "Connected";
    case ConnectionState::Disconnecting:
      return "Disconnecting";
  }
  return "?";
}

const char* clientStateName(ClientState s) {
  switch (s) {
    case ClientState::Disconnected:
      return "Disconnected";
    case ClientState::Connecting:
      return "Connecting";
    case ClientState::InitializingApplication:
      return "InitializingApplication";
    case ClientState::ConnectedToMaster:
      return "ConnectedToMaster";
    case ClientState::JoiningLobby:
      return "JoiningLobby";
    case ClientState::JoinedLobby:
      return "JoinedLobby";
    case ClientState::Joining:
      return "Joining";
    case ClientState::Joined:
      return "Joined";
    case ClientState::Leaving:
      return "Leaving";
    case ClientState::Disconnecting:
      return "Disconnecting";
  }
  return "?";
}

namespace {

double steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

Table optionsTable(const RoomOptions& o) {
  Array keys;
  for (const std::string& k : o.lobbyProperties) keys.emplace_back(k);
  Table t;
  t.emplace("open", o.open);
  t.emplace("visible", o.visible);
  t.emplace("maxPlayers", o.maxPlayers);
  t.emplace("props", o.properties);
  t.emplace("lobbyKeys", std::move(keys));
  return t;
}

std::optional<Table> optionalTable(const Table* t) {
  return t ? std::optional<Table>(*t) : std::nullopt;
}

void applyChanges(Table& t, const Table& changes) {
  for (const auto& [k, v] : changes) {
    if (v.isNil())
      t.erase(k);
    else
      t[k] = v;
  }
}

// Names as the server keeps them (it cleans them the same way).
std::string cleanName(const std::string& name) {
  return net::cleanName(name, Limits::kMaxNameLength);
}

}  // namespace

RoomClient::RoomClient(RoomListener* listener) : listener_(listener) {}
RoomClient::~RoomClient() = default;

double RoomClient::localSeconds() const {
  return clock_ ? clock_() : steadySeconds();
}

double RoomClient::attemptSeconds() const {
  return attempt_.clock ? attempt_.clock() : steadySeconds();
}

// The transport has had no answer within the limit (redirects start a new attempt).
bool RoomClient::attemptRunOut() const {
  return state_ == ClientState::Connecting && attempt_.seconds > 0 &&
         attemptSeconds() - attemptStarted_ >= attempt_.seconds;
}

ConnectionState RoomClient::connectionState() const {
  switch (state_) {
    case ClientState::Disconnected:
      return ConnectionState::Disconnected;
    case ClientState::Connecting:
      return ConnectionState::Connecting;
    case ClientState::InitializingApplication:
      return ConnectionState::InitializingApplication;
    case ClientState::Disconnecting:
      return ConnectionState::Disconnecting;
    default:
      return ConnectionState::Connected;
  }
}

// ---- connection

bool RoomClient::openHost(const std::string& address, uint16_t port, uint32_t timeoutMs,
                          std::string& error) {
  net::HostConfig cfg;
  cfg.timeoutMs = timeoutMs;
  cfg.maxPacketSize = 4 * Limits::kMaxMessageBytes;  // a long room list comes in one packet
  cfg.maxWaitingData = 16 * Limits::kMaxMessageBytes;
  host_ = net::Host::create(cfg, &error);
  if (host_) peer_ = host_->connect(address, port, uint32_t(kProtocolVersion), &error);
  if (host_ && peer_) return true;
  host_.reset();
  peer_ = 0;
  return false;
}

bool RoomClient::connect(const ConnectOptions& options) {
  if (state_ != ClientState::Disconnected) return false;
  std::string error;
  timeoutMs_ = options.timeoutMs;
  if (!openHost(options.address, options.port, options.timeoutMs, error)) {
    lastError_ = "cannot connect to the room service: " + error;
    log::warning("room client: {}", lastError_);
    if (listener_) listener_->connectionFailed(lastError_);
    return false;
  }
  target_ = fmt::format("{}:{}", options.address, options.port);
  nodeAddress_ = target_;
  address_ = options.address;
  appVersion_ = options.appVersion;
  clock_ = options.clock;
  attempt_ = options.attempt;
  attemptStarted_ = attemptSeconds();
  nextTimeRequest_ = 0;
  if (!options.playerName.empty()) name_ = cleanName(options.playerName);
  lastError_.clear();
  state_ = ClientState::Connecting;
  return true;
}

bool RoomClient::connectUsingSettings(const std::string& appVersion,
                                      const std::string& playerName) {
  ConnectOptions o;
  o.appVersion = appVersion;
  o.playerName = playerName;
  o.attempt = settingsAttempt_;
  o.address = settings::get("room.server", "");
  if (o.address.empty()) {
    // The embedded server takes the room port, so a second game on this machine finds the
    // first one's rooms: when the port is taken, that game's server is the one to join.
    ServerOptions so;
    so.appVersion = appVersion;
    so.templates = wireTemplates();
    so.port = uint16_t(settings::getInt("room.port", 7650));
    EmbeddedServer e = startEmbeddedServer(so);
    o.address = "127.0.0.1";
    o.port = e.port;
    if (e.port == 0) {
      log::info("room client: port {} is taken ({}); joining the room service there", so.port,
                e.error);
      o.port = so.port;
    }
  } else {
    // "host:port" names its own port; a bare host uses room.port.
    o.port = uint16_t(settings::getInt("room.port", 7650));
    const size_t colon = o.address.rfind(':');
    if (colon != std::string::npos && o.address.find(':') == colon) {
      const std::string port = o.address.substr(colon + 1);
      if (!port.empty() && port.size() <= 5 &&
          port.find_first_not_of("0123456789") == std::string::npos && std::stoi(port) > 0 &&
          std::stoi(port) <= 65535) {
        o.port = uint16_t(std::stoi(port));
        o.address.resize(colon);
      }
    }
  }
  return connect(o);
}

std::string RoomClient::healthUrlUsingSettings(const std::string& appVersion) {
  const std::string server = settings::get("room.server", "");
  if (!server.empty())
    return fmt::format("http://{}:{}/health", server, settings::getInt("room.http_port", 7652));
  ServerOptions so;
  so.appVersion = appVersion;
  so.templates = wireTemplates();
  const EmbeddedServer e = startEmbeddedServer(so);
  return e.httpPort == 0 ? std::string() : fmt::format("http://127.0.0.1:{}/health", e.httpPort);
}

void RoomClient::disconnect() {
  if (!host_ || state_ == ClientState::Disconnecting || state_ == ClientState::Disconnected) return;
  if (state_ == ClientState::Connecting) {
    closed("disconnected before the connection was made", false);
    return;
  }
  host_->disconnect(peer_, uint32_t(CloseCode::Goodbye));
  host_->flush();
  state_ = ClientState::Disconnecting;
}

void RoomClient::closed(const std::string& reason, bool failedToConnect) {
  const bool wasConnecting = state_ == ClientState::Connecting;
  redirecting_ = false;
  pendingJoin_.clear();
  host_.reset();
  peer_ = 0;
  state_ = ClientState::Disconnected;
  resetRoom();
  roomList_.clear();
  roomPages_.clear();
  samples_.clear();
  synced_ = false;
  timeRequests_ = 0;
  lastError_ = reason;
  if (!listener_) return;
  if (failedToConnect || wasConnecting)
    listener_->connectionFailed(reason);
  else
    listener_->disconnected(reason);
}

void RoomClient::service() {
  // Calls to "all" that we sent run here too, in the order they were made.
  if (!localCalls_.empty()) {
    std::vector<LocalCall> calls;
    calls.swap(localCalls_);
    for (LocalCall& c : calls)
      if (inRoom() && viewStore_.count(c.view) && listener_)
        listener_->remoteCall(c.view, c.method, c.args, CallInfo{localNumber_, c.time});
  }
  if (!host_) return;
  std::vector<net::NetEvent> events;
  host_->service(events, 0);
  if (events.empty() && attemptRunOut()) {
    log::info("room client: no answer from the room service in {} s; this attempt is given up",
              attempt_.seconds);
    closed("cannot reach the room service at " + target_, true);
    return;
  }
  for (net::NetEvent& e : events) {
    if (!host_) break;  // a callback disconnected us
    switch (e.type) {
      case net::NetEvent::Type::Connected:
        state_ = ClientState::InitializingApplication;
        sendReliable(msg::Hello{kProtocolVersion, appVersion_, name_});
        break;
      case net::NetEvent::Type::Disconnected: {
        std::string reason;
        if (!lastError_.empty())
          reason = lastError_;  // the server said why (refused)
        else if (state_ == ClientState::Connecting)
          reason = "cannot reach the room service at " + target_;
        else if (state_ == ClientState::Disconnecting)
          reason = "disconnected";
        else if (e.timedOut)
          reason = "the room service stopped answering";
        else
          reason = "the room service closed the connection";
        const bool refused = state_ == ClientState::InitializingApplication;
        closed(reason, refused);
        return;  // the rest came from a connection that is gone
      }
      case net::NetEvent::Type::Received: {
        Value message;
        std::string why;
        ++handled_;
        if (!net::decode(e.payload, message, &why)) {
          log::warning("room client: dropped an undecodable message: {}", why);
          break;
        }
        handle(message);
        break;
      }
    }
  }
  if (host_ && connectionState() == ConnectionState::Connected &&
      localSeconds() >= nextTimeRequest_)
    requestTime();
  if (host_) host_->flush();
}

void RoomClient::requestTime() {
  // A few quick samples at first, then one now and then to follow drift.
  ++timeRequests_;
  nextTimeRequest_ = localSeconds() + (timeRequests_ < 5 ? 0.2 : 5.0);
  sendReliable(msg::TimeRequest{localSeconds()});
}

double RoomClient::time() const {
  return synced_ ? localSeconds() + offset_ : 0.0;
}

template <class M>
bool RoomClient::sendReliable(const M& message) {
  std::vector<uint8_t> bytes = wire::encode(message);
  // The server would drop it; say so now rather than let the connection stall on it.
  if (bytes.size() > Limits::kMaxMessageBytes) {
    const std::string why =
        fmt::format("the message is {} bytes, more than the {} the room service takes",
                    bytes.size(), Limits::kMaxMessageBytes);
    log::error("room client: {} refused: {}", M::kName, why);
    if (listener_) listener_->requestFailed(M::kName, why);
    return false;
  }
  return sendReliable(bytes);
}

bool RoomClient::sendReliable(const std::vector<uint8_t>& bytes) {
  if (!host_ || !host_->send(peer_, net::Channel::Reliable, bytes)) return false;
  ++sent_;
  return true;
}

void RoomClient::flush() {
  if (host_) host_->flush();
}

bool RoomClient::transportQuiet() const {
  return !host_ || host_->quiet();
}

// ---- incoming

void RoomClient::handle(Value& message) {
  const int32_t code = wire::codeOf(message);
  if (code == 0) {
    log::warning("room client: dropped a message that is not one");
    return;
  }
  // Reads the message as M; a malformed one is logged and dropped.
  auto read = [&](auto& m) {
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
        if (!localProps_.empty()) sendReliable(msg::SetPlayerProps{localProps_, std::nullopt});
        requestTime();
        sendReliable(msg::Placed{});
        sendReliable(pendingJoin_);
        return;
      }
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
      samples_.push_back({rtt, m.serverTime + rtt / 2 - now});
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
      resetRoom();
      state_ = ClientState::ConnectedToMaster;
      if (listener_) listener_->leftRoom();
      return;
    }
    default:
      break;
  }
  // Room events: meaningless outside a room (late ones after leaving are dropped).
  if (inRoom()) handleRoomEvent(Msg(code), message);
}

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
      Player gone = *it;
      players_.erase(it);
      if (listener_) listener_->playerLeft(gone);
      return;
    }
    case Msg::MasterChanged: {
      msg::MasterChanged m;
      if (!read(m)) return;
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
      propsSender_ = 0;
      return;
    }
    case Msg::PlayerProps: {
      msg::PlayerProps m;
      if (!read(m)) return;
      auto it = player(m.number);
      if (it == players_.end()) return;
      applyChanges(it->properties, m.changes);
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
      v.mode = OwnershipMode(std::min<uint8_t>(m.ownership, uint8_t(OwnershipMode::Request)));
      addView(std::move(v));
      if (listener_) listener_->objectCreated(viewStore_.at(m.view));
      return;
    }
    case Msg::ObjectDestroyed: {
      msg::ObjectDestroyed m;
      if (!read(m) || !viewStore_.count(m.view)) return;
      removeView(m.view);
      if (listener_) listener_->objectDestroyed(m.view);
      return;
    }
    case Msg::OwnerChanged: {
      msg::OwnerChanged m;
      if (!read(m)) return;
      auto it = viewStore_.find(m.view);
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
  state_ = ClientState::Joined;
  if (listener_) listener_->joinedRoom();
}

void RoomClient::resetRoom() {
  room_ = RoomState{};
  players_.clear();
  localNumber_ = 0;
  master_ = 0;
  viewStore_.clear();
  viewOrder_.clear();
  localCalls_.clear();
}

// ---- lobby and matchmaking

bool RoomClient::joinLobby() {
  if (state_ != ClientState::ConnectedToMaster) return false;
  state_ = ClientState::JoiningLobby;
  return sendReliable(msg::JoinLobby{});
}

bool RoomClient::leaveLobby() {
  if (state_ != ClientState::JoinedLobby) return false;
  return sendReliable(msg::LeaveLobby{});
}

bool RoomClient::startJoin(const std::vector<uint8_t>& bytes) {
  if (state_ != ClientState::ConnectedToMaster && state_ != ClientState::JoinedLobby) return false;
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
  auto failJoin = [&](const std::string& why) {
    log::warning("room client: {}", why);
    state_ = beforeJoin_;
    pendingJoin_.clear();
    if (listener_) listener_->joinRoomFailed(JoinError::Unavailable, why);
  };
  // Placement never sends a client on twice; more than a couple of hops is a fault somewhere.
  if (++redirects_ > 3) return failJoin("the room service redirected this join too often");
  const auto colon = address.rfind(':');
  const int port = colon == std::string::npos ? 0 : std::atoi(address.c_str() + colon + 1);
  if (port < 1 || port > 65535)
    return failJoin("the room service redirected to a bad address '" + address + "'");
  // A random join sent to a room on another node joins that room by name there.
  Value pending;
  if (!room.empty() && net::decode(pendingJoin_, pending) &&
      wire::codeOf(pending) == int32_t(Msg::JoinRandom))
    pendingJoin_ = wire::encode(msg::JoinRoom{room, std::nullopt});
  host_->disconnect(peer_, uint32_t(CloseCode::Goodbye));
  host_->flush();
  host_.reset();
  samples_.clear();  // another node, another clock
  synced_ = false;
  timeRequests_ = 0;
  std::string error;
  // No host: another worker of the same server, at the host already used.
  const std::string host = colon == 0 ? address_ : address.substr(0, colon);
  if (!openHost(host, uint16_t(port), timeoutMs_, error)) {
    closed("cannot reach the room service at " + address + ": " + error, true);
    return;
  }
  log::info("room client: redirected to {}", address);
  address_ = host;
  target_ = fmt::format("{}:{}", host, port);
  if (colon != 0) {
    ++nodeRedirects_;
    nodeAddress_ = target_;
  }
  redirecting_ = true;
  beforeJoin_ = ClientState::ConnectedToMaster;  // the new node has not seen us in its lobby
  state_ = ClientState::Connecting;
  attemptStarted_ = attemptSeconds();
}

bool RoomClient::createRoom(const std::string& name, const RoomOptions& options) {
  return startJoin(wire::encode(msg::CreateRoom{name, optionsTable(options)}));
}

bool RoomClient::joinRoom(const std::string& name) {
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
  if (!expected) applyChanges(room_.props, changes);
  return true;
}

bool RoomClient::setRoomOpen(bool open) {
  if (!requireRoom("setRoomOpen") || !isMasterClient()) return false;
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

const Player* RoomClient::findPlayer(int32_t number) const {
  for (const Player& p : players_)
    if (p.number == number) return &p;
  return nullptr;
}

void RoomClient::setPlayerName(const std::string& wanted) {
  const std::string name = cleanName(wanted);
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
  return connected || !expected;
}

// ---- objects

int32_t RoomClient::nextViewNumber() {
  const int32_t base = localNumber_ * kViewsPerPlayer;
  for (int32_t i = 0; i < kViewsPerPlayer - 1; ++i) {
    const int32_t k = nextView_;
    nextView_ = nextView_ % (kViewsPerPlayer - 1) + 1;
    if (!viewStore_.count(base + k)) return base + k;
  }
  return 0;
}

void RoomClient::addView(View v) {
  const int32_t n = v.number;
  viewStore_[n] = std::move(v);
  viewOrder_.push_back(n);
}

void RoomClient::removeView(int32_t view) {
  viewStore_.erase(view);
  std::erase(viewOrder_, view);
}

int32_t RoomClient::create(const std::string& templateName, Vec3 position, Quat rotation,
                           uint8_t group, const Array& data, OwnershipMode mode, bool roomOwned) {
  if (!requireRoom("createObject")) return 0;
  const int32_t number = nextViewNumber();
  if (number == 0) {
    log::error("room client: no free view number left for player {}", localNumber_);
    return 0;
  }
  View v;
  v.number = number;
  v.templateName = templateName;
  v.position = position;
  v.rotation = rotation;
  v.group = group;
  v.data = data;
  v.owner = roomOwned ? 0 : localNumber_;
  v.creator = v.owner;
  v.mode = mode;
  if (!sendReliable(msg::CreateObject{number, templateName, position, rotation, group, data,
                                      roomOwned, uint8_t(mode)}))
    return 0;
  addView(std::move(v));
  return number;
}

int32_t RoomClient::createObject(const std::string& templateName, Vec3 position, Quat rotation,
                                 uint8_t group, const Array& data, OwnershipMode mode) {
  return create(templateName, position, rotation, group, data, mode, false);
}

int32_t RoomClient::createRoomObject(const std::string& templateName, Vec3 position, Quat rotation,
                                     uint8_t group, const Array& data, OwnershipMode mode) {
  return create(templateName, position, rotation, group, data, mode, true);
}

bool RoomClient::destroyObject(int32_t view) {
  if (!requireRoom("destroyObject") || !isMine(view)) return false;
  removeView(view);
  return sendReliable(msg::DestroyObject{view});
}

const View* RoomClient::findView(int32_t view) const {
  auto it = viewStore_.find(view);
  return it == viewStore_.end() ? nullptr : &it->second;
}

bool RoomClient::isMine(int32_t view) const {
  const View* v = findView(view);
  if (!v || !inRoom()) return false;
  return v->owner == localNumber_ || (v->owner == 0 && master_ == localNumber_);
}

int32_t RoomClient::ownerOf(int32_t view) const {
  const View* v = findView(view);
  return v ? v->owner : 0;
}

bool RoomClient::transferOwnership(int32_t view, int32_t playerNumber) {
  if (!requireRoom("transferOwnership")) return false;
  auto it = viewStore_.find(view);
  if (it == viewStore_.end()) return false;
  if (playerNumber != 0 && !findPlayer(playerNumber)) return false;
  const bool takeover = it->second.mode == OwnershipMode::Takeover && playerNumber == localNumber_;
  if (!isMine(view) && !takeover) return false;
  it->second.owner = playerNumber;
  return sendReliable(msg::TransferOwnership{view, playerNumber});
}

bool RoomClient::requestOwnership(int32_t view) {
  if (!requireRoom("requestOwnership") || !findView(view) || isMine(view)) return false;
  return sendReliable(msg::RequestOwnership{view});
}

// ---- calls and streams

bool RoomClient::call(int32_t view, const std::string& method, CallTarget target,
                      const Array& args) {
  if (!requireRoom("call") || !findView(view) || target == CallTarget::Player) return false;
  const bool local = target == CallTarget::All || target == CallTarget::AllBuffered ||
                     (target == CallTarget::MasterClient && isMasterClient());
  if (local) localCalls_.push_back({view, method, args, time()});
  if (target == CallTarget::MasterClient && isMasterClient()) return true;
  return sendReliable(msg::Call{view, method, uint8_t(target), 0, args});
}

bool RoomClient::callPlayer(int32_t view, const std::string& method, int32_t playerNumber,
                            const Array& args) {
  if (!requireRoom("callPlayer") || !findView(view) || !findPlayer(playerNumber)) return false;
  if (playerNumber == localNumber_) {
    localCalls_.push_back({view, method, args, time()});
    return true;
  }
  return sendReliable(msg::Call{view, method, uint8_t(CallTarget::Player), playerNumber, args});
}

bool RoomClient::sendStream(int32_t view, const Array& values) {
  if (!inRoom() || !isMine(view)) return false;
  const std::vector<uint8_t> bytes = wire::encode(msg::Stream{view, values});
  if (bytes.size() > Limits::kMaxStreamBytes) {
    log::error("room client: a stream of {} bytes is refused (at most {})", bytes.size(),
               Limits::kMaxStreamBytes);
    return false;
  }
  if (!host_->send(peer_, net::Channel::Unreliable, bytes)) return false;
  ++sent_;
  return true;
}

}  // namespace kostka::room
