// The room server's lobby, matchmaking, entering and leaving rooms, and properties.
#include <algorithm>

#include "platform/net/text.h"
#include "platform/room/server_impl.h"

namespace kostka::room {

using net::PeerId;
using net::Table;
using net::Value;

// ---- lobby

void RoomServer::Impl::publish(const Room& r) {
  // Builds the listing from the room as it is now, so it must be called after each change to
  // members, flags or properties. `matchable` holds all properties for random joins on this
  // server, while `properties` holds only those named in lobbyKeys; a key the room has no value
  // for is left out.
  RoomListing l;
  l.version = r.version;
  l.name = r.name;
  l.players = int32_t(r.members.size());
  l.maxPlayers = r.maxPlayers;
  l.open = r.open;
  l.visible = r.visible;
  l.worker = int32_t(index);
  l.matchable = r.props;
  for (const std::string& k : r.lobbyKeys)
    if (auto it = r.props.find(k); it != r.props.end()) l.properties.emplace(k, it->second);
  directory->publish(l);
}

// Splits the list of one version into encoded pages. Hidden rooms are left out, while closed and
// full ones stay in with their figures.
std::vector<std::vector<uint8_t>> RoomServer::Impl::roomListPages(const std::string& version) {
  std::vector<std::vector<uint8_t>> pages;
  msg::RoomList page;
  size_t bytes = 0, listed = 0;
  auto finish = [&](bool more) {
    page.more = more;
    pages.push_back(wire::encode(page));
    page.rooms.clear();
    bytes = 0;
  };
  for (RoomListing& l : directory->list()) {
    if (!l.visible || l.version != version) continue;
    // Counted after the filter, so hidden rooms and those of other versions do not use up the
    // limit.
    if (listed++ >= Limits::kMaxListedRooms) break;
    msg::RoomEntry e{std::move(l.name), l.players, l.maxPlayers, l.open, std::move(l.properties)};
    // Listed properties are a room's own, at most a property table's size: an entry always
    // fits in an empty page.
    const size_t size = encodedSize(wire::detail::toValue(e));
    // A page is finished before the entry that would overflow it. With room for 100 bytes and
    // entries of 60, 30 and 20, the first page takes 90 and the third entry opens the next. The 64
    // bytes held back leave space for the message around the entries.
    if (!page.rooms.empty() && bytes + size > Limits::kMaxReplyBytes - 64) finish(true);
    bytes += size;
    page.rooms.push_back(std::move(e));
  }
  // The last page is sent even when it has no rooms: its `more` of false tells the client that the
  // list is complete, and an empty lobby is told so too.
  finish(false);
  return pages;
}

void RoomServer::Impl::sendRoomList(const std::vector<PeerId>& to, const std::string& version) {
  for (const std::vector<uint8_t>& page : roomListPages(version)) sendMany(to, page);
}

// Sends the room list to everyone in a lobby, at most once per lobbyPushInterval and only after
// the directory has changed.
void RoomServer::Impl::pushLobby() {
  const double t = now();
  const uint64_t rev = directory->revision();
  // When the interval has not passed yet, the revision is not recorded, so the change is still
  // pending at a later call. The revision is read before the list is built: a change in between
  // gives a newer number and one more push, not a missed one.
  if (rev == pushedRevision || t - lastPush < options.lobbyPushInterval) return;
  pushedRevision = rev;
  lastPush = t;
  // Each game version has a lobby of its own.
  std::unordered_map<std::string, std::vector<PeerId>> lobbies;
  for (auto& [id, p] : peers)
    if (p.inLobby && !p.closing) lobbies[p.version].push_back(id);
  for (auto& [version, to] : lobbies) sendRoomList(to, version);
}

// ---- matchmaking

bool RoomServer::Impl::parseOptions(const std::optional<Table>& options, Room& r,
                                    std::string& why) {
  // Fills `r` as it reads, so after a failure `r` may be half set and must be thrown away, as
  // createRoom() does with its local room. No options at all means the defaults of ServerRoom.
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
      // 0 asks for no limit of its own and becomes the server's maximum, so r.maxPlayers is at
      // least 1 from here on.
      r.maxPlayers = *n == 0 ? Limits::kMaxPlayersPerRoom : *n;
    } else if (k == "props") {
      const Table* p = x.as<Table>();
      if (!p) return why = "'props' is not a table", false;
      for (const auto& [pk, pv] : *p)
        if (!pv.isNil()) r.props[pk] = pv;
      // Nil values were skipped above, as they mean "absent" in updates. The size measured here is
      // what createRoom() charges and closeRoom() refunds.
      r.propsBytes = encodedSize(Value(r.props));
      if (r.props.size() > Limits::kMaxPropertyKeys || r.propsBytes > Limits::kMaxPropertyBytes)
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

// Refuses a join without closing the connection, so the client can try another room.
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

// On success the caller must stop, as the client has been told to go elsewhere; on false nothing
// was sent and it has to handle the request itself. The directory hears of the redirect only after
// the address was found.
bool RoomServer::Impl::redirect(Peer& p, const std::string& server, const std::string& room) {
  const std::string address = directory->addressOf(server);
  if (address.empty()) return false;  // a node that has just died: handled here instead
  log::info("room server: '{}' sent to node '{}' ({}){}", p.name, server, address,
            room.empty() ? "" : " for room '" + room + "'");
  send(p, msg::Redirect{address, room});
  directory->sending(server, p.version, room);
  return true;
}

// The result points into `list`, so the caller must keep that vector alive while it uses the
// pointer.
const RoomListing* RoomServer::Impl::listing(const std::vector<RoomListing>& list,
                                             const std::string& version, const std::string& name) {
  for (const RoomListing& l : list)
    if (l.version == version && l.name == name) return &l;
  return nullptr;
}

void RoomServer::Impl::toWorker(Peer& p, size_t worker, const std::string& room) {
  // Workers share the first one's host: an address without one keeps what the client used.
  const std::string& address = shared->workers[worker]->address;
  // Cuts at the last colon and keeps it: "host:7001" becomes ":7001". Searching from the end
  // matters for addresses that hold colons themselves.
  send(p, msg::Redirect{address.substr(address.rfind(':')), room});
}

// Decides first where the room belongs, a cluster node and then a worker, and only then builds it
// here. A redirected client has to send its request again at the new place, so nothing may be
// claimed or charged before that point.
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
  if (const size_t w = placeRoom(); w != index) return toWorker(p, w, {});
  if (name.empty()) {
    // The counter is shared by all workers, so two of them never generate the same number. The
    // loop steps over names that players have already taken on this worker; claim() below covers
    // the rest.
    do name = fmt::format("room-{}", ++shared->generatedNames);
    while (rooms.count(roomKey(p.version, name)));
  }
  if (!validName(name, Limits::kMaxNameLength))
    return joinFailed(p, JoinError::Invalid, "bad room name");
  Room r;
  r.key = roomKey(p.version, name);
  r.version = p.version;
  r.name = name;
  std::string why;
  // The options are read before the name is claimed, so a bad option needs no release.
  if (!parseOptions(opts, r, why)) return joinFailed(p, JoinError::Invalid, why);
  // claim() reserves the name beyond this worker. From here on each way out must release it,
  // either directly or through closeRoom().
  if (rooms.count(r.key) || !directory->claim(r.version, name))
    return joinFailed(p, JoinError::NameTaken, "a room named '" + name + "' exists");
  // Room properties are charged to the server alone, as the room can outlive the player who
  // created it.
  if (!charge(nullptr, r.propsBytes, why)) {
    directory->release(r.version, name);
    return joinFailed(p, JoinError::Full, why);
  }
  log::info("room server: '{}' created room '{}'", p.name, name);
  // The key is copied because `r` is moved from in the next statement. The reference to the stored
  // room stays valid when other rooms are added to the map.
  const std::string key = r.key;
  Room& room = rooms.emplace(key, std::move(r)).first->second;
  if (index != 0) {  // one of those the first worker sent here, counted in its rooms from now
    // The new count is stored before the waiting entry is removed. In between, roomsOn() may count
    // this room twice but does not miss it. The deque can be empty, since entries expire and
    // placing by turns adds none.
    stats.rooms = rooms.size();
    std::lock_guard lock(shared->placingMutex);
    if (!shared->sentTo[index].empty()) shared->sentTo[index].pop_front();
  }
  enter(p, room);
  // enter() reports failure only by not adding the player. Closing the room then releases the name
  // and refunds its properties.
  if (room.members.empty()) closeRoom(room);  // its first player could not enter
}

// Puts a player into a room, or answers why not. The caller has checked that the player is in no
// room and that the room may be joined. All refusals come before the first change to the room or
// player.
void RoomServer::Impl::enter(Peer& p, Room& r) {
  if (roomStateBytes(r, p.propsBytes) > Limits::kMaxReplyBytes)
    return joinFailed(p, JoinError::Full, "the room's state would be too large to send");
  // The lowest number free in the room, so that joins and leaves never wear a room out.
  int32_t number = 1;
  while (memberByNumber(r, number)) ++number;
  // In a room without a master the newcomer takes the role. The list of players holds the earlier
  // members in join order and then the newcomer itself.
  msg::Joined joined{r.name,  number,      r.master == 0 ? number : r.master,
                     r.open,  r.visible,   r.maxPlayers,
                     r.props, r.lobbyKeys, {}};
  for (PeerId m : r.members) {
    const Peer& member = peers.at(m);
    joined.players.push_back({member.number, member.name, member.props});
  }
  joined.players.push_back({number, p.name, p.props});
  // Counted as a member only once its answer is on its way.
  if (p.closing || !(host->send(p.id, net::Channel::Reliable, wire::encode(joined)) || p.fed))
    return joinFailed(p, JoinError::Full, "the room's state could not be sent");
  ++stats.sent;
  p.inLobby = false;
  p.idleSince = 0;
  p.room = r.key;
  p.number = number;
  r.master = joined.master;
  ++stats.players;
  // Sent before the newcomer joins r.members, so only the others get it; the newcomer already has
  // itself in the Joined answer.
  sendMany(membersOf(r), msg::PlayerEntered{p.number, p.name, p.props});
  r.members.push_back(p.id);
  // A late joiner gets the objects as they are now, then the buffered calls in order.
  std::vector<const Object*> objs;
  for (auto& [v, o] : r.objects) objs.push_back(&o);
  std::sort(objs.begin(), objs.end(), [](auto* a, auto* b) { return a->order < b->order; });
  // Objects go before calls, since each buffered call names a view that the client must know by
  // then.
  for (const Object* o : objs) send(p, objectCreated(*o));
  for (const BufferedCall& c : r.buffer) send(p, c.bytes);
  publish(r);
}

// Looks on this worker first, then in the directory, and creates the room only if neither has it.
// A hidden room can be joined by name, as `visible` only affects the lobby and random joins.
void RoomServer::Impl::joinRoom(Peer& p, const std::string& name,
                                const std::optional<Table>& createOptions) {
  if (!canJoin(p)) return;
  auto it = rooms.find(roomKey(p.version, name));
  if (it == rooms.end()) {
    const std::vector<RoomListing> listed = directory->list();
    if (const RoomListing* l = listing(listed, p.version, name)) {
      if (!l->server.empty()) {
        // If the other node can no longer be reached, control falls through: the room is created
        // here when options were given, and otherwise reported as missing.
        if (redirect(p, l->server, name)) return;
      } else if (size_t(l->worker) != index) {
        return toWorker(p, size_t(l->worker), name);
      }
    }
    if (createOptions) return createRoom(p, name, createOptions);
    return joinFailed(p, JoinError::Missing, "no room named '" + name + "'");
  }
  Room& r = it->second;
  if (!r.open) return joinFailed(p, JoinError::Closed, "room '" + name + "' is closed");
  if (int32_t(r.members.size()) >= r.maxPlayers)
    return joinFailed(p, JoinError::Full, "room '" + name + "' is full");
  enter(p, r);
}

// Takes the first listing that fits. An empty `match` accepts any room; a request for map 3 needs
// a room whose properties hold that key with an equal value, and further properties of the room do
// not matter.
void RoomServer::Impl::joinRandom(Peer& p, const msg::JoinRandom& m) {
  if (!canJoin(p)) return;
  // The oldest fitting room of any worker, then of the other nodes (as the directory lists).
  for (const RoomListing& l : directory->list()) {
    if (l.version != p.version || !l.open || !l.visible || l.players >= l.maxPlayers) continue;
    if (m.maxPlayers > 0 && l.maxPlayers != m.maxPlayers) continue;
    // Another node's rooms are known by what they list in the lobby only.
    const Table& props = l.server.empty() ? l.matchable : l.properties;
    const bool fits = std::all_of(m.match.begin(), m.match.end(), [&](const auto& kv) {
      auto it = props.find(kv.first);
      return it != props.end() && it->second == kv.second;
    });
    if (!fits) continue;
    if (!l.server.empty()) {  // another node's
      if (redirect(p, l.server, l.name)) return;
      continue;
    }
    if (size_t(l.worker) != index) return toWorker(p, size_t(l.worker), l.name);
    auto it = rooms.find(roomKey(p.version, l.name));
    // Open state and free places were checked on the listing, which publish() renews after joins,
    // leaves and flag changes. If the room is gone by now, the search goes on with the next one.
    if (it != rooms.end()) return enter(p, it->second);
  }
  if (m.create) return createRoom(p, m.create->name, m.create->options);
  joinFailed(p, JoinError::NoMatch, "no open room with a free place matches");
}

// Only the first worker places rooms (every client comes there first); a client sent to another
// worker creates its room where it is.
size_t RoomServer::Impl::placeRoom() {
  const size_t n = shared->workers.size();
  if (index != 0 || n == 1) return index;
  // Without a target per worker the rooms go round in turns: with 3 workers 0, 1, 2, 0 and so on,
  // whatever their load.
  if (options.roomsPerWorker == 0) return size_t(shared->placed++ % n);
  size_t best = 0, bestRooms = SIZE_MAX;
  for (size_t w = 0; w < n; ++w) {
    // Fills workers in order up to the target. With a target of 10 and loads of 10, 4 and 0,
    // worker 1 is chosen. If all are full, with 12, 10 and 11, it is again worker 1, as the one
    // with the fewest; ties go to the lower index.
    const size_t r = roomsOn(w);
    if (r < options.roomsPerWorker) {
      best = w;
      break;
    }
    if (r < bestRooms) best = w, bestRooms = r;
  }
  if (best != 0) {
    std::lock_guard lock(shared->placingMutex);
    // Recorded only for other workers: a room placed on this one is created in the same call and
    // shows in rooms.size() at once.
    shared->sentTo[best].push_back(now());
  }
  return best;
}

size_t RoomServer::Impl::roomsOn(size_t worker) {
  // The own map can be read directly. Another worker's map belongs to its thread, so only its
  // atomic counter is read below.
  if (worker == index) return rooms.size();
  // A redirected client reconnects and asks again within milliseconds; one that has not after a
  // second is not counted any more.
  std::lock_guard lock(shared->placingMutex);
  // Times are appended in order, so expired ones are at the front and the loop can stop at the
  // first recent one.
  std::deque<double>& sent = shared->sentTo[worker];
  while (!sent.empty() && now() - sent.front() > 1.0) sent.pop_front();
  return shared->workers[worker]->stats.rooms.load() + sent.size();
}

// Takes a player out of its room and hands over or destroys what it leaves behind. The player is
// removed from the members first, so that the lookups below no longer find it and it gets none of
// the messages meant for the rest.
void RoomServer::Impl::leaveRoom(Peer& p) {
  Room* rp = roomOf(p);
  if (!rp) return;
  Room& r = *rp;
  const int32_t num = p.number;
  std::erase(r.members, p.id);
  --stats.players;
  p.room.clear();
  p.number = 0;
  p.made.clear();  // its objects go, or stay as the room's
  // A copy, because it is used across many sends, while what membersOf() returns is valid only
  // until its next call.
  const std::vector<PeerId> rest = r.members;
  // The leaver's own objects go; what it had taken returns to its creator or the room.
  std::vector<int32_t> gone;
  for (auto& [v, o] : r.objects) {
    // The creator decides, not the owner: an object that player 2 made goes with player 2 even if
    // player 5 has taken it over.
    if (o.creator == num) gone.push_back(v);
  }
  // clearBuffer() searches this list by halves and needs it sorted; the messages also go out in a
  // fixed order this way.
  std::sort(gone.begin(), gone.end());
  for (int32_t v : gone) {
    auto it = r.objects.find(v);
    refund(it->second.chargedTo, it->second.bytes);
    r.objects.erase(it);
    sendMany(rest, msg::ObjectDestroyed{v, 0});
  }
  clearBuffer(r, gone);
  // What stays (room-owned objects, buffered calls) is the room's now.
  for (auto& [v, o] : r.objects)
    if (o.chargedTo == p.id) {
      // Only the player's own count goes down. The bytes are still in use, so the server's total
      // keeps them until the object is destroyed or the room closes. The min keeps the unsigned
      // count from wrapping: 100 less 120 gives 0.
      p.usage -= std::min(p.usage, o.bytes);
      o.chargedTo = 0;
    }
  for (BufferedCall& c : r.buffer)
    if (c.chargedTo == p.id) {
      p.usage -= std::min(p.usage, c.bytes.size());
      c.chargedTo = 0;
    }
  std::vector<std::pair<int32_t, int32_t>> handed;
  for (auto& [v, o] : r.objects) {
    if (o.owner != num) continue;
    // If player 5 leaves with an object it took from player 2, the object returns to 2. One that
    // belongs to the room gets owner 0 and is steered by the master client.
    o.owner = (o.creator != 0 && memberByNumber(r, o.creator)) ? o.creator : 0;
    handed.emplace_back(v, o.owner);
  }
  std::sort(handed.begin(), handed.end());
  for (auto [v, owner] : handed) sendMany(rest, msg::OwnerChanged{v, owner, 0});
  sendMany(rest, msg::PlayerLeft{num});
  if (r.master == num) {
    // Members are in join order, so the longest-standing one becomes master, which need not be the
    // one with the lowest number.
    r.master = rest.empty() ? 0 : peers.at(rest.front()).number;
    if (r.master) sendMany(rest, msg::MasterChanged{r.master, num});
  }
  // A peer on its way out gets no answer and no idle time. One that stays connected is idle again
  // until it joins a lobby or room.
  if (!p.closing) {
    send(p, msg::Left{});
    p.idleSince = now();
  }
  // closeRoom() destroys the room, so `r` must not be used after this point.
  if (rest.empty())
    closeRoom(r);
  else
    publish(r);
}

// Returns everything the room still holds: objects, buffered calls, properties and its name. What
// departed players had made is charged to 0 by now, so those refunds touch no player.
void RoomServer::Impl::closeRoom(Room& r) {
  log::info("room server: room '{}' is empty and closes", r.name);
  for (auto& [v, o] : r.objects) refund(o.chargedTo, o.bytes);
  for (const BufferedCall& c : r.buffer) refund(c.chargedTo, c.bytes.size());
  refund(0, r.propsBytes);
  directory->release(r.version, r.name);
  // The key is copied because r.key lies inside the element being erased. `r` dangles after this
  // line.
  rooms.erase(std::string(r.key));
}

// Drops the buffered calls of the given views and keeps the others in order. `views` must be
// sorted, as it is searched by halves.
void RoomServer::Impl::clearBuffer(Room& r, const std::vector<int32_t>& views) {
  if (views.empty()) return;
  std::erase_if(r.buffer, [&](const BufferedCall& c) {
    if (!std::binary_search(views.begin(), views.end(), c.view)) return false;
    // Lowering the byte count together with the erase makes space again for later buffered calls.
    r.bufferBytes -= c.bytes.size();
    refund(c.chargedTo, c.bytes.size());
    return true;
  });
}

// ---- properties

// Checks a property update against the limits and the expected values.
bool RoomServer::Impl::checkUpdate(Peer& p, const Table& current, const Table& update,
                                   const std::optional<Table>& expected, const char* op,
                                   size_t& newBytes) {
  // All keys are checked before anything else, and the tables themselves are left untouched here:
  // the caller applies the update once charging has worked too.
  for (const auto& [k, v] : update)
    if (k.empty() || !validName(k, 2 * Limits::kMaxNameLength)) {
      reject(p, "bad property key");
      return false;
    }
  if (expected) {
    for (const auto& [k, v] : *expected) {
      auto it = current.find(k);
      // A nil expectation means that the key must be absent. This lets clients settle a race: if
      // two expect turn 3 and set it to 4, the first succeeds and the second fails, because it now
      // finds 4.
      const bool same = v.isNil() ? it == current.end() : it != current.end() && it->second == v;
      if (!same) {
        fail(p, op, "the expected value of '" + k + "' differs");
        return false;
      }
    }
  }
  // The limits apply to the merged result and not to the update, so an update that removes one key
  // and adds another can pass on a full table.
  Table merged = current;
  apply(merged, update);
  newBytes = encodedSize(Value(merged));
  if (merged.size() > Limits::kMaxPropertyKeys || newBytes > Limits::kMaxPropertyBytes) {
    fail(p, op, "the properties would grow too large");
    return false;
  }
  return true;
}

// Checks, charges, applies and then announces. Outside a room the properties are only stored, and
// enter() hands them to the room later.
void RoomServer::Impl::setPlayerProps(Peer& p, msg::SetPlayerProps& m) {
  const char* op = "setPlayerProperties";
  size_t bytes = 0;
  if (!checkUpdate(p, p.props, m.changes, m.expected, op, bytes)) return;
  Room* r = roomOf(p);
  // The room's state counts this player once already (roomStateBytes adds one more).
  const size_t kOneMore = 16 + Limits::kMaxNameLength;
  // Only growth is checked, so shrinking is possible even at the limit. Going from 100 to 140
  // bytes adds 40 to the room's state, and that sum must still fit into one join answer.
  if (r && bytes > p.propsBytes &&
      roomStateBytes(*r) - kOneMore + bytes - p.propsBytes > Limits::kMaxReplyBytes)
    return fail(p, op, "the room's state would grow too large to send to a joiner");
  std::string why;
  // Only the difference is charged or refunded, so p.propsBytes must always equal the amount
  // already charged for the table.
  if (bytes > p.propsBytes && !charge(&p, bytes - p.propsBytes, why)) return fail(p, op, why);
  if (bytes < p.propsBytes) refund(p.id, p.propsBytes - bytes);
  p.propsBytes = bytes;
  apply(p.props, m.changes);
  // Members, the sender included, get just the changes, with nil for removed keys. The message
  // takes them by move, so apply() has to come first.
  if (r) sendMany(membersOf(*r), msg::PlayerProps{p.number, p.number, std::move(m.changes)});
}

// Works like setPlayerProps(), but the bytes are charged to the server alone, since the properties
// stay when the player who set them leaves.
void RoomServer::Impl::setRoomProps(Peer& p, Room& r, msg::SetRoomProps& m) {
  const char* op = "setRoomProperties";
  size_t bytes = 0;
  if (!checkUpdate(p, r.props, m.changes, m.expected, op, bytes)) return;
  const size_t kOneMore = 16 + Limits::kMaxNameLength;
  if (bytes > r.propsBytes &&
      roomStateBytes(r) - kOneMore + bytes - r.propsBytes > Limits::kMaxReplyBytes)
    return fail(p, op, "the room's state would grow too large to send to a joiner");
  std::string why;
  if (bytes > r.propsBytes && !charge(nullptr, bytes - r.propsBytes, why)) return fail(p, op, why);
  if (bytes < r.propsBytes) refund(0, r.propsBytes - bytes);
  r.propsBytes = bytes;
  apply(r.props, m.changes);
  sendMany(membersOf(r), msg::RoomProps{p.number, std::move(m.changes)});
  // Listings carry room properties, so lobby and random joins see the change only after this;
  // player properties are not listed and need no such step.
  publish(r);
}

void RoomServer::Impl::setName(Peer& p, const std::string& wanted) {
  p.name = net::cleanName(wanted, Limits::kMaxNameLength);
  // The sender is among the receivers and so learns the cleaned form of its name. Outside a room
  // no message is sent.
  if (Room* r = roomOf(p)) sendMany(membersOf(*r), msg::PlayerName{p.number, p.name});
}

// Merges an update into a table: nil removes a key, other values replace or add. Applying {a: nil,
// b: 2} to {a: 1, c: 3} gives {b: 2, c: 3}. Removing a key that is absent does nothing.
void RoomServer::Impl::apply(Table& t, const Table& update) {
  for (const auto& [k, v] : update) {
    if (v.isNil())
      t.erase(k);
    else
      t[k] = v;
  }
}

}  // namespace kostka::room
