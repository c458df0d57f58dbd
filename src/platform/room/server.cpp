#include "platform/room/server.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "engine/log.h"
#include "platform/net/codec.h"
#include "platform/net/rate_limit.h"
#include "platform/net/transport.h"
#include "platform/room/protocol.h"
#include "platform/room/wire.h"

namespace kostka::room {

using net::Array;
using net::Channel;
using net::PeerId;
using net::Table;
using net::Value;

namespace {

struct Peer {
  PeerId id = 0;
  std::string address;
  bool welcomed = false;
  bool closing = false;
  double connectedAt = 0;
  std::string name;
  bool inLobby = false;
  std::string room;  // empty: not in a room
  int32_t number = 0;
  Table props;
  net::TokenBucket bucket;
  int invalid = 0;
  uint64_t overRate = 0;
  double lastRateLog = -1e9;
};

struct Object {
  int32_t view = 0;
  std::string tmpl;
  Vec3 position;
  Quat rotation;
  uint8_t group = 0;
  Array data;
  int32_t owner = 0;    // 0: the room (the master client steers it)
  int32_t creator = 0;  // 0: room-owned, outlives every player
  OwnershipMode mode = OwnershipMode::Takeover;
  uint64_t order = 0;
};

struct BufferedCall {
  int32_t view = 0;
  std::vector<uint8_t> bytes;  // the CallEvent as sent
};

struct Room {
  std::string name;
  bool open = true;
  bool visible = true;
  int32_t maxPlayers = Limits::kMaxPlayersPerRoom;
  Table props;
  std::vector<std::string> lobbyKeys;
  std::vector<PeerId> members;  // join order
  int32_t nextNumber = 1;
  int32_t master = 0;
  std::unordered_map<int32_t, Object> objects;
  uint64_t nextOrder = 0;
  std::deque<BufferedCall> buffer;
  size_t bufferBytes = 0;
  bool bufferFullLogged = false;
  uint64_t created = 0;
};

bool validName(const std::string& s, size_t maxLength) {
  if (s.size() > maxLength) return false;
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

// Template paths reach every client's resource loader: plain relative paths only.
bool validTemplate(const std::string& s) {
  if (s.empty() || !validName(s, Limits::kMaxTemplateLength)) return false;
  if (s.front() == '/' || s.find('\\') != std::string::npos) return false;
  if (s.find("..") != std::string::npos) return false;
  return true;
}

size_t encodedSize(const Value& v) {
  return net::encode(v).size();
}

}  // namespace

struct RoomServer::Impl {
  ServerOptions options;
  std::unique_ptr<net::Host> host;
  std::shared_ptr<RoomDirectory> directory;
  std::unordered_map<PeerId, Peer> peers;
  std::unordered_map<std::string, Room> rooms;
  uint64_t roomOrder = 0;
  uint64_t generatedNames = 0;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  uint64_t pushedRevision = ~0ull;
  double lastPush = -1e9;
  double lastSilentCheck = 0;
  ServerStats stats;
  std::vector<net::NetEvent> events;
  std::vector<PeerId> scratch;

  double now() const {
    // Starts at 1 s: clients read 0 as "not synchronized yet".
    return 1.0 + std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  // ---- sending

  void send(Peer& p, const std::vector<uint8_t>& bytes, Channel ch = Channel::Reliable) {
    if (p.closing) return;
    if (host->send(p.id, ch, bytes)) ++stats.sent;
  }
  void sendMany(const std::vector<PeerId>& to, const std::vector<uint8_t>& bytes,
                Channel ch = Channel::Reliable) {
    stats.sent += host->send(to, ch, bytes.data(), bytes.size());
  }
  // Members of a room, optionally without one of them.
  const std::vector<PeerId>& membersOf(const Room& r, PeerId except = 0) {
    scratch.clear();
    for (PeerId m : r.members)
      if (m != except) scratch.push_back(m);
    return scratch;
  }
  Peer* memberByNumber(Room& r, int32_t number) {
    for (PeerId m : r.members) {
      auto it = peers.find(m);
      if (it != peers.end() && it->second.number == number) return &it->second;
    }
    return nullptr;
  }
  Room* roomOf(Peer& p) {
    if (p.room.empty()) return nullptr;
    auto it = rooms.find(p.room);
    return it == rooms.end() ? nullptr : &it->second;
  }

  // ---- dropping

  void reject(Peer& p, const std::string& why) {
    ++stats.dropped;
    ++p.invalid;
    if (p.invalid <= 5)
      log::warning("room server: dropped a message from {} ('{}'): {}", p.address, p.name, why);
    else if (p.invalid == 6)
      log::warning("room server: {} keeps sending bad messages; no longer logging each", p.address);
    if (p.invalid >= options.maxInvalidMessages && !p.closing) {
      log::warning("room server: disconnecting {} after {} bad messages", p.address, p.invalid);
      closePeer(p, CloseCode::Kicked);
    }
  }
  void fail(Peer& p, const char* op, const std::string& why) {
    log::info("room server: refused {} from {} ('{}'): {}", op, p.address, p.name, why);
    send(p, wire::make(Msg::Failed, op, why));
  }

  void closePeer(Peer& p, CloseCode code) {
    if (p.closing) return;
    leaveRoom(p);
    p.inLobby = false;
    p.closing = true;
    host->disconnect(p.id, uint32_t(code));
  }

  // ---- rooms

  Array playerEntry(const Peer& p) { return wire::array(p.number, p.name, p.props); }

  void publish(const Room& r) {
    RoomListing l;
    l.name = r.name;
    l.players = int32_t(r.members.size());
    l.maxPlayers = r.maxPlayers;
    l.open = r.open;
    l.visible = r.visible;
    for (const std::string& k : r.lobbyKeys)
      if (auto it = r.props.find(k); it != r.props.end()) l.properties.emplace(k, it->second);
    directory->publish(l);
  }

  std::vector<uint8_t> roomListMessage() {
    Array list;
    for (RoomListing& l : directory->list()) {
      if (!l.visible) continue;
      if (list.size() >= Limits::kMaxListedRooms) break;
      Array& e = *list.emplace_back(Array()).as<Array>();
      e.reserve(5);
      e.emplace_back(std::move(l.name));
      e.emplace_back(l.players);
      e.emplace_back(l.maxPlayers);
      e.emplace_back(l.open);
      e.emplace_back(std::move(l.properties));
    }
    return wire::make(Msg::RoomList, std::move(list));
  }

  void pushLobby() {
    const double t = now();
    const uint64_t rev = directory->revision();
    if (rev == pushedRevision || t - lastPush < options.lobbyPushInterval) return;
    pushedRevision = rev;
    lastPush = t;
    scratch.clear();
    for (auto& [id, p] : peers)
      if (p.inLobby && !p.closing) scratch.push_back(id);
    if (scratch.empty()) return;
    std::vector<PeerId> to = scratch;
    sendMany(to, roomListMessage());
  }

  bool parseOptions(const Value* v, Room& r, std::string& why) {
    if (!v || v->isNil()) return true;
    const Table* t = v->as<Table>();
    if (!t) return why = "room options are not a table", false;
    for (const auto& [k, x] : *t) {
      if (k == "open") {
        if (!x.as<bool>()) return why = "'open' is not a bool", false;
        r.open = *x.as<bool>();
      } else if (k == "visible") {
        if (!x.as<bool>()) return why = "'visible' is not a bool", false;
        r.visible = *x.as<bool>();
      } else if (k == "maxPlayers") {
        const int32_t* n = x.as<int32_t>();
        if (!n || *n < 0 || *n > Limits::kMaxPlayersPerRoom)
          return why = "'maxPlayers' is not a number from 0 to 255", false;
        r.maxPlayers = *n == 0 ? Limits::kMaxPlayersPerRoom : *n;
      } else if (k == "props") {
        const Table* p = x.as<Table>();
        if (!p) return why = "'props' is not a table", false;
        for (const auto& [pk, pv] : *p)
          if (!pv.isNil()) r.props[pk] = pv;
        if (r.props.size() > Limits::kMaxPropertyKeys ||
            encodedSize(Value(r.props)) > Limits::kMaxPropertyBytes)
          return why = "room properties too large", false;
      } else if (k == "lobbyKeys") {
        const Array* a = x.as<Array>();
        if (!a || a->size() > 32) return why = "'lobbyKeys' is not a list of up to 32 texts", false;
        for (const Value& e : *a) {
          const std::string* s = e.as<std::string>();
          if (!s || !validName(*s, Limits::kMaxNameLength))
            return why = "'lobbyKeys' holds a bad key", false;
          r.lobbyKeys.push_back(*s);
        }
      }
      // Unknown options are ignored, so newer clients can add some.
    }
    return true;
  }

  void joinFailed(Peer& p, JoinError e, const std::string& why) {
    log::info("room server: join refused for {} ('{}'): {} ({})", p.address, p.name,
              joinErrorName(e), why);
    send(p, wire::make(Msg::JoinFailed, int32_t(e), why));
  }

  bool canJoin(Peer& p) {
    if (!p.room.empty()) {
      joinFailed(p, JoinError::Busy, "already in a room");
      return false;
    }
    return true;
  }

  void createRoom(Peer& p, std::string name, const Value* opts) {
    if (!canJoin(p)) return;
    if (name.empty()) {
      do name = fmt::format("room-{}", ++generatedNames);
      while (rooms.count(name));
    }
    if (!validName(name, Limits::kMaxNameLength))
      return joinFailed(p, JoinError::Invalid, "bad room name");
    Room r;
    r.name = name;
    std::string why;
    if (!parseOptions(opts, r, why)) return joinFailed(p, JoinError::Invalid, why);
    if (rooms.count(name) || !directory->claim(name))
      return joinFailed(p, JoinError::NameTaken, "a room named '" + name + "' exists");
    r.created = roomOrder++;
    log::info("room server: '{}' created room '{}'", p.name, name);
    Room& room = rooms.emplace(name, std::move(r)).first->second;
    enter(p, room);
  }

  void enter(Peer& p, Room& r) {
    if (r.nextNumber > kMaxPlayerNumber) return joinFailed(p, JoinError::Full, "room is worn out");
    p.inLobby = false;
    p.room = r.name;
    p.number = r.nextNumber++;
    r.members.push_back(p.id);
    if (r.master == 0) r.master = p.number;
    Array players;
    for (PeerId m : r.members) players.push_back(playerEntry(peers.at(m)));
    Array keys;
    for (auto& k : r.lobbyKeys) keys.push_back(k);
    send(p, wire::make(Msg::Joined, r.name, p.number, r.master, r.open, r.visible, r.maxPlayers,
                       r.props, std::move(keys), std::move(players)));
    sendMany(membersOf(r, p.id), wire::make(Msg::PlayerEntered, p.number, p.name, p.props));
    // A late joiner gets the objects as they are now, then the buffered calls in order.
    std::vector<const Object*> objs;
    for (auto& [v, o] : r.objects) objs.push_back(&o);
    std::sort(objs.begin(), objs.end(), [](auto* a, auto* b) { return a->order < b->order; });
    for (const Object* o : objs) send(p, objectCreated(*o));
    for (const BufferedCall& c : r.buffer) send(p, c.bytes);
    publish(r);
  }

  std::vector<uint8_t> objectCreated(const Object& o) {
    return wire::make(Msg::ObjectCreated, o.view, o.tmpl, o.position, o.rotation, Value(o.group),
                      o.data, o.owner, o.creator, uint8_t(o.mode));
  }

  void joinRoom(Peer& p, const std::string& name, const Value* createOpts) {
    if (!canJoin(p)) return;
    auto it = rooms.find(name);
    if (it == rooms.end()) {
      if (createOpts && !createOpts->isNil()) return createRoom(p, name, createOpts);
      return joinFailed(p, JoinError::Missing, "no room named '" + name + "'");
    }
    Room& r = it->second;
    if (!r.open) return joinFailed(p, JoinError::Closed, "room '" + name + "' is closed");
    if (int32_t(r.members.size()) >= r.maxPlayers)
      return joinFailed(p, JoinError::Full, "room '" + name + "' is full");
    enter(p, r);
  }

  void joinRandom(Peer& p, const Table& match, int32_t maxPlayers, const Value* create) {
    if (!canJoin(p)) return;
    Room* best = nullptr;
    for (auto& [n, r] : rooms) {
      if (!r.open || !r.visible || int32_t(r.members.size()) >= r.maxPlayers) continue;
      if (maxPlayers > 0 && r.maxPlayers != maxPlayers) continue;
      bool ok = true;
      for (const auto& [k, v] : match) {
        auto it = r.props.find(k);
        if (it == r.props.end() || it->second != v) {
          ok = false;
          break;
        }
      }
      if (ok && (!best || r.created < best->created)) best = &r;
    }
    if (best) return enter(p, *best);
    if (create && !create->isNil()) {
      const Array* c = create->as<Array>();
      const std::string* name = c ? net::field<std::string>(*c, 0) : nullptr;
      if (!name || c->size() != 2) return reject(p, "bad create part of a random join");
      return createRoom(p, *name, &(*c)[1]);
    }
    joinFailed(p, JoinError::NoMatch, "no open room with a free place matches");
  }

  void leaveRoom(Peer& p) {
    Room* rp = roomOf(p);
    if (!rp) return;
    Room& r = *rp;
    const int32_t num = p.number;
    std::erase(r.members, p.id);
    p.room.clear();
    p.number = 0;
    const std::vector<PeerId> rest = r.members;
    // The leaver's own objects go; what it had taken returns to its creator or the room.
    std::vector<int32_t> gone;
    for (auto& [v, o] : r.objects) {
      if (o.creator == num) gone.push_back(v);
    }
    std::sort(gone.begin(), gone.end());
    for (int32_t v : gone) {
      r.objects.erase(v);
      sendMany(rest, wire::make(Msg::ObjectDestroyed, v, 0));
    }
    clearBuffer(r, gone);
    std::vector<std::pair<int32_t, int32_t>> handed;
    for (auto& [v, o] : r.objects) {
      if (o.owner != num) continue;
      o.owner = (o.creator != 0 && memberByNumber(r, o.creator)) ? o.creator : 0;
      handed.emplace_back(v, o.owner);
    }
    std::sort(handed.begin(), handed.end());
    for (auto [v, owner] : handed) sendMany(rest, wire::make(Msg::OwnerChanged, v, owner, 0));
    sendMany(rest, wire::make(Msg::PlayerLeft, num));
    if (r.master == num) {
      r.master = rest.empty() ? 0 : peers.at(rest.front()).number;
      if (r.master) sendMany(rest, wire::make(Msg::MasterChanged, r.master, num));
    }
    if (!p.closing) send(p, wire::make(Msg::Left));
    if (rest.empty()) {
      log::info("room server: room '{}' is empty and closes", r.name);
      directory->release(r.name);
      rooms.erase(r.name);
    } else {
      publish(r);
    }
  }

  void clearBuffer(Room& r, const std::vector<int32_t>& views) {
    if (views.empty()) return;
    std::erase_if(r.buffer, [&](const BufferedCall& c) {
      if (!std::binary_search(views.begin(), views.end(), c.view)) return false;
      r.bufferBytes -= c.bytes.size();
      return true;
    });
  }

  // ---- properties

  // Checks a property update against the limits and the expected values.
  bool checkUpdate(Peer& p, const Table& current, const Table& update, const Value* expected,
                   const char* op) {
    for (const auto& [k, v] : update)
      if (k.empty() || !validName(k, 2 * Limits::kMaxNameLength)) {
        reject(p, "bad property key");
        return false;
      }
    if (expected && !expected->isNil()) {
      const Table* e = expected->as<Table>();
      if (!e) {
        reject(p, "expected values are not a table");
        return false;
      }
      for (const auto& [k, v] : *e) {
        auto it = current.find(k);
        const bool same = v.isNil() ? it == current.end() : it != current.end() && it->second == v;
        if (!same) {
          fail(p, op, "the expected value of '" + k + "' differs");
          return false;
        }
      }
    }
    Table merged = current;
    for (const auto& [k, v] : update) {
      if (v.isNil())
        merged.erase(k);
      else
        merged[k] = v;
    }
    if (merged.size() > Limits::kMaxPropertyKeys ||
        encodedSize(Value(merged)) > Limits::kMaxPropertyBytes) {
      fail(p, op, "the properties would grow too large");
      return false;
    }
    return true;
  }

  static void apply(Table& t, const Table& update) {
    for (const auto& [k, v] : update) {
      if (v.isNil())
        t.erase(k);
      else
        t[k] = v;
    }
  }

  // ---- objects

  Object* object(Peer& p, Room& r, const int32_t* view) {
    if (!view) return reject(p, "missing view number"), nullptr;
    auto it = r.objects.find(*view);
    if (it == r.objects.end()) {
      // Common after a destruction crossed a message in flight: not the sender's fault.
      ++stats.dropped;
      return nullptr;
    }
    return &it->second;
  }
  // The owner steers an object; the master client steers the room's.
  bool controls(const Room& r, const Object& o, int32_t number) {
    return o.owner == number || (o.owner == 0 && r.master == number);
  }

  // ---- messages

  void handle(Peer& p, const net::NetEvent& e) {
    if (p.closing) return;
    if (!p.bucket.take(now())) {
      ++stats.dropped;
      ++p.overRate;
      if (now() - p.lastRateLog > 5) {
        p.lastRateLog = now();
        log::warning("room server: {} ('{}') sends too fast; {} messages dropped so far", p.address,
                     p.name, p.overRate);
      }
      return;
    }
    const size_t maxBytes =
        e.channel == Channel::Unreliable ? Limits::kMaxStreamBytes : Limits::kMaxMessageBytes;
    if (e.payload.size() > maxBytes) return reject(p, "message too large");
    Value decoded;
    std::string why;
    if (!net::decode(e.payload, decoded, &why)) return reject(p, "undecodable: " + why);
    const Array* m = decoded.as<Array>();
    const int32_t* code = m ? net::field<int32_t>(*m, 0) : nullptr;
    if (!code) return reject(p, "not a message");
    const Msg type = Msg(*code);
    if ((type == Msg::Stream) != (e.channel == Channel::Unreliable))
      return reject(p, "message on the wrong channel");
    ++stats.received;
    if (!p.welcomed) {
      if (type != Msg::Hello) return reject(p, "message before the handshake");
      return hello(p, *m);
    }
    dispatch(p, type, *m);
  }

  void hello(Peer& p, const Array& m) {
    const int32_t* proto = net::field<int32_t>(m, 1);
    const std::string* version = net::field<std::string>(m, 2);
    const std::string* name = net::field<std::string>(m, 3);
    if (!proto || !version || !name || !validName(*version, Limits::kMaxVersionLength) ||
        !validName(*name, Limits::kMaxNameLength))
      return reject(p, "bad handshake");
    if (*proto != kProtocolVersion) {
      std::string why =
          fmt::format("the room service speaks protocol {}, this client speaks {}; update the game",
                      kProtocolVersion, *proto);
      log::info("room server: refused {}: {}", p.address, why);
      send(p, wire::make(Msg::Refused, "protocol", why));
      return closePeer(p, CloseCode::Refused);
    }
    if (!options.appVersion.empty() && *version != options.appVersion) {
      std::string why = fmt::format("this server runs game version '{}', the client has '{}'",
                                    options.appVersion, *version);
      log::info("room server: refused {}: {}", p.address, why);
      send(p, wire::make(Msg::Refused, "version", why));
      return closePeer(p, CloseCode::Refused);
    }
    p.welcomed = true;
    p.name = *name;
    send(p, wire::make(Msg::Welcome, kProtocolVersion, now(), p.name));
  }

  void dispatch(Peer& p, Msg type, const Array& m) {
    using net::field;
    switch (type) {
      case Msg::Hello:
        return reject(p, "second handshake");
      case Msg::TimeRequest: {
        const double* t = field<double>(m, 1);
        if (!t) return reject(p, "bad time request");
        return send(p, wire::make(Msg::Time, *t, now()));
      }
      case Msg::JoinLobby:
        if (!p.room.empty()) return reject(p, "joining the lobby from a room");
        p.inLobby = true;
        send(p, wire::make(Msg::LobbyJoined));
        return send(p, roomListMessage());
      case Msg::LeaveLobby:
        if (!p.inLobby) return;
        p.inLobby = false;
        return send(p, wire::make(Msg::LobbyLeft));
      case Msg::CreateRoom: {
        const std::string* name = field<std::string>(m, 1);
        if (!name || m.size() != 3) return reject(p, "bad create room");
        return createRoom(p, *name, &m[2]);
      }
      case Msg::JoinRoom: {
        const std::string* name = field<std::string>(m, 1);
        if (!name || m.size() != 3) return reject(p, "bad join room");
        return joinRoom(p, *name, &m[2]);
      }
      case Msg::JoinRandom: {
        const Table* match = field<Table>(m, 1);
        const int32_t* maxPlayers = field<int32_t>(m, 2);
        if (!match || !maxPlayers || m.size() != 4) return reject(p, "bad random join");
        return joinRandom(p, *match, *maxPlayers, &m[3]);
      }
      case Msg::LeaveRoom:
        if (p.room.empty()) return;
        return leaveRoom(p);
      case Msg::SetName: {
        const std::string* name = field<std::string>(m, 1);
        if (!name || !validName(*name, Limits::kMaxNameLength)) return reject(p, "bad name");
        p.name = *name;
        if (Room* r = roomOf(p))
          sendMany(membersOf(*r), wire::make(Msg::PlayerName, p.number, p.name));
        return;
      }
      case Msg::SetPlayerProps: {
        const Table* props = field<Table>(m, 1);
        if (!props || m.size() != 3) return reject(p, "bad player properties");
        if (!checkUpdate(p, p.props, *props, &m[2], "setPlayerProperties")) return;
        apply(p.props, *props);
        if (Room* r = roomOf(p))
          sendMany(membersOf(*r), wire::make(Msg::PlayerProps, p.number, p.number, *props));
        return;
      }
      default:
        break;
    }
    // Everything below acts in the sender's room.
    Room* rp = roomOf(p);
    if (!rp) return reject(p, "not in a room");
    Room& r = *rp;
    switch (type) {
      case Msg::SetRoomProps: {
        const Table* props = field<Table>(m, 1);
        if (!props || m.size() != 3) return reject(p, "bad room properties");
        if (!checkUpdate(p, r.props, *props, &m[2], "setRoomProperties")) return;
        apply(r.props, *props);
        sendMany(membersOf(r), wire::make(Msg::RoomProps, p.number, *props));
        return publish(r);
      }
      case Msg::SetRoomFlags: {
        if (m.size() != 3) return reject(p, "bad room flags");
        const bool* open = field<bool>(m, 1);
        const bool* visible = field<bool>(m, 2);
        if ((!open && !m[1].isNil()) || (!visible && !m[2].isNil()))
          return reject(p, "bad room flags");
        if (r.master != p.number) return fail(p, "setRoomFlags", "only the master client may");
        if (open) r.open = *open;
        if (visible) r.visible = *visible;
        sendMany(membersOf(r), wire::make(Msg::RoomFlags, r.open, r.visible));
        return publish(r);
      }
      case Msg::CreateObject:
        return createObject(p, r, m);
      case Msg::DestroyObject: {
        Object* o = object(p, r, field<int32_t>(m, 1));
        if (!o) return;
        if (!controls(r, *o, p.number))
          return fail(p, "destroyObject", fmt::format("view {} is not yours", o->view));
        const int32_t view = o->view;
        r.objects.erase(view);
        clearBuffer(r, {view});
        return sendMany(membersOf(r, p.id), wire::make(Msg::ObjectDestroyed, view, p.number));
      }
      case Msg::TransferOwnership: {
        Object* o = object(p, r, field<int32_t>(m, 1));
        const int32_t* to = field<int32_t>(m, 2);
        if (!o) return;
        if (!to || (*to != 0 && !memberByNumber(r, *to))) return reject(p, "bad new owner");
        const bool allowed =
            controls(r, *o, p.number) || (o->mode == OwnershipMode::Takeover && *to == p.number);
        if (!allowed) {
          // Put the sender's copy right again.
          send(p, wire::make(Msg::OwnerChanged, o->view, o->owner, 0));
          return fail(p, "transferOwnership", fmt::format("view {} is not yours to give", o->view));
        }
        if (o->owner == *to) return;
        o->owner = *to;
        return sendMany(membersOf(r), wire::make(Msg::OwnerChanged, o->view, o->owner, p.number));
      }
      case Msg::RequestOwnership: {
        Object* o = object(p, r, field<int32_t>(m, 1));
        if (!o || controls(r, *o, p.number)) return;
        Peer* owner = memberByNumber(r, o->owner != 0 ? o->owner : r.master);
        if (owner) send(*owner, wire::make(Msg::OwnershipRequested, o->view, p.number));
        return;
      }
      case Msg::Call:
        return call(p, r, m);
      case Msg::Stream: {
        Object* o = object(p, r, field<int32_t>(m, 1));
        const Array* values = field<Array>(m, 2);
        if (!o) return;
        if (!values || m.size() != 3) return reject(p, "bad stream");
        if (!controls(r, *o, p.number)) {
          // Streams cross ownership changes in flight; drop quietly.
          ++stats.dropped;
          return;
        }
        return sendMany(membersOf(r, p.id),
                        wire::make(Msg::StreamEvent, o->view, p.number, now(), *values),
                        Channel::Unreliable);
      }
      default:
        return reject(p, fmt::format("unknown message {}", int32_t(type)));
    }
  }

  void createObject(Peer& p, Room& r, const Array& m) {
    using net::field;
    const int32_t* view = field<int32_t>(m, 1);
    const std::string* tmpl = field<std::string>(m, 2);
    const Vec3* pos = field<Vec3>(m, 3);
    const Quat* rot = field<Quat>(m, 4);
    const uint8_t* group = field<uint8_t>(m, 5);
    const Array* data = field<Array>(m, 6);
    const bool* roomOwned = field<bool>(m, 7);
    const uint8_t* mode = field<uint8_t>(m, 8);
    if (!view || !tmpl || !pos || !rot || !group || !data || !roomOwned || !mode || m.size() != 9)
      return reject(p, "bad object creation");
    if (*view / kViewsPerPlayer != p.number || *view % kViewsPerPlayer == 0)
      return reject(p, fmt::format("view {} is outside the sender's numbers", *view));
    if (r.objects.count(*view)) return reject(p, fmt::format("view {} exists", *view));
    if (!validTemplate(*tmpl)) return reject(p, "bad template name");
    if (*mode > uint8_t(OwnershipMode::Request)) return reject(p, "bad ownership mode");
    if (r.objects.size() >= Limits::kMaxObjectsPerRoom)
      return fail(p, "createObject", "the room holds too many objects");
    Object o;
    o.view = *view;
    o.tmpl = *tmpl;
    o.position = *pos;
    o.rotation = *rot;
    o.group = *group;
    o.data = *data;
    o.owner = *roomOwned ? 0 : p.number;
    o.creator = *roomOwned ? 0 : p.number;
    o.mode = OwnershipMode(*mode);
    o.order = r.nextOrder++;
    auto bytes = objectCreated(o);
    r.objects.emplace(o.view, std::move(o));
    sendMany(membersOf(r, p.id), bytes);
  }

  void call(Peer& p, Room& r, const Array& m) {
    using net::field;
    const int32_t* view = field<int32_t>(m, 1);
    const std::string* method = field<std::string>(m, 2);
    const uint8_t* target = field<uint8_t>(m, 3);
    const int32_t* player = field<int32_t>(m, 4);
    const Array* args = field<Array>(m, 5);
    if (!view || !method || !target || !player || !args || m.size() != 6)
      return reject(p, "bad remote call");
    if (method->empty() || !validName(*method, Limits::kMaxNameLength))
      return reject(p, "bad method name");
    if (args->size() > Limits::kMaxArgs) return reject(p, "too many arguments");
    if (*target > uint8_t(CallTarget::Player)) return reject(p, "bad call target");
    if (!object(p, r, view)) return;
    auto bytes = wire::make(Msg::CallEvent, *view, *method, p.number, *args, now());
    switch (CallTarget(*target)) {
      case CallTarget::AllBuffered:
      case CallTarget::OthersBuffered:
        if (r.bufferBytes + bytes.size() <= Limits::kMaxBufferedBytesPerRoom) {
          r.bufferBytes += bytes.size();
          r.buffer.push_back({*view, bytes});
        } else if (!r.bufferFullLogged) {
          r.bufferFullLogged = true;
          log::warning(
              "room server: the call buffer of room '{}' is full; later calls are "
              "delivered but not kept",
              r.name);
        }
        [[fallthrough]];
      case CallTarget::All:
      case CallTarget::Others:
        // The sender runs its own copy of an "all" call at once.
        return sendMany(membersOf(r, p.id), bytes);
      case CallTarget::MasterClient:
        if (r.master != p.number)
          if (Peer* mp = memberByNumber(r, r.master)) send(*mp, bytes);
        return;
      case CallTarget::Player:
        if (*player != p.number) {
          Peer* tp = memberByNumber(r, *player);
          if (!tp) return fail(p, "call", fmt::format("no player {} in the room", *player));
          send(*tp, bytes);
        }
        return;
    }
  }

  void step(uint32_t waitMs) {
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
          break;
        }
        case net::NetEvent::Type::Disconnected: {
          auto it = peers.find(e.peer);
          if (it == peers.end()) break;
          if (e.timedOut)
            log::info("room server: {} ('{}') timed out", it->second.address, it->second.name);
          leaveRoom(it->second);
          peers.erase(it);
          break;
        }
        case net::NetEvent::Type::Received: {
          auto it = peers.find(e.peer);
          if (it != peers.end()) handle(it->second, e);
          break;
        }
      }
    }
    pushLobby();
    dropSilent();
    host->flush();
  }

  void dropSilent() {
    const double t = now();
    if (t - lastSilentCheck < 1) return;
    lastSilentCheck = t;
    for (auto& [id, p] : peers) {
      if (p.welcomed || p.closing || p.connectedAt == 0 || t - p.connectedAt < options.helloTimeout)
        continue;
      log::info("room server: {} sent no handshake; disconnecting", p.address);
      closePeer(p, CloseCode::Refused);
    }
  }
};

RoomServer::RoomServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
RoomServer::~RoomServer() = default;

std::unique_ptr<RoomServer> RoomServer::create(const ServerOptions& options, std::string* error) {
  auto impl = std::make_unique<Impl>();
  impl->options = options;
  impl->directory = options.directory ? options.directory : std::make_shared<LocalRoomDirectory>();
  net::HostConfig cfg;
  cfg.bindAddress = options.bindAddress.empty() ? "127.0.0.1" : options.bindAddress;
  cfg.port = options.port;
  cfg.maxPeers = std::clamp<size_t>(options.maxPeers, 1, 4095);
  cfg.peersPerAddress = options.peersPerAddress;
  cfg.timeoutMs = options.peerTimeoutMs;
  // Room for a message a little over the limit, so it is refused with a reason; far larger
  // ones the transport drops by itself.
  cfg.maxPacketSize = 2 * Limits::kMaxMessageBytes;
  cfg.maxWaitingData = 4 * Limits::kMaxMessageBytes;
  cfg.receiveBuffer = options.receiveBuffer;
  cfg.sendBuffer = options.receiveBuffer;
  impl->options.bindAddress = cfg.bindAddress;
  impl->host = net::Host::create(cfg, error);
  if (!impl->host) return nullptr;
  return std::unique_ptr<RoomServer>(new RoomServer(std::move(impl)));
}

uint16_t RoomServer::port() const {
  return impl_->host->port();
}
const std::string& RoomServer::bindAddress() const {
  return impl_->options.bindAddress;
}
void RoomServer::step(uint32_t waitMs) {
  impl_->step(waitMs);
}
void RoomServer::run(const std::atomic<bool>& stop, const std::function<void()>& eachPass) {
  using Clock = std::chrono::steady_clock;
  const auto interval = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(std::max(0.0, impl_->options.passInterval)));
  while (!stop.load(std::memory_order_relaxed)) {
    const auto start = Clock::now();
    impl_->step(5);
    if (eachPass) eachPass();
    // Let a little more arrive before the next pass.
    const auto next = start + interval;
    if (Clock::now() < next) std::this_thread::sleep_until(next);
  }
}
double RoomServer::time() const {
  return impl_->now();
}
ServerStats RoomServer::stats() const {
  ServerStats s = impl_->stats;
  s.peers = impl_->peers.size();
  s.rooms = impl_->rooms.size();
  return s;
}

void RoomServer::feed(uint32_t peer, bool unreliable, const uint8_t* data, size_t size) {
  const PeerId id = 0x80000000u | peer;
  Peer& p = impl_->peers[id];
  if (p.id == 0) {
    p.id = id;
    p.address = fmt::format("fed-{}", peer);
    p.bucket = net::TokenBucket(1e12, 1e12);
  }
  net::NetEvent e;
  e.peer = id;
  e.channel = unreliable ? Channel::Unreliable : Channel::Reliable;
  e.payload.assign(data, data + size);
  impl_->handle(p, e);
}

void RoomServer::dropFed(uint32_t peer) {
  auto it = impl_->peers.find(0x80000000u | peer);
  if (it == impl_->peers.end()) return;
  impl_->leaveRoom(it->second);
  impl_->peers.erase(it);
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
  }
  return "?";
}

// ---- the embedded server

namespace {

struct Embedded {
  std::mutex mutex;
  std::thread thread;
  std::atomic<bool> stop{false};
  uint16_t port = 0;

  ~Embedded() { halt(); }
  void halt() {
    if (!thread.joinable()) return;
    stop = true;
    thread.join();
    port = 0;
  }
};

Embedded& embedded() {
  static Embedded e;
  return e;
}

}  // namespace

EmbeddedServer startEmbeddedServer(const ServerOptions& options) {
  Embedded& e = embedded();
  std::lock_guard lock(e.mutex);
  if (e.thread.joinable()) return {e.port, {}};
  ServerOptions o = options;
  o.bindAddress = "127.0.0.1";  // never reachable from outside this machine
  std::string error;
  std::shared_ptr<RoomServer> server = RoomServer::create(o, &error);
  if (!server) return {0, error};
  e.port = server->port();
  e.stop = false;
  e.thread = std::thread([server, &e] { server->run(e.stop); });
  log::info("room service: embedded server on 127.0.0.1:{}", e.port);
  return {e.port, {}};
}

void stopEmbeddedServer() {
  Embedded& e = embedded();
  std::lock_guard lock(e.mutex);
  e.halt();
}

}  // namespace kostka::room
