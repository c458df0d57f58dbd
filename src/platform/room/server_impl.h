#pragma once
// The room server's state and handlers, shared by its source files (not for other users):
//   server.cpp           the public class, the loop, sending, dropping and closing peers
//   server_rooms.cpp     lobby, matchmaking, entering and leaving rooms, properties
//   server_messages.cpp  reading messages, the handshake, objects, calls and streams
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/log.h"
#include "platform/net/codec.h"
#include "platform/net/rate_limit.h"
#include "platform/net/transport.h"
#include "platform/room/messages.h"
#include "platform/room/server.h"

namespace kostka::room {

struct ServerPeer {
  net::PeerId id = 0;
  std::string address;
  bool counted = false;  // counted in ServerShared::perAddress
  bool welcomed = false;
  bool closing = false;
  bool fed = false;  // made by RoomServer::feed(): no connection, answers go nowhere
  double connectedAt = 0;
  std::string name;
  std::string version;  // the game version it sent: it meets only players of the same one
  bool inLobby = false;
  bool placed = false;   // sent here by another node: host its new room here
  double idleSince = 0;  // welcomed, outside the lobby and rooms since then; 0: not idle
  std::string room;      // the room's key; empty: not in a room
  int32_t number = 0;
  net::Table props;
  size_t propsBytes = 0;  // encoded size of props
  size_t usage = 0;       // bytes charged to this player (see Impl::charge), queue included
  size_t queued = 0;      // bytes queued for it at the last look (Impl::checkQueues)
  bool slow = false;      // its queue is long: streams to it are dropped
  // Objects it holds in its room per entry of ServerOptions::templates.
  std::unordered_map<const WireTemplate*, size_t> made;
  net::TokenBucket bucket;
  int invalid = 0;
  uint64_t overRate = 0;
  double lastRateLog = -1e9;
};

struct ServerObject {
  int32_t view = 0;
  std::string tmpl;
  Vec3 position;
  Quat rotation;
  uint8_t group = 0;
  net::Array data;
  int32_t owner = 0;    // 0: the room (the master client steers it)
  int32_t creator = 0;  // 0: room-owned, outlives every player
  OwnershipMode mode = OwnershipMode::Takeover;
  uint64_t order = 0;
  const WireTemplate* kind = nullptr;  // its entry in ServerOptions::templates
  size_t bytes = 0;                    // charged for it
  net::PeerId chargedTo = 0;           // 0: the room alone (its creator left)
};

struct BufferedCall {
  int32_t view = 0;
  std::vector<uint8_t> bytes;  // the CallEvent as sent
  net::PeerId chargedTo = 0;
};

struct ServerRoom {
  std::string key;  // roomKey(version, name)
  std::string version;
  std::string name;
  bool open = true;
  bool visible = true;
  int32_t maxPlayers = Limits::kMaxPlayersPerRoom;
  net::Table props;
  size_t propsBytes = 0;
  std::vector<std::string> lobbyKeys;
  std::vector<net::PeerId> members;  // join order
  int32_t master = 0;
  std::unordered_map<int32_t, ServerObject> objects;
  uint64_t nextOrder = 0;
  std::deque<BufferedCall> buffer;
  size_t bufferBytes = 0;
  bool bufferFullLogged = false;
};

// What the workers of one server share. Only the memory count is touched per request; the
// directory (its own lock) only on joins, leaves and room changes.
struct ServerShared {
  ServerOptions options;
  std::shared_ptr<RoomDirectory> directory;
  double started = 0;             // clock() at creation
  std::atomic<size_t> usage{0};   // bytes charged in all
  std::atomic<size_t> queued{0};  // of that, queued for peers
  std::atomic<uint64_t> generatedNames{0};
  std::atomic<uint64_t> placed{0};  // rooms placed by the first worker, for turns
  // Rooms the first worker sent elsewhere (when, on the server clock), per worker: counted in
  // that worker's load until it makes them, so a burst of newcomers does not pile up there.
  std::mutex placingMutex;
  std::vector<std::deque<double>> sentTo;
  std::vector<RoomServer::Impl*> workers;
  // Connections per IP address over all workers (each transport host limits only its own).
  std::mutex addressMutex;
  std::unordered_map<std::string, size_t> perAddress;
};

// A worker's figures, read by other threads (stats()).
struct WorkerCounters {
  std::atomic<uint64_t> received{0}, sent{0}, dropped{0};
  std::atomic<size_t> peers{0}, rooms{0}, players{0};
  std::atomic<double> passSeconds{0};  // the time it leaves between passes now (see PassPacer)
};

// One worker: a transport host, its peers and the rooms that live on it.
struct RoomServer::Impl {
  using Peer = ServerPeer;
  using Room = ServerRoom;
  using Object = ServerObject;

  ServerShared* shared = nullptr;
  size_t index = 0;
  std::string address;  // "bind:port", as the directory lists this worker's rooms
  ServerOptions options;
  std::unique_ptr<net::Host> host;
  std::shared_ptr<RoomDirectory> directory;
  std::unordered_map<net::PeerId, Peer> peers;
  std::unordered_map<std::string, Room> rooms;
  uint64_t pushedRevision = ~0ull;
  double lastPush = -1e9;
  double lastSilentCheck = 0;
  std::chrono::steady_clock::time_point nextQueueCheck{};
  size_t slowPeers = 0;
  WorkerCounters stats;
  std::vector<net::NetEvent> events;
  std::vector<net::PeerId> scratch;

  double clock() const;
  double now() const;  // the server clock: 1 at creation

  // ---- memory (server.cpp): charged to the player and the server, refunded when it goes
  bool charge(Peer* p, size_t bytes, std::string& why);
  void refund(net::PeerId chargedTo, size_t bytes);
  // The largest a join answer of the room can be (with one more player of `extraProps` bytes),
  // roughly and from above.
  size_t roomStateBytes(const Room& r, size_t extraProps = 0) const;

  // ---- sending (server.cpp)
  void send(Peer& p, const std::vector<uint8_t>& bytes, net::Channel ch = net::Channel::Reliable);
  template <class M>
  void send(Peer& p, const M& message) {
    send(p, wire::encode(message));
  }
  void sendMany(const std::vector<net::PeerId>& to, const std::vector<uint8_t>& bytes,
                net::Channel ch = net::Channel::Reliable);
  template <class M>
  void sendMany(const std::vector<net::PeerId>& to, const M& message) {
    sendMany(to, wire::encode(message));
  }
  // Members of a room, optionally without one of them (valid until the next call).
  const std::vector<net::PeerId>& membersOf(const Room& r, net::PeerId except = 0);
  // Sends the peer to another node of the cluster; false when that node is not known (live).
  bool redirect(Peer& p, const std::string& server, const std::string& room);
  static const RoomListing* listing(const std::vector<RoomListing>& list,
                                    const std::string& version, const std::string& name);
  Peer* memberByNumber(Room& r, int32_t number);
  Room* roomOf(Peer& p);

  // ---- dropping (server.cpp)
  void reject(Peer& p, const std::string& why);
  void fail(Peer& p, const char* op, const std::string& why);
  void closePeer(Peer& p, CloseCode code, bool dropQueued = false);

  // ---- the loop (server.cpp)
  void step(uint32_t waitMs);
  void loop(const std::atomic<bool>& stop, const std::function<void()>& eachPass);
  void dropSilent();
  // Charges what is queued for each peer; drops streams to slow ones, disconnects the slowest.
  void checkQueues();
  void chargeQueue(Peer& p, size_t queued);
  void removePeer(net::PeerId id);
  // Counts a new connection against its address's limit; false when the address is full.
  bool countAddress(Peer& p);
  void uncountAddress(Peer& p);

  // ---- rooms (server_rooms.cpp)
  void publish(const Room& r);
  // The room list in pages that each fit in one packet.
  std::vector<std::vector<uint8_t>> roomListPages(const std::string& version);
  void sendRoomList(const std::vector<net::PeerId>& to, const std::string& version);
  void pushLobby();
  bool parseOptions(const std::optional<net::Table>& options, Room& r, std::string& why);
  void joinFailed(Peer& p, JoinError e, const std::string& why);
  bool canJoin(Peer& p);
  void createRoom(Peer& p, std::string name, const std::optional<net::Table>& options);
  void enter(Peer& p, Room& r);
  void joinRoom(Peer& p, const std::string& name, const std::optional<net::Table>& createOptions);
  void joinRandom(Peer& p, const msg::JoinRandom& m);
  // The worker a new room goes to (this one but on the first worker, which takes turns).
  size_t placeRoom();
  size_t roomsOn(size_t worker);
  // Where a room of another worker lives ("bind:port"), if it does.
  // Sends the client to another worker of this server, for `room` by name when one is given.
  void toWorker(Peer& p, size_t worker, const std::string& room);
  void leaveRoom(Peer& p);
  void clearBuffer(Room& r, const std::vector<int32_t>& views);
  void closeRoom(Room& r);
  // Checks a property update against the limits and the expected values; gives the encoded
  // size of the table it makes.
  bool checkUpdate(Peer& p, const net::Table& current, const net::Table& update,
                   const std::optional<net::Table>& expected, const char* op, size_t& newBytes);
  void setPlayerProps(Peer& p, msg::SetPlayerProps& m);
  void setRoomProps(Peer& p, Room& r, msg::SetRoomProps& m);
  void setName(Peer& p, const std::string& wanted);
  static void apply(net::Table& t, const net::Table& update);

  // ---- messages (server_messages.cpp)
  void handle(Peer& p, net::NetEvent& e);
  void hello(Peer& p, const msg::Hello& m);
  void dispatch(Peer& p, Msg type, net::Value& message);
  void inRoom(Peer& p, Room& r, Msg type, net::Value& message);
  // Reads a message of M's form; a malformed one is rejected with `what`.
  template <class M>
  bool read(Peer& p, net::Value& message, M& out, const char* what) {
    if (wire::decode(message, out)) return true;
    reject(p, std::string("malformed ") + what);
    return false;
  }
  Object* object(Peer& p, Room& r, int32_t view);
  static bool controls(const Room& r, const Object& o, int32_t number);
  msg::ObjectCreated objectCreated(const Object& o) const;
  void createObject(Peer& p, Room& r, msg::CreateObject& m);
  void call(Peer& p, Room& r, msg::Call& m);
  void stream(Peer& p, Room& r, msg::Stream& m);
};

// What the server accepts as a name: at most `maxLength` bytes, no control characters.
bool validName(const std::string& s, size_t maxLength);
// Rooms of different game versions are apart: the same name may exist once per version.
inline std::string roomKey(const std::string& version, const std::string& name) {
  return version + '\n' + name;  // valid names hold no line break
}
size_t encodedSize(const net::Value& v);

}  // namespace kostka::room
