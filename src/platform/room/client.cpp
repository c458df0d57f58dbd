#include "platform/room/client.h"

#include <algorithm>
#include <chrono>

#include "engine/log.h"
#include "engine/settings.h"
#include "platform/net/codec.h"
#include "platform/net/transport.h"
#include "platform/room/server.h"
#include "platform/room/wire.h"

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

void applyChanges(Table& t, const Table& changes) {
  for (const auto& [k, v] : changes) {
    if (v.isNil())
      t.erase(k);
    else
      t[k] = v;
  }
}

// A player entry of the wire: [number, name, properties].
bool readPlayer(const Value& v, Player& out) {
  const Array* a = v.as<Array>();
  if (!a) return false;
  const int32_t* n = field<int32_t>(*a, 0);
  const std::string* name = field<std::string>(*a, 1);
  const Table* props = field<Table>(*a, 2);
  if (!n || !name || !props) return false;
  out.number = *n;
  out.name = *name;
  out.properties = *props;
  return true;
}

// What the server accepts as a name: no control characters, at most kMaxNameLength bytes
// (cut at a character boundary).
std::string cleanName(const std::string& name) {
  std::string out;
  for (unsigned char c : name)
    if (c >= 0x20 && c != 0x7f) out += char(c);
  if (out.size() > Limits::kMaxNameLength) {
    size_t n = Limits::kMaxNameLength;
    while (n > 0 && (uint8_t(out[n]) & 0xc0) == 0x80) --n;
    out.resize(n);
  }
  return out;
}

}  // namespace

RoomClient::RoomClient(RoomListener* listener) : listener_(listener) {}
RoomClient::~RoomClient() = default;

double RoomClient::localSeconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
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

bool RoomClient::connect(const ConnectOptions& options) {
  if (state_ != ClientState::Disconnected) return false;
  net::HostConfig cfg;
  cfg.timeoutMs = options.timeoutMs;
  cfg.maxPacketSize = 4 * Limits::kMaxMessageBytes;  // a long room list comes in one packet
  cfg.maxWaitingData = 16 * Limits::kMaxMessageBytes;
  std::string error;
  host_ = net::Host::create(cfg, &error);
  if (host_)
    peer_ = host_->connect(options.address, options.port, uint32_t(kProtocolVersion), &error);
  if (!host_ || !peer_) {
    host_.reset();
    lastError_ = "cannot connect to the room service: " + error;
    log::warning("room client: {}", lastError_);
    if (listener_) listener_->connectionFailed(lastError_);
    return false;
  }
  target_ = fmt::format("{}:{}", options.address, options.port);
  appVersion_ = options.appVersion;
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
  o.address = settings::get("room.server", "");
  if (o.address.empty()) {
    ServerOptions so;
    so.appVersion = appVersion;
    EmbeddedServer e = startEmbeddedServer(so);
    if (e.port == 0) {
      lastError_ = "the embedded room server did not start: " + e.error;
      log::error("room client: {}", lastError_);
      if (listener_) listener_->connectionFailed(lastError_);
      return false;
    }
    o.address = "127.0.0.1";
    o.port = e.port;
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
  host_.reset();
  peer_ = 0;
  state_ = ClientState::Disconnected;
  resetRoom();
  roomList_.clear();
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
  for (net::NetEvent& e : events) {
    if (!host_) break;  // a callback disconnected us
    switch (e.type) {
      case net::NetEvent::Type::Connected:
        state_ = ClientState::InitializingApplication;
        sendReliable(wire::make(Msg::Hello, kProtocolVersion, appVersion_, name_));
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
  sendReliable(wire::make(Msg::TimeRequest, localSeconds()));
}

double RoomClient::time() const {
  return synced_ ? localSeconds() + offset_ : 0.0;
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

void RoomClient::handle(const Value& message) {
  const Array* mp = message.as<Array>();
  const int32_t* code = mp ? field<int32_t>(*mp, 0) : nullptr;
  if (!code) {
    log::warning("room client: dropped a message that is not one");
    return;
  }
  const Array& m = *mp;
  auto bad = [&] { log::warning("room client: dropped a malformed message {}", *code); };
  switch (Msg(*code)) {
    case Msg::Welcome: {
      const std::string* name = field<std::string>(m, 3);
      if (!name) return bad();
      name_ = *name;
      state_ = ClientState::ConnectedToMaster;
      if (!localProps_.empty()) sendReliable(wire::make(Msg::SetPlayerProps, localProps_, Value()));
      requestTime();
      if (listener_) listener_->connectedToMaster();
      return;
    }
    case Msg::Refused: {
      const std::string* why = field<std::string>(m, 2);
      lastError_ = why ? *why : "refused by the room service";
      log::warning("room client: {}", lastError_);
      return;
    }
    case Msg::Time: {
      const double* sent = field<double>(m, 1);
      const double* server = field<double>(m, 2);
      if (!sent || !server) return bad();
      const double now = localSeconds();
      const double rtt = std::max(0.0, now - *sent);
      samples_.push_back({rtt, *server + rtt / 2 - now});
      if (samples_.size() > 8) samples_.erase(samples_.begin());
      // The quickest answer says the most about where the server's clock is.
      offset_ = std::min_element(samples_.begin(), samples_.end(), [](auto& a, auto& b) {
                  return a.rtt < b.rtt;
                })->offset;
      synced_ = true;
      return;
    }
    case Msg::LobbyJoined:
      state_ = ClientState::JoinedLobby;
      if (listener_) listener_->joinedLobby();
      return;
    case Msg::LobbyLeft:
      if (state_ == ClientState::JoinedLobby) state_ = ClientState::ConnectedToMaster;
      if (listener_) listener_->leftLobby();
      return;
    case Msg::RoomList: {
      const Array* list = field<Array>(m, 1);
      if (!list) return bad();
      std::vector<RoomInfo> rooms;
      for (const Value& v : *list) {
        const Array* a = v.as<Array>();
        if (!a) continue;
        const std::string* name = field<std::string>(*a, 0);
        const int32_t* count = field<int32_t>(*a, 1);
        const int32_t* max = field<int32_t>(*a, 2);
        const bool* open = field<bool>(*a, 3);
        const Table* props = field<Table>(*a, 4);
        if (!name || !count || !max || !open || !props) continue;
        rooms.push_back({*name, *count, *max, *open, *props});
      }
      roomList_ = std::move(rooms);
      if (listener_) listener_->roomListUpdated();
      return;
    }
    case Msg::Joined:
      return onJoined(m);
    case Msg::JoinFailed: {
      const int32_t* err = field<int32_t>(m, 1);
      const std::string* why = field<std::string>(m, 2);
      if (!err || !why) return bad();
      if (state_ == ClientState::Joining) state_ = beforeJoin_;
      log::info("room client: join failed: {}", *why);
      if (listener_) listener_->joinRoomFailed(JoinError(*err), *why);
      return;
    }
    case Msg::Failed: {
      const std::string* op = field<std::string>(m, 1);
      const std::string* why = field<std::string>(m, 2);
      if (!op || !why) return bad();
      log::info("room client: the server refused {}: {}", *op, *why);
      if (listener_) listener_->requestFailed(*op, *why);
      return;
    }
    case Msg::Left:
      resetRoom();
      state_ = ClientState::ConnectedToMaster;
      if (listener_) listener_->leftRoom();
      return;
    default:
      break;
  }
  // Room events: meaningless outside a room (late ones after leaving are dropped).
  if (!inRoom()) return;
  switch (Msg(*code)) {
    case Msg::PlayerEntered: {
      Player p;
      Array entry(m.begin() + 1, m.end());
      if (!readPlayer(Value(std::move(entry)), p)) return bad();
      players_.push_back(p);
      if (listener_) listener_->playerEntered(players_.back());
      return;
    }
    case Msg::PlayerLeft: {
      const int32_t* n = field<int32_t>(m, 1);
      if (!n) return bad();
      auto it =
          std::find_if(players_.begin(), players_.end(), [&](auto& p) { return p.number == *n; });
      if (it == players_.end()) return;
      Player gone = *it;
      players_.erase(it);
      if (listener_) listener_->playerLeft(gone);
      return;
    }
    case Msg::MasterChanged: {
      const int32_t* n = field<int32_t>(m, 1);
      if (!n) return bad();
      master_ = *n;
      if (const Player* p = findPlayer(master_); p && listener_)
        listener_->masterClientSwitched(*p);
      return;
    }
    case Msg::RoomProps: {
      const int32_t* sender = field<int32_t>(m, 1);
      const Table* props = field<Table>(m, 2);
      if (!sender || !props) return bad();
      applyChanges(room_.props, *props);
      propsSender_ = *sender;
      if (listener_) listener_->roomPropertiesChanged(*props);
      propsSender_ = 0;
      return;
    }
    case Msg::PlayerProps: {
      const int32_t* n = field<int32_t>(m, 1);
      const Table* props = field<Table>(m, 3);
      if (!n || !props) return bad();
      auto it =
          std::find_if(players_.begin(), players_.end(), [&](auto& p) { return p.number == *n; });
      if (it == players_.end()) return;
      applyChanges(it->properties, *props);
      if (it->isLocal) localProps_ = it->properties;
      if (listener_) listener_->playerPropertiesChanged(*it, *props);
      return;
    }
    case Msg::PlayerName: {
      const int32_t* n = field<int32_t>(m, 1);
      const std::string* name = field<std::string>(m, 2);
      if (!n || !name) return bad();
      auto it =
          std::find_if(players_.begin(), players_.end(), [&](auto& p) { return p.number == *n; });
      if (it == players_.end()) return;
      it->name = *name;
      if (listener_) listener_->playerNameChanged(*it);
      return;
    }
    case Msg::RoomFlags: {
      const bool* open = field<bool>(m, 1);
      const bool* visible = field<bool>(m, 2);
      if (!open || !visible) return bad();
      room_.open = *open;
      room_.visible = *visible;
      return;
    }
    case Msg::ObjectCreated: {
      View v;
      const int32_t* view = field<int32_t>(m, 1);
      const std::string* tmpl = field<std::string>(m, 2);
      const Vec3* pos = field<Vec3>(m, 3);
      const Quat* rot = field<Quat>(m, 4);
      const uint8_t* group = field<uint8_t>(m, 5);
      const Array* data = field<Array>(m, 6);
      const int32_t* owner = field<int32_t>(m, 7);
      const int32_t* creator = field<int32_t>(m, 8);
      const uint8_t* mode = field<uint8_t>(m, 9);
      if (!view || !tmpl || !pos || !rot || !group || !data || !owner || !creator || !mode)
        return bad();
      v.number = *view;
      v.templateName = *tmpl;
      v.position = *pos;
      v.rotation = *rot;
      v.group = *group;
      v.data = *data;
      v.owner = *owner;
      v.creator = *creator;
      v.mode = OwnershipMode(std::min<uint8_t>(*mode, uint8_t(OwnershipMode::Request)));
      if (viewStore_.count(v.number)) return;
      addView(v);
      if (listener_) listener_->objectCreated(viewStore_.at(v.number));
      return;
    }
    case Msg::ObjectDestroyed: {
      const int32_t* view = field<int32_t>(m, 1);
      if (!view) return bad();
      if (!viewStore_.count(*view)) return;
      removeView(*view);
      if (listener_) listener_->objectDestroyed(*view);
      return;
    }
    case Msg::OwnerChanged: {
      const int32_t* view = field<int32_t>(m, 1);
      const int32_t* owner = field<int32_t>(m, 2);
      if (!view || !owner) return bad();
      auto it = viewStore_.find(*view);
      if (it == viewStore_.end() || it->second.owner == *owner) return;
      const int32_t previous = it->second.owner;
      it->second.owner = *owner;
      if (listener_) listener_->ownershipChanged(it->second, previous);
      return;
    }
    case Msg::OwnershipRequested: {
      const int32_t* view = field<int32_t>(m, 1);
      const int32_t* who = field<int32_t>(m, 2);
      if (!view || !who) return bad();
      const View* v = findView(*view);
      const Player* p = findPlayer(*who);
      if (v && p && listener_) listener_->ownershipRequested(*v, *p);
      return;
    }
    case Msg::CallEvent: {
      const int32_t* view = field<int32_t>(m, 1);
      const std::string* method = field<std::string>(m, 2);
      const int32_t* sender = field<int32_t>(m, 3);
      const Array* args = field<Array>(m, 4);
      const double* t = field<double>(m, 5);
      if (!view || !method || !sender || !args || !t) return bad();
      if (viewStore_.count(*view) && listener_)
        listener_->remoteCall(*view, *method, *args, CallInfo{*sender, *t});
      return;
    }
    case Msg::StreamEvent: {
      const int32_t* view = field<int32_t>(m, 1);
      const int32_t* sender = field<int32_t>(m, 2);
      const double* t = field<double>(m, 3);
      const Array* values = field<Array>(m, 4);
      if (!view || !sender || !t || !values) return bad();
      if (viewStore_.count(*view) && listener_)
        listener_->streamReceived(*view, *values, CallInfo{*sender, *t});
      return;
    }
    default:
      log::warning("room client: dropped an unknown message {}", *code);
      return;
  }
}

void RoomClient::onJoined(const Array& m) {
  const std::string* name = field<std::string>(m, 1);
  const int32_t* number = field<int32_t>(m, 2);
  const int32_t* master = field<int32_t>(m, 3);
  const bool* open = field<bool>(m, 4);
  const bool* visible = field<bool>(m, 5);
  const int32_t* maxPlayers = field<int32_t>(m, 6);
  const Table* props = field<Table>(m, 7);
  const Array* keys = field<Array>(m, 8);
  const Array* players = field<Array>(m, 9);
  if (!name || !number || !master || !open || !visible || !maxPlayers || !props || !keys ||
      !players) {
    log::warning("room client: dropped a malformed join answer");
    return;
  }
  resetRoom();
  room_.name = *name;
  room_.open = *open;
  room_.visible = *visible;
  room_.maxPlayers = *maxPlayers;
  room_.props = *props;
  for (const Value& k : *keys)
    if (auto s = k.as<std::string>()) room_.lobbyKeys.push_back(*s);
  localNumber_ = *number;
  master_ = *master;
  for (const Value& v : *players) {
    Player p;
    if (!readPlayer(v, p)) continue;
    p.isLocal = p.number == localNumber_;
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
  return sendReliable(wire::make(Msg::JoinLobby));
}

bool RoomClient::leaveLobby() {
  if (state_ != ClientState::JoinedLobby) return false;
  return sendReliable(wire::make(Msg::LeaveLobby));
}

bool RoomClient::startJoin(const std::vector<uint8_t>& bytes) {
  if (state_ != ClientState::ConnectedToMaster && state_ != ClientState::JoinedLobby) return false;
  beforeJoin_ = state_;
  state_ = ClientState::Joining;
  return sendReliable(bytes);
}

bool RoomClient::createRoom(const std::string& name, const RoomOptions& options) {
  return startJoin(wire::make(Msg::CreateRoom, name, optionsTable(options)));
}

bool RoomClient::joinRoom(const std::string& name) {
  return startJoin(wire::make(Msg::JoinRoom, name, Value()));
}

bool RoomClient::joinOrCreateRoom(const std::string& name, const RoomOptions& options) {
  return startJoin(wire::make(Msg::JoinRoom, name, optionsTable(options)));
}

bool RoomClient::joinRandomRoom(const Table& match, int32_t maxPlayers) {
  return startJoin(wire::make(Msg::JoinRandom, match, maxPlayers, Value()));
}

bool RoomClient::joinRandomOrCreateRoom(const Table& match, const std::string& name,
                                        const RoomOptions& options) {
  return startJoin(
      wire::make(Msg::JoinRandom, match, int32_t(0), wire::array(name, optionsTable(options))));
}

bool RoomClient::leaveRoom() {
  if (!inRoom()) return false;
  state_ = ClientState::Leaving;
  return sendReliable(wire::make(Msg::LeaveRoom));
}

// ---- room and players

bool RoomClient::requireRoom(const char* op) const {
  if (inRoom()) return true;
  log::warning("room client: {} needs a room", op);
  return false;
}

bool RoomClient::setRoomProperties(const Table& changes, const Table* expected) {
  if (!requireRoom("setRoomProperties")) return false;
  if (!expected) applyChanges(room_.props, changes);
  return sendReliable(
      wire::make(Msg::SetRoomProps, changes, expected ? Value(*expected) : Value()));
}

bool RoomClient::setRoomOpen(bool open) {
  if (!requireRoom("setRoomOpen") || !isMasterClient()) return false;
  room_.open = open;
  return sendReliable(wire::make(Msg::SetRoomFlags, open, Value()));
}

bool RoomClient::setRoomVisible(bool visible) {
  if (!requireRoom("setRoomVisible") || !isMasterClient()) return false;
  room_.visible = visible;
  return sendReliable(wire::make(Msg::SetRoomFlags, Value(), visible));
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
  if (connectionState() == ConnectionState::Connected) sendReliable(wire::make(Msg::SetName, name));
}

bool RoomClient::setPlayerProperties(const Table& changes, const Table* expected) {
  if (!expected) {
    applyChanges(localProps_, changes);
    for (Player& p : players_)
      if (p.isLocal) p.properties = localProps_;
  }
  if (connectionState() != ConnectionState::Connected) return !expected;
  return sendReliable(
      wire::make(Msg::SetPlayerProps, changes, expected ? Value(*expected) : Value()));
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
  addView(std::move(v));
  sendReliable(wire::make(Msg::CreateObject, number, templateName, position, rotation, Value(group),
                          data, roomOwned, Value(uint8_t(mode))));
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
  return sendReliable(wire::make(Msg::DestroyObject, view));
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
  return sendReliable(wire::make(Msg::TransferOwnership, view, playerNumber));
}

bool RoomClient::requestOwnership(int32_t view) {
  if (!requireRoom("requestOwnership") || !findView(view) || isMine(view)) return false;
  return sendReliable(wire::make(Msg::RequestOwnership, view));
}

// ---- calls and streams

bool RoomClient::call(int32_t view, const std::string& method, CallTarget target,
                      const Array& args) {
  if (!requireRoom("call") || !findView(view) || target == CallTarget::Player) return false;
  const bool local = target == CallTarget::All || target == CallTarget::AllBuffered ||
                     (target == CallTarget::MasterClient && isMasterClient());
  if (local) localCalls_.push_back({view, method, args, time()});
  if (target == CallTarget::MasterClient && isMasterClient()) return true;
  return sendReliable(
      wire::make(Msg::Call, view, method, Value(uint8_t(target)), int32_t(0), args));
}

bool RoomClient::callPlayer(int32_t view, const std::string& method, int32_t playerNumber,
                            const Array& args) {
  if (!requireRoom("callPlayer") || !findView(view) || !findPlayer(playerNumber)) return false;
  if (playerNumber == localNumber_) {
    localCalls_.push_back({view, method, args, time()});
    return true;
  }
  return sendReliable(
      wire::make(Msg::Call, view, method, Value(uint8_t(CallTarget::Player)), playerNumber, args));
}

bool RoomClient::sendStream(int32_t view, const Array& values) {
  if (!inRoom() || !isMine(view)) return false;
  if (!host_->send(peer_, net::Channel::Unreliable, wire::make(Msg::Stream, view, values)))
    return false;
  ++sent_;
  return true;
}

}  // namespace kostka::room
