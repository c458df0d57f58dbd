// The room server's lobby, matchmaking, entering and leaving rooms, and properties.
#include <algorithm>

#include "platform/room/server_impl.h"

namespace kostka::room {

using net::PeerId;
using net::Table;
using net::Value;

namespace {

size_t encodedSize(const Value& v) {
  return net::encode(v).size();
}

}  // namespace

// ---- lobby

void RoomServer::Impl::publish(const Room& r) {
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

std::vector<uint8_t> RoomServer::Impl::roomListMessage() {
  msg::RoomList m;
  for (RoomListing& l : directory->list()) {
    if (!l.visible) continue;
    if (m.rooms.size() >= Limits::kMaxListedRooms) break;
    m.rooms.push_back(
        {std::move(l.name), l.players, l.maxPlayers, l.open, std::move(l.properties)});
  }
  return wire::encode(m);
}

void RoomServer::Impl::pushLobby() {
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

// ---- matchmaking

bool RoomServer::Impl::parseOptions(const std::optional<Table>& options, Room& r,
                                    std::string& why) {
  if (!options) return true;
  for (const auto& [k, x] : *options) {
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
      const net::Array* a = x.as<net::Array>();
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

void RoomServer::Impl::joinFailed(Peer& p, JoinError e, const std::string& why) {
  log::info("room server: join refused for {} ('{}'): {} ({})", p.address, p.name, joinErrorName(e),
            why);
  send(p, msg::JoinFailed{int32_t(e), why});
}

bool RoomServer::Impl::canJoin(Peer& p) {
  if (!p.room.empty()) {
    joinFailed(p, JoinError::Busy, "already in a room");
    return false;
  }
  return true;
}

bool RoomServer::Impl::redirect(Peer& p, const std::string& server, const std::string& room) {
  const std::string address = directory->addressOf(server);
  if (address.empty()) return false;  // a node that has just died: handled here instead
  log::info("room server: '{}' sent to node '{}' ({}){}", p.name, server, address,
            room.empty() ? "" : " for room '" + room + "'");
  send(p, msg::Redirect{address, room});
  return true;
}

const RoomListing* RoomServer::Impl::remoteRoom(const std::vector<RoomListing>& list,
                                                const std::string& name) {
  for (const RoomListing& l : list)
    if (!l.server.empty() && l.name == name) return &l;
  return nullptr;
}

void RoomServer::Impl::createRoom(Peer& p, std::string name, const std::optional<Table>& opts) {
  if (!canJoin(p)) return;
  if (std::string why = directory->unavailable(); !why.empty())
    return joinFailed(p, JoinError::Unavailable, why);
  // A node of a cluster sends new rooms to the least loaded node; a client sent here by
  // another node is served here, so a redirect never bounces.
  if (!p.placed) {
    const std::string there = directory->placeNewRoom();
    if (!there.empty() && redirect(p, there, {})) return;
  }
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

void RoomServer::Impl::enter(Peer& p, Room& r) {
  if (r.nextNumber > kMaxPlayerNumber) return joinFailed(p, JoinError::Full, "room is worn out");
  p.inLobby = false;
  p.room = r.name;
  p.number = r.nextNumber++;
  r.members.push_back(p.id);
  if (r.master == 0) r.master = p.number;
  msg::Joined joined{r.name,       p.number, r.master,    r.open, r.visible,
                     r.maxPlayers, r.props,  r.lobbyKeys, {}};
  for (PeerId m : r.members) {
    const Peer& member = peers.at(m);
    joined.players.push_back({member.number, member.name, member.props});
  }
  send(p, joined);
  sendMany(membersOf(r, p.id), msg::PlayerEntered{p.number, p.name, p.props});
  // A late joiner gets the objects as they are now, then the buffered calls in order.
  std::vector<const Object*> objs;
  for (auto& [v, o] : r.objects) objs.push_back(&o);
  std::sort(objs.begin(), objs.end(), [](auto* a, auto* b) { return a->order < b->order; });
  for (const Object* o : objs) send(p, objectCreated(*o));
  for (const BufferedCall& c : r.buffer) send(p, c.bytes);
  publish(r);
}

void RoomServer::Impl::joinRoom(Peer& p, const std::string& name,
                                const std::optional<Table>& createOptions) {
  if (!canJoin(p)) return;
  auto it = rooms.find(name);
  if (it == rooms.end()) {
    const std::vector<RoomListing> listed = directory->list();
    if (const RoomListing* l = remoteRoom(listed, name); l && redirect(p, l->server, name)) return;
    if (createOptions) return createRoom(p, name, createOptions);
    return joinFailed(p, JoinError::Missing, "no room named '" + name + "'");
  }
  Room& r = it->second;
  if (!r.open) return joinFailed(p, JoinError::Closed, "room '" + name + "' is closed");
  if (int32_t(r.members.size()) >= r.maxPlayers)
    return joinFailed(p, JoinError::Full, "room '" + name + "' is full");
  enter(p, r);
}

void RoomServer::Impl::joinRandom(Peer& p, const msg::JoinRandom& m) {
  if (!canJoin(p)) return;
  Room* best = nullptr;
  for (auto& [n, r] : rooms) {
    if (!r.open || !r.visible || int32_t(r.members.size()) >= r.maxPlayers) continue;
    if (m.maxPlayers > 0 && r.maxPlayers != m.maxPlayers) continue;
    bool ok = true;
    for (const auto& [k, v] : m.match) {
      auto it = r.props.find(k);
      if (it == r.props.end() || it->second != v) {
        ok = false;
        break;
      }
    }
    if (ok && (!best || r.created < best->created)) best = &r;
  }
  if (best) return enter(p, *best);
  // Then the rooms of the other nodes, by what they list in the lobby.
  for (const RoomListing& l : directory->list()) {
    if (l.server.empty() || !l.open || !l.visible || l.players >= l.maxPlayers) continue;
    if (m.maxPlayers > 0 && l.maxPlayers != m.maxPlayers) continue;
    bool ok = true;
    for (const auto& [k, v] : m.match) {
      auto it = l.properties.find(k);
      if (it == l.properties.end() || it->second != v) {
        ok = false;
        break;
      }
    }
    if (ok && redirect(p, l.server, l.name)) return;
  }
  if (m.create) return createRoom(p, m.create->name, m.create->options);
  joinFailed(p, JoinError::NoMatch, "no open room with a free place matches");
}

void RoomServer::Impl::leaveRoom(Peer& p) {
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
    sendMany(rest, msg::ObjectDestroyed{v, 0});
  }
  clearBuffer(r, gone);
  std::vector<std::pair<int32_t, int32_t>> handed;
  for (auto& [v, o] : r.objects) {
    if (o.owner != num) continue;
    o.owner = (o.creator != 0 && memberByNumber(r, o.creator)) ? o.creator : 0;
    handed.emplace_back(v, o.owner);
  }
  std::sort(handed.begin(), handed.end());
  for (auto [v, owner] : handed) sendMany(rest, msg::OwnerChanged{v, owner, 0});
  sendMany(rest, msg::PlayerLeft{num});
  if (r.master == num) {
    r.master = rest.empty() ? 0 : peers.at(rest.front()).number;
    if (r.master) sendMany(rest, msg::MasterChanged{r.master, num});
  }
  if (!p.closing) send(p, msg::Left{});
  if (rest.empty()) {
    log::info("room server: room '{}' is empty and closes", r.name);
    directory->release(r.name);
    rooms.erase(r.name);
  } else {
    publish(r);
  }
}

void RoomServer::Impl::clearBuffer(Room& r, const std::vector<int32_t>& views) {
  if (views.empty()) return;
  std::erase_if(r.buffer, [&](const BufferedCall& c) {
    if (!std::binary_search(views.begin(), views.end(), c.view)) return false;
    r.bufferBytes -= c.bytes.size();
    return true;
  });
}

// ---- properties

// Checks a property update against the limits and the expected values.
bool RoomServer::Impl::checkUpdate(Peer& p, const Table& current, const Table& update,
                                   const std::optional<Table>& expected, const char* op) {
  for (const auto& [k, v] : update)
    if (k.empty() || !validName(k, 2 * Limits::kMaxNameLength)) {
      reject(p, "bad property key");
      return false;
    }
  if (expected) {
    for (const auto& [k, v] : *expected) {
      auto it = current.find(k);
      const bool same = v.isNil() ? it == current.end() : it != current.end() && it->second == v;
      if (!same) {
        fail(p, op, "the expected value of '" + k + "' differs");
        return false;
      }
    }
  }
  Table merged = current;
  apply(merged, update);
  if (merged.size() > Limits::kMaxPropertyKeys ||
      encodedSize(Value(merged)) > Limits::kMaxPropertyBytes) {
    fail(p, op, "the properties would grow too large");
    return false;
  }
  return true;
}

void RoomServer::Impl::apply(Table& t, const Table& update) {
  for (const auto& [k, v] : update) {
    if (v.isNil())
      t.erase(k);
    else
      t[k] = v;
  }
}

}  // namespace kostka::room
