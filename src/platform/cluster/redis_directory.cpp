/*
 * Keeps the cluster's rooms and nodes in Redis and a copy of them in memory, from which most of
 * the room server's questions are answered. claim() asks Redis directly, while publish() and
 * release() change own_ and leave the write in pending_ for the keeper thread, which also renews
 * the keys and rereads the others. The listener thread applies lobby messages to remote_. Keys
 * carry a time-to-live, so a node that dies drops out without anyone removing it. mutex_ guards
 * the shared lists, claimMutex_ the claim connection and wakeMutex_ the stop flag; no network call
 * is made while mutex_ is held.
 */
#include "platform/cluster/redis_directory.h"

#include <algorithm>
#include <chrono>

#include "engine/log.h"
#include "platform/net/codec.h"

namespace kostka::cluster {
namespace {

using Clock = std::chrono::steady_clock;

// Steady time, so a change of the wall clock neither delays nor bunches the heartbeats. Only
// differences between two values mean anything.
double seconds() {
  return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

std::chrono::milliseconds ms(double s) {
  return std::chrono::milliseconds(int64_t(s * 1000));
}

std::string text(const std::vector<uint8_t>& b) {
  return std::string(b.begin(), b.end());
}

// The record leaves out the room's name and version, which travel in the key or the lobby message.
// decodeRoom() expects these six fields in this order.
std::string encodeRoom(const std::string& node, const room::RoomListing& l) {
  return text(net::encode(net::Value(
      net::Array{node, l.players, l.maxPlayers, l.open, l.visible, net::Value(l.properties)})));
}

// Writes to the listing only after every field has passed, so a false return leaves it untouched.
// The name and version stay unset; callers fill them with splitWireName().
bool decodeRoom(const std::string& bytes, room::RoomListing& l) {
  net::Value v;
  if (!net::decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), v)) return false;
  const net::Array* a = v.as<net::Array>();
  if (!a || a->size() != 6) return false;
  auto* node = (*a)[0].as<std::string>();
  auto* players = (*a)[1].as<int32_t>();
  auto* max = (*a)[2].as<int32_t>();
  auto* open = (*a)[3].as<bool>();
  auto* visible = (*a)[4].as<bool>();
  auto* props = (*a)[5].as<net::Table>();
  if (!node || !players || !max || !open || !visible || !props) return false;
  l.server = *node;
  l.players = *players;
  l.maxPlayers = *max;
  l.open = *open;
  l.visible = *visible;
  l.properties = *props;
  return true;
}

std::string encodeNode(const NodeInfo& n) {
  return text(net::encode(net::Value(net::Array{n.address, n.players, n.rooms})));
}

// The node's id is not in the record: the caller takes it from the key.
bool decodeNode(const std::string& bytes, NodeInfo& n) {
  net::Value v;
  if (!net::decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), v)) return false;
  const net::Array* a = v.as<net::Array>();
  if (!a || a->size() != 3) return false;
  auto* address = (*a)[0].as<std::string>();
  auto* players = (*a)[1].as<int32_t>();
  auto* rooms = (*a)[2].as<int32_t>();
  if (!address || !players || !rooms) return false;
  n.address = *address;
  n.players = *players;
  n.rooms = *rooms;
  return true;
}

// Redis knows a room by its game version and name together (a valid name holds no line
// break), so rooms of different versions never clash.
std::string wireName(const room::RoomListing& l) {
  return l.version + '\n' + l.name;
}

// Cuts at the first line break: "1.2\nArena" gives version "1.2" and name "Arena". Without a break
// the whole text is the name and the version is empty.
void splitWireName(const std::string& wire, room::RoomListing& l) {
  const size_t cut = wire.find('\n');
  l.version = cut == std::string::npos ? std::string() : wire.substr(0, cut);
  l.name = cut == std::string::npos ? wire : wire.substr(cut + 1);
}

// An empty record is left out, so "gone" has two elements and "room" has three, which is what
// applyMessage() checks for.
std::string lobbyMessage(const std::string& op, const std::string& name, std::string record) {
  net::Array a{op, name};
  if (!record.empty()) a.emplace_back(std::move(record));
  return text(net::encode(net::Value(std::move(a))));
}

// Compares what a lobby shows, not name and version: callers have already matched those. The
// answer decides whether revision_ rises.
bool sameListing(const room::RoomListing& a, const room::RoomListing& b) {
  return a.players == b.players && a.maxPlayers == b.maxPlayers && a.open == b.open &&
         a.visible == b.visible && a.properties == b.properties && a.server == b.server;
}

}  // namespace

std::shared_ptr<RedisRoomDirectory> RedisRoomDirectory::create(const RedisDirectoryOptions& options,
                                                               std::string* error) {
  if (options.nodeId.empty() || options.address.empty()) {
    if (error) *error = "a cluster node needs an id and the address players reach it at";
    return nullptr;
  }
  std::shared_ptr<RedisRoomDirectory> d(new RedisRoomDirectory(options));
  std::string why;
  RedisLink probe;
  // The order matters: resyncRooms() keeps only rooms whose node refreshNodes() has found. When
  // the connection succeeds but a later step fails, why is still empty, hence the fallback text
  // below.
  if (!probe.connect(options.redis, ms(2), &why) || !d->registerAll(probe) ||
      !d->refreshNodes(probe) || !d->resyncRooms(probe)) {
    if (error)
      *error = fmt::format("the room directory at {} cannot be used: {}", options.redis.text(),
                           why.empty() ? "Redis did not answer" : why);
    return nullptr;
  }
  // A failure here does not stop the node from joining, because claim() connects again when it
  // needs to.
  d->claimLink_.connect(options.redis, ms(1), nullptr);
  // Subscribed before the node is in use, so no listing published from now on is missed (the
  // listener thread subscribes again only after a lost connection).
  if (!d->subscriber_.connect(options.redis, ms(1), nullptr) ||
      !d->subscriber_.command({"SUBSCRIBE", options.prefix + ":lobby"}).ok())
    d->subscriber_.close();
  // The threads get a plain pointer. A shared one would keep the object alive, and the destructor
  // that stops them would never run.
  d->keeper_ = std::thread([p = d.get()] { p->keeperLoop(); });
  d->listener_ = std::thread([p = d.get()] { p->subscriberLoop(); });
  log::info("room directory: node '{}' ({}) joined the cluster at {}", options.nodeId,
            options.address, options.redis.text());
  return d;
}

RedisRoomDirectory::RedisRoomDirectory(RedisDirectoryOptions options)
    : options_(std::move(options)) {}

RedisRoomDirectory::~RedisRoomDirectory() {
  // Read before abandon() joins the thread. It is false when create() gave up early or abandon()
  // was called before, and then Redis is left as it is.
  const bool running = keeper_.joinable();
  abandon();
  if (!running) return;
  // An orderly stop takes the node and its rooms out of every lobby at once.
  RedisLink link;
  if (!link.connect(options_.redis, ms(0.5), nullptr)) return;
  std::vector<std::vector<std::string>> cmds;
  cmds.push_back({"DEL", key("node", options_.nodeId)});
  // No lock is needed: both threads that share own_ have been joined.
  for (const room::RoomListing& l : own_) {
    cmds.push_back({"DEL", key("room", wireName(l))});
    cmds.push_back({"PUBLISH", options_.prefix + ":lobby", lobbyMessage("gone", wireName(l), {})});
  }
  link.pipeline(cmds);
}

// Stops both threads without removing anything from Redis, so the node's keys stay until their
// time-to-live runs out. The flag is set before the wake-up and the interrupt, so a thread roused
// by either sees it. The joinable() tests let the destructor call this again.
void RedisRoomDirectory::abandon() {
  {
    std::lock_guard lock(wakeMutex_);
    stop_ = true;
  }
  wake_.notify_all();
  subscriber_.interrupt();
  if (keeper_.joinable()) keeper_.join();
  if (listener_.joinable()) listener_.join();
}

std::string RedisRoomDirectory::key(const char* kind, const std::string& name) const {
  return options_.prefix + ":" + kind + ":" + name;
}

// ---- what the room server calls (its own thread)

bool RedisRoomDirectory::claim(const std::string& version, const std::string& name) {
  {
    std::lock_guard lock(mutex_);
    // While Redis is away nobody can tell whether another node holds the name, so the claim is
    // refused.
    if (!down_.empty()) return false;
    for (const room::RoomListing& l : own_)
      if (l.name == name && l.version == version) return false;
  }
  room::RoomListing l;
  l.version = version;
  l.name = name;
  l.visible = false;  // not listed until published
  RedisReply r;
  {
    std::lock_guard lock(claimMutex_);
    if (!claimLink_.connected()) {
      // Attempts to reconnect are at least one heartbeat apart, so a burst of claims does not wait
      // for a connection each time.
      if (seconds() < claimRetryAt_) return false;
      claimRetryAt_ = seconds() + options_.heartbeat;
      if (!claimLink_.connect(options_.redis, ms(0.2), nullptr)) return false;
    }
    // At least one millisecond, because Redis refuses an expiry of zero. A time-to-live of 15
    // seconds becomes "15000".
    const std::string ttl = std::to_string(std::max(1, int(options_.ttl * 1000)));
    // NX sets the key only if it does not exist, in one step on the Redis side: of two nodes
    // claiming the same name at once, one gets a status reply and the other Nil. PX frees the name
    // again if this node dies.
    r = claimLink_.command(
        {"SET", key("room", wireName(l)), encodeRoom(options_.nodeId, l), "NX", "PX", ttl});
  }
  if (r.failed()) {
    lost(r.text);
    return false;
  }
  if (r.kind != RedisReply::Kind::Status) return false;  // Nil: the name is taken
  std::lock_guard lock(mutex_);
  own_.push_back(l);
  ++revision_;
  return true;
}

void RedisRoomDirectory::release(const std::string& version, const std::string& name) {
  {
    std::lock_guard lock(mutex_);
    auto n = std::erase_if(own_, [&](auto& r) { return r.name == name && r.version == version; });
    // Releasing a room this node does not hold queues nothing, so it cannot delete another node's
    // key.
    if (!n) return;
    ++revision_;
    Pending p;
    p.gone = true;
    p.listing.version = version;
    p.listing.name = name;
    pending_.push_back(std::move(p));
  }
  wake_.notify_all();
}

void RedisRoomDirectory::publish(const room::RoomListing& listing) {
  {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(own_.begin(), own_.end(), [&](auto& r) {
      return r.name == listing.name && r.version == listing.version;
    });
    // Only claimed rooms are published; a late update for a released room does not bring it back.
    if (it == own_.end()) return;
    room::RoomListing l = listing;
    l.server.clear();  // own rooms list as "here"
    // An unchanged listing costs neither a Redis write nor a new revision, so repeated calls are
    // cheap.
    if (sameListing(*it, l)) return;
    *it = l;
    ++revision_;
    pending_.push_back(Pending{false, l});
  }
  wake_.notify_all();
}

std::vector<room::RoomListing> RedisRoomDirectory::list() const {
  std::lock_guard lock(mutex_);
  std::vector<room::RoomListing> out = own_;
  // remote_ is sorted by name, so the rooms are put back in the order they were first seen. The
  // pointers into the map hold because the lock is kept to the end.
  std::vector<std::pair<const std::string*, const Remote*>> others;
  for (const auto& [name, r] : remote_) others.emplace_back(&name, &r);
  std::sort(others.begin(), others.end(),
            [](auto& a, auto& b) { return a.second->order < b.second->order; });
  for (const auto& [name, r] : others) {
    out.push_back(r->listing);
    // Counts players sent to the room but not yet reported by its node, up to the limit: 6 of 8
    // with 3 on the way shows as 8.
    if (auto it = onTheWayToRoom_.find(*name); it != onTheWayToRoom_.end())
      out.back().players = std::min(out.back().maxPlayers, out.back().players + it->second);
  }
  return out;
}

// Rises with changes to what list() returns, so a caller can compare numbers instead of copying
// the list.
uint64_t RedisRoomDirectory::revision() const {
  std::lock_guard lock(mutex_);
  return revision_;
}

std::string RedisRoomDirectory::unavailable() const {
  std::lock_guard lock(mutex_);
  return down_.empty() ? std::string() : "the room directory is unavailable: " + down_;
}

std::string RedisRoomDirectory::addressOf(const std::string& server) const {
  {
    std::lock_guard lock(mutex_);
    auto it = nodes_.find(server);
    if (it != nodes_.end()) return it->second.address;
    if (!down_.empty()) return {};
  }
  // A node that joined since the last heartbeat: its rooms may reach the lobby first.
  RedisReply r;
  {
    std::lock_guard lock(claimMutex_);
    // This lookup does not reconnect; only claim() does, at its own pace.
    if (!claimLink_.connected()) return {};
    r = claimLink_.command({"GET", key("node", server)});
  }
  NodeInfo n;
  if (r.kind != RedisReply::Kind::Text || !decodeNode(r.text, n)) return {};
  n.id = server;
  std::lock_guard lock(mutex_);
  // Kept so the next lookup needs no Redis. The next refreshNodes() replaces the whole map.
  nodes_[server] = n;
  return n.address;
}

// An empty result means the room belongs on this node. With 4 players in 1 room here, a node with
// 3 listed and 1 on the way in 1 room ties at {4, 1} and does not win; without the one on the way
// it would be {3, 1} and win.
std::string RedisRoomDirectory::placeNewRoom() {
  std::lock_guard lock(mutex_);
  int32_t ownPlayers = 0;
  for (const room::RoomListing& l : own_) ownPlayers += l.players;
  // A node's players as its listings tell (current through the lobby channel, where the
  // heartbeat's count can be a beat old, which after a busy node empties keeps newcomers away
  // from it), with the players sent there that it does not list yet: a burst of newcomers
  // spreads instead of piling onto one node.
  std::map<std::string, std::pair<int32_t, int32_t>> listed;  // players, rooms
  for (const auto& [name, r] : remote_) {
    auto& [players, rooms] = listed[r.listing.server];
    players += r.listing.players;
    ++rooms;
  }
  auto loadOf = [&](const NodeInfo& n) {
    // A node without listed rooms gets a zero entry here and counts as empty.
    std::pair<int32_t, int32_t> load = listed[n.id];
    if (auto it = onTheWay_.find(n.id); it != onTheWay_.end()) load.first += it->second;
    return load;
  };
  // Least players first, then fewest rooms; this node wins ties so a lone node never
  // redirects.
  std::pair<int32_t, int32_t> best{ownPlayers, int32_t(own_.size())};
  const NodeInfo* winner = nullptr;
  for (const auto& [id, n] : nodes_) {
    // This node's key is read back like the others, but its rooms are not in remote_, so it would
    // look empty. Its load was taken from own_ instead.
    if (id == options_.nodeId) continue;
    if (loadOf(n) < best) {
      best = loadOf(n);
      winner = &n;
    }
  }
  return winner ? winner->id : std::string();
}

// Notes a redirected player before the other node reports the arrival. setRemote() lowers the
// counts as players show up, and refreshNodes() clears what is left.
void RedisRoomDirectory::sending(const std::string& server, const std::string& version,
                                 const std::string& room) {
  std::lock_guard lock(mutex_);
  ++onTheWay_[server];
  // Listed at once, so that a burst of random joins does not overfill a room elsewhere.
  room::RoomListing l;
  l.version = version;
  l.name = room;
  // An empty or unlisted room counts towards the node only.
  if (!room.empty() && remote_.count(wireName(l))) {
    ++onTheWayToRoom_[wireName(l)];
    ++revision_;
  }
}

std::vector<NodeInfo> RedisRoomDirectory::nodes() const {
  std::lock_guard lock(mutex_);
  std::vector<NodeInfo> out;
  for (const auto& [id, n] : nodes_) out.push_back(n);
  return out;
}

// ---- the keeper thread: heartbeats, writes, node liveness, resync

void RedisRoomDirectory::keeperLoop() {
  RedisLink link;
  link.connect(options_.redis, ms(1), nullptr);
  // create() has just registered the node and read the others: the first beat is one away.
  double nextBeat = seconds() + options_.heartbeat, nextResync = seconds() + 5 * options_.heartbeat;
  for (;;) {
    {
      std::unique_lock lock(wakeMutex_);
      // Sleeps until the next beat, a queued change or a stop. The test takes mutex_ while
      // wakeMutex_ is held, so wakeMutex_ must never be taken by code that already holds mutex_.
      wake_.wait_for(lock, ms(std::max(0.0, nextBeat - seconds())), [&] {
        if (stop_) return true;
        std::lock_guard l(mutex_);
        return !pending_.empty();
      });
      if (stop_) return;
    }
    if (!link.connected()) {
      if (seconds() < nextBeat) continue;
      // Moved on before connecting, so failed attempts also come one heartbeat apart.
      nextBeat = seconds() + options_.heartbeat;
      std::string why;
      // The keys may have expired while the connection was gone, so node and rooms are written in
      // full before the directory counts as usable.
      if (!link.connect(options_.redis, ms(0.5), &why) || !registerAll(link)) {
        lost(why.empty() ? "Redis did not answer" : why);
        continue;
      }
      regained();
    }
    if (!flush(link)) continue;
    if (seconds() >= nextBeat) {
      nextBeat = seconds() + options_.heartbeat;
      if (!heartbeat(link) || !refreshNodes(link)) continue;
      // Lobby messages are not repeated for a listener that was disconnected, so the full list is
      // read again every five heartbeats or so. It follows refreshNodes() because it needs the
      // current nodes.
      if (seconds() >= nextResync) {
        nextResync = seconds() + 5 * options_.heartbeat;
        resyncRooms(link);
      }
    }
  }
}

// Writes the node and its rooms with a fresh time-to-live and announces each room, so other
// lobbies show them without waiting for a resync. Used on joining, after a reconnection and when
// heartbeat() finds a key missing.
bool RedisRoomDirectory::registerAll(RedisLink& link) {
  const std::string ttl = std::to_string(std::max(1, int(options_.ttl * 1000)));
  std::vector<std::vector<std::string>> cmds;
  NodeInfo self;
  {
    std::lock_guard lock(mutex_);
    self.address = options_.address;
    for (const room::RoomListing& l : own_) {
      self.players += l.players;
      cmds.push_back({"SET", key("room", wireName(l)), encodeRoom(options_.nodeId, l), "PX", ttl});
      cmds.push_back({"PUBLISH", options_.prefix + ":lobby",
                      lobbyMessage("room", wireName(l), encodeRoom(options_.nodeId, l))});
    }
    self.rooms = int32_t(own_.size());
    pending_.clear();  // everything pending is in this write
  }
  // The counts are known only after the loop, yet the node goes first: other nodes skip rooms in a
  // resync when they do not know the node.
  cmds.insert(cmds.begin(), {"SET", key("node", options_.nodeId), encodeNode(self), "PX", ttl});
  for (const RedisReply& r : link.pipeline(cmds)) {
    if (!r.ok()) {
      lost(r.text);
      return false;
    }
  }
  return true;
}

bool RedisRoomDirectory::heartbeat(RedisLink& link) {
  const std::string ttl = std::to_string(std::max(1, int(options_.ttl * 1000)));
  std::vector<std::vector<std::string>> cmds;
  std::vector<std::string> names;
  NodeInfo self;
  {
    std::lock_guard lock(mutex_);
    self.address = options_.address;
    for (const room::RoomListing& l : own_) {
      self.players += l.players;
      names.push_back(wireName(l));
      // Renews the key without sending the record again. The reply is 0 when the key no longer
      // exists. Reply i belongs to names[i]; the node's own SET comes last and has no name.
      cmds.push_back({"PEXPIRE", key("room", names.back()), ttl});
    }
    self.rooms = int32_t(own_.size());
  }
  cmds.push_back({"SET", key("node", options_.nodeId), encodeNode(self), "PX", ttl});
  std::vector<RedisReply> replies = link.pipeline(cmds);
  bool missing = false;
  for (size_t i = 0; i < replies.size(); ++i) {
    if (!replies[i].ok()) {
      lost(replies[i].text);
      return false;
    }
    // A room key that is gone (Redis restarted empty, or the node stalled past its
    // time-to-live) is written again in full.
    if (i < names.size() && replies[i].integer == 0) missing = true;
  }
  if (missing && !registerAll(link)) return false;
  regained();
  return true;
}

bool RedisRoomDirectory::flush(RedisLink& link) {
  std::vector<std::vector<std::string>> cmds;
  const std::string ttl = std::to_string(std::max(1, int(options_.ttl * 1000)));
  {
    std::lock_guard lock(mutex_);
    // Commands keep the order of the queue: a room published with 3 and then 4 players ends with 4
    // in Redis.
    for (const Pending& p : pending_) {
      const std::string name = wireName(p.listing);
      if (p.gone) {
        cmds.push_back({"DEL", key("room", name)});
        cmds.push_back({"PUBLISH", options_.prefix + ":lobby", lobbyMessage("gone", name, {})});
      } else {
        std::string record = encodeRoom(options_.nodeId, p.listing);
        cmds.push_back({"SET", key("room", name), record, "PX", ttl});
        cmds.push_back({"PUBLISH", options_.prefix + ":lobby", lobbyMessage("room", name, record)});
      }
    }
    // Cleared under the same lock that built the commands, so a change queued during the round
    // trip waits for the next pass and is not lost.
    pending_.clear();
  }
  if (cmds.empty()) return true;
  for (const RedisReply& r : link.pipeline(cmds)) {
    if (r.failed()) {
      lost(r.text);
      return false;
    }
  }
  return true;
}

// Walks the key space page by page until Redis returns cursor "0"; a page may be empty before
// that. The result is empty both on failure and when nothing matches, so ok tells them apart. SCAN
// may repeat a key, which does no harm because callers collect into maps.
std::vector<std::string> RedisRoomDirectory::scanKeys(RedisLink& link, const std::string& pattern,
                                                      bool& ok) {
  std::vector<std::string> keys;
  std::string cursor = "0";
  ok = true;
  do {
    RedisReply r = link.command({"SCAN", cursor, "MATCH", pattern, "COUNT", "1000"});
    if (r.kind != RedisReply::Kind::Array || r.elements.size() != 2) {
      if (r.failed()) lost(r.text);
      ok = false;
      return {};
    }
    cursor = r.elements[0].text;
    for (const RedisReply& k : r.elements[1].elements) keys.push_back(k.text);
  } while (cursor != "0");
  return keys;
}

bool RedisRoomDirectory::refreshNodes(RedisLink& link) {
  bool ok = false;
  std::vector<std::string> keys = scanKeys(link, options_.prefix + ":node:*", ok);
  if (!ok) return false;
  std::map<std::string, NodeInfo> live;
  // MGET without a key is an error in Redis.
  if (!keys.empty()) {
    std::vector<std::string_view> args{"MGET"};
    for (const std::string& k : keys) args.push_back(k);
    RedisReply r = link.command(args);
    if (r.kind != RedisReply::Kind::Array) {
      if (r.failed()) lost(r.text);
      return false;
    }
    const size_t cut = options_.prefix.size() + 6;  // "PREFIX:node:"
    for (size_t i = 0; i < keys.size() && i < r.elements.size(); ++i) {
      NodeInfo n;
      // A key may expire between the scan and this read; its element is then not text and the node
      // counts as gone.
      if (r.elements[i].kind != RedisReply::Kind::Text || !decodeNode(r.elements[i].text, n))
        continue;
      n.id = keys[i].substr(cut);
      live[n.id] = n;
    }
  }
  std::lock_guard lock(mutex_);
  // Rooms of a vanished node leave the list now, without waiting for their own keys to expire.
  for (auto it = remote_.begin(); it != remote_.end();) {
    if (!live.count(it->second.listing.server)) {
      it = remote_.erase(it);
      ++revision_;
    } else {
      ++it;
    }
  }
  nodes_ = std::move(live);
  // Redirected players are remembered until the next refresh at most, so one who never arrived
  // does not weigh on a node for good. list() adds the per-room counts, hence the new revision
  // when there were some.
  onTheWay_.clear();
  if (!onTheWayToRoom_.empty()) ++revision_;
  onTheWayToRoom_.clear();
  return true;
}

bool RedisRoomDirectory::resyncRooms(RedisLink& link) {
  bool ok = false;
  std::vector<std::string> keys = scanKeys(link, options_.prefix + ":room:*", ok);
  if (!ok) return false;
  std::map<std::string, room::RoomListing> found;
  const size_t cut = options_.prefix.size() + 6;  // "PREFIX:room:"
  // Read in blocks to keep each command and reply bounded: 1200 keys take reads of 500, 500 and
  // 200.
  for (size_t i = 0; i < keys.size(); i += 500) {
    std::vector<std::string_view> args{"MGET"};
    for (size_t j = i; j < std::min(keys.size(), i + 500); ++j) args.push_back(keys[j]);
    RedisReply r = link.command(args);
    if (r.kind != RedisReply::Kind::Array) {
      if (r.failed()) lost(r.text);
      return false;
    }
    for (size_t j = 0; j < r.elements.size(); ++j) {
      room::RoomListing l;
      if (r.elements[j].kind != RedisReply::Kind::Text || !decodeRoom(r.elements[j].text, l))
        continue;
      // j counts within the block: with i = 500 and j = 3 the reply belongs to keys[503].
      const std::string wire = keys[i + j].substr(cut);
      splitWireName(wire, l);
      // own_ is the authority for this node's rooms, so their records are not read back.
      if (l.server != options_.nodeId) found[wire] = std::move(l);
    }
  }
  std::lock_guard lock(mutex_);
  for (auto it = remote_.begin(); it != remote_.end();) {
    if (!found.count(it->first)) {
      it = remote_.erase(it);
      ++revision_;
    } else {
      ++it;
    }
  }
  // A room whose node is not alive is left out; its key may outlast the node's for a while.
  for (auto& [name, l] : found)
    if (nodes_.count(l.server)) setRemote(name, std::move(l));
  return true;
}

// Adds or updates another node's room; the caller holds mutex_.
void RedisRoomDirectory::setRemote(const std::string& name, room::RoomListing l) {
  auto it = remote_.find(name);
  // Players that arrived there are no longer on their way (whoever sent them).
  const int32_t arrived = l.players - (it == remote_.end() ? 0 : it->second.listing.players);
  // A room going from 3 to 5 players takes 2 off both counts, so 3 on the way become 1. A room not
  // seen before counts from zero, and a falling number changes nothing.
  if (auto way = onTheWay_.find(l.server); way != onTheWay_.end() && arrived > 0)
    way->second = std::max(0, way->second - arrived);
  if (auto way = onTheWayToRoom_.find(name); way != onTheWayToRoom_.end() && arrived > 0)
    way->second = std::max(0, way->second - arrived);
  if (it != remote_.end()) {
    if (sameListing(it->second.listing, l)) return;
    // The entry keeps its order number, so an updated room does not move in the list.
    it->second.listing = std::move(l);
  } else {
    remote_[name] = Remote{std::move(l), order_++};
  }
  ++revision_;
}

// The caller holds mutex_. A room that was not listed leaves the revision alone.
void RedisRoomDirectory::dropRemote(const std::string& name) {
  onTheWayToRoom_.erase(name);
  if (remote_.erase(name)) ++revision_;
}

// ---- the listener thread: the lobby channel

void RedisRoomDirectory::subscriberLoop() {
  const std::string channel = options_.prefix + ":lobby";
  for (;;) {
    {
      std::lock_guard lock(wakeMutex_);
      if (stop_) return;
    }
    // The first pass normally finds the subscription create() made.
    if (!subscriber_.connected()) {
      if (!subscriber_.connect(options_.redis, ms(0.5), nullptr) ||
          !subscriber_.command({"SUBSCRIBE", channel}).ok()) {
        subscriber_.close();
        std::unique_lock lock(wakeMutex_);
        // Waits a heartbeat before the next attempt; a stop ends the wait early.
        wake_.wait_for(lock, ms(options_.heartbeat), [&] { return stop_; });
        continue;
      }
      // Look at stop_ again now that the connection can be interrupted: a stop that came
      // while connecting found nothing to interrupt.
      continue;
    }
    // Blocks without holding a lock until a message comes, the connection fails or abandon()
    // interrupts it.
    RedisReply m = subscriber_.next();
    if (m.failed()) {
      subscriber_.close();
      continue;
    }
    // ["message", channel, payload]
    if (m.kind == RedisReply::Kind::Array && m.elements.size() == 3 &&
        m.elements[0].text == "message")
      applyMessage(m.elements[2].text);
  }
}

// Applies one lobby message: "gone" with a name, or "room" with a name and a record. Anything that
// does not decode to that form is ignored and the list stays as it was.
void RedisRoomDirectory::applyMessage(const std::string& payload) {
  net::Value v;
  if (!net::decode(reinterpret_cast<const uint8_t*>(payload.data()), payload.size(), v)) return;
  const net::Array* a = v.as<net::Array>();
  if (!a || a->size() < 2) return;
  const std::string* op = (*a)[0].as<std::string>();
  const std::string* name = (*a)[1].as<std::string>();
  if (!op || !name) return;
  std::lock_guard lock(mutex_);
  if (*op == "gone") return dropRemote(*name);
  if (*op != "room" || a->size() != 3) return;
  const std::string* record = (*a)[2].as<std::string>();
  room::RoomListing l;
  if (!record || !decodeRoom(*record, l)) return;
  // Redis delivers to every subscriber, so this node also hears its own announcements.
  if (l.server == options_.nodeId) return;
  splitWireName(*name, l);
  setRemote(*name, std::move(l));
}

// Marks Redis as lost, which makes claim() refuse and unavailable() give the reason. The first
// reason is kept and logged once per outage. It takes mutex_ itself, so callers must have let go
// of it.
void RedisRoomDirectory::lost(const std::string& why) {
  std::lock_guard lock(mutex_);
  if (!down_.empty()) return;
  down_ = why.empty() ? "Redis did not answer" : why;
  log::error(
      "room directory: Redis at {} is unreachable ({}); running rooms go on, new rooms "
      "are refused until it is back",
      options_.redis.text(), down_);
}

// Called by the keeper after the node is registered again or a heartbeat succeeds. It does nothing
// unless lost() came before, so steady heartbeats log nothing.
void RedisRoomDirectory::regained() {
  std::lock_guard lock(mutex_);
  if (down_.empty()) return;
  down_.clear();
  log::info("room directory: Redis at {} is back; node '{}' registered again",
            options_.redis.text(), options_.nodeId);
}

}  // namespace kostka::cluster
