#pragma once
// The room service's client library. It knows no engine objects: it deals in player numbers,
// view numbers, template names and typed values (net::Value); the game's multiplayer code maps
// them to its objects.
//
// Use it from one thread (the game's main thread): call service() once per frame. Nothing
// blocks; every request is answered later through the RoomListener, from inside service().
//
//   RoomClient client(&listener);
//   client.connectUsingSettings("v4.2", "nick");   // "room.server" empty: the embedded server
//   ... each frame: client.service();
//   listener.connectedToMaster() -> client.joinLobby() / client.joinRandomOrCreateRoom(...)
//   listener.joinedRoom()        -> int view = client.createObject("glownaPostac-Multiplayer", ...)
//
// Local echo: the caller's own actions show at once in its copy (properties, created and
// destroyed objects, ownership it takes); remote calls to "all" run on the caller too, at its
// next service(). Listener callbacks report what others did, and the server's confirmations
// of property changes (every client, the sender too, gets roomPropertiesChanged in server
// order, so all copies end the same).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/net/value.h"
#include "platform/room/protocol.h"

namespace kostka::net {
class Host;
}  // namespace kostka::net

namespace kostka::room {
namespace msg {
struct Joined;
}

// The connection state; names as connectionStateName() gives them.
enum class ConnectionState {
  Disconnected,
  Connecting,
  InitializingApplication,
  Connected,
  Disconnecting
};
const char* connectionStateName(ConnectionState s);

// Where the client is once connected.
enum class ClientState {
  Disconnected,
  Connecting,
  InitializingApplication,  // transport up, handshake under way
  ConnectedToMaster,        // welcomed: neither in the lobby nor in a room
  JoiningLobby,
  JoinedLobby,
  Joining,  // creating or joining a room
  Joined,
  Leaving,
  Disconnecting,
};
const char* clientStateName(ClientState s);

struct Player {
  int32_t number = 0;
  std::string name;
  net::Table properties;
  bool isLocal = false;
};

// One room of the lobby's list.
struct RoomInfo {
  std::string name;
  int32_t playerCount = 0;
  int32_t maxPlayers = 0;
  bool open = true;
  net::Table properties;  // the lobby-listed ones
};

struct RoomOptions {
  bool open = true;
  bool visible = true;
  int32_t maxPlayers = 0;  // 0: the server's limit
  net::Table properties;
  std::vector<std::string> lobbyProperties;  // keys the lobby lists, in order
};

// A replicated object as the room knows it.
struct View {
  int32_t number = 0;
  std::string templateName;
  Vec3 position;
  Quat rotation;
  uint8_t group = 0;
  net::Array data;      // instantiation data
  int32_t owner = 0;    // player number; 0: the room (steered by the master client)
  int32_t creator = 0;  // 0: room-owned (stays when players leave)
  OwnershipMode mode = OwnershipMode::Takeover;
  bool roomOwned() const { return creator == 0; }
};

struct CallInfo {
  int32_t sender = 0;
  double time = 0;  // server clock when sent
};

// Callbacks, all from inside RoomClient::service(). Override what you need.
class RoomListener {
 public:
  virtual ~RoomListener() = default;
  virtual void connectedToMaster() {}
  virtual void connectionFailed(const std::string& /*reason*/) {}
  virtual void disconnected(const std::string& /*reason*/) {}
  virtual void joinedLobby() {}
  virtual void leftLobby() {}
  virtual void roomListUpdated() {}
  // Created or joined; the players and properties are there already. Objects and buffered
  // calls of a room joined late follow as objectCreated and remoteCall.
  virtual void joinedRoom() {}
  virtual void joinRoomFailed(JoinError /*error*/, const std::string& /*reason*/) {}
  // After leftRoom (and disconnected) every view is gone: the game removes its copies.
  virtual void leftRoom() {}
  virtual void playerEntered(const Player&) {}
  virtual void playerLeft(const Player&) {}
  virtual void masterClientSwitched(const Player& /*newMaster*/) {}
  virtual void roomPropertiesChanged(const net::Table& /*changed*/) {}
  virtual void playerPropertiesChanged(const Player&, const net::Table& /*changed*/) {}
  virtual void playerNameChanged(const Player&) {}
  virtual void objectCreated(const View&) {}
  virtual void objectDestroyed(int32_t /*view*/) {}
  virtual void ownershipChanged(const View&, int32_t /*previousOwner*/) {}
  virtual void ownershipRequested(const View&, const Player& /*requester*/) {}
  virtual void remoteCall(int32_t /*view*/, const std::string& /*method*/, const net::Array&,
                          const CallInfo&) {}
  virtual void streamReceived(int32_t /*view*/, const net::Array& /*values*/, const CallInfo&) {}
  // The server refused a request that has no callback of its own (a property update with
  // expected values that differ, destroying or giving away an object that is not ours, ...),
  // or the client refused to send it (a message over the size limit, named by its message).
  virtual void requestFailed(const std::string& /*operation*/, const std::string& /*reason*/) {}
};

// How long a connection attempt may go without an answer before it fails as an unreachable
// service does, on a clock of its own (as the server's time-outs run on ServerOptions::clock).
struct AttemptLimit {
  double seconds = 0;  // 0: no limit of the client's; the transport tries for about 30 s
  // Seconds on a steady clock; the process's steady clock when empty (a scenario runner
  // gives its frames' clock, so the attempts follow game time).
  std::function<double()> clock;
};

struct ConnectOptions {
  std::string address = "127.0.0.1";
  uint16_t port = 0;
  std::string appVersion;
  std::string playerName;
  uint32_t timeoutMs = 0;  // 0: the transport's default (tests use a short one)
  // Seconds on a steady clock for the clock synchronization; the process's steady clock when
  // empty (tests drive it by hand).
  std::function<double()> clock;
  AttemptLimit attempt;
};

class RoomClient {
 public:
  explicit RoomClient(RoomListener* listener = nullptr);
  ~RoomClient();
  RoomClient(const RoomClient&) = delete;
  RoomClient& operator=(const RoomClient&) = delete;

  void setListener(RoomListener* listener) { listener_ = listener; }

  // ---- connection
  // Starts connecting; false (and connectionFailed) when it cannot even start.
  bool connect(const ConnectOptions& options);
  // Connects to the server of the settings "room.server" and "room.port"; with no server set,
  // to the embedded one (started on first use). Its attempts have the limit set below.
  bool connectUsingSettings(const std::string& appVersion, const std::string& playerName = "");
  // The attempt limit of connectUsingSettings() (none unless set).
  void setAttemptLimit(AttemptLimit limit) { settingsAttempt_ = std::move(limit); }
  // The health address of the room server connectUsingSettings() would use,
  // "http://HOST:PORT/health" (the setting "room.http_port", default 7652; for the embedded
  // server, its own), for a connectivity probe; empty when the embedded server cannot start.
  static std::string healthUrlUsingSettings(const std::string& appVersion);
  void disconnect();
  // Sends and receives; runs the callbacks. Once per frame.
  void service();
  ConnectionState connectionState() const;
  const char* connectionStateName() const { return room::connectionStateName(connectionState()); }
  ClientState state() const { return state_; }
  const char* stateName() const { return clientStateName(state_); }
  bool isConnected() const { return connectionState() == ConnectionState::Connected; }
  // The reason of the last failed connection or disconnection.
  const std::string& lastError() const { return lastError_; }
  // Sends what has been queued since service() without waiting for the next one.
  void flush();
  // Delivery counters for tools that wait until the network is quiet: messages handed to the
  // transport, messages received and handled, and whether everything reliable sent has been
  // acknowledged (true when not connected).
  uint64_t messagesSent() const { return sent_; }
  uint64_t messagesHandled() const { return handled_; }
  bool transportQuiet() const;
  // The transport's socket (-1 when there is none, or in the browser): a program with many
  // clients looks at all their sockets at once and services the clients that have something.
  int socketHandle() const;

  // ---- lobby
  bool joinLobby();
  bool leaveLobby();
  bool inLobby() const { return state_ == ClientState::JoinedLobby; }
  const std::vector<RoomInfo>& roomList() const { return roomList_; }
  int roomCount() const { return int(roomList_.size()); }

  // ---- matchmaking (answers: joinedRoom or joinRoomFailed)
  bool createRoom(const std::string& name, const RoomOptions& options = {});
  bool joinRoom(const std::string& name);
  bool joinOrCreateRoom(const std::string& name, const RoomOptions& options = {});
  // The oldest open, visible room with a free place whose properties include `match`
  // (and with that maximum of players, unless 0).
  bool joinRandomRoom(const net::Table& match = {}, int32_t maxPlayers = 0);
  bool joinRandomOrCreateRoom(const net::Table& match, const std::string& name,
                              const RoomOptions& options);
  bool leaveRoom();
  bool inRoom() const { return state_ == ClientState::Joined; }
  // Redirects to other nodes of a cluster that the last join followed (0: answered by the
  // node asked; a move to another worker of the same node does not count), and the node
  // talked to now (HOST:PORT, as it was first reached).
  int nodeRedirectsFollowed() const { return nodeRedirects_; }
  const std::string& nodeAddress() const { return nodeAddress_; }

  // ---- the room
  const std::string& roomName() const { return room_.name; }
  const net::Table& roomProperties() const { return room_.props; }
  int32_t roomMaxPlayers() const { return room_.maxPlayers; }
  bool roomOpen() const { return room_.open; }
  bool roomVisible() const { return room_.visible; }
  // Sets (nil removes) the given keys. With `expected`, the server applies the change only if
  // those keys hold those values (nil: absent) and the local copy waits for its word.
  bool setRoomProperties(const net::Table& changes, const net::Table* expected = nullptr);
  // During roomPropertiesChanged: the player number of the client whose update it is.
  int32_t roomPropertiesSender() const { return propsSender_; }
  // Master client only.
  bool setRoomOpen(bool open);
  bool setRoomVisible(bool visible);

  // ---- players
  const std::vector<Player>& players() const { return players_; }  // join order
  const Player* localPlayer() const;
  const Player* findPlayer(int32_t number) const;
  int32_t localPlayerNumber() const { return localNumber_; }
  const std::string& playerName() const { return name_; }
  // Cleaned as the server cleans it: invalid UTF-8, control characters and direction marks
  // dropped, spaces trimmed, cut to 64 bytes.
  void setPlayerName(const std::string& name);
  const net::Table& playerProperties() const { return localProps_; }
  bool setPlayerProperties(const net::Table& changes, const net::Table* expected = nullptr);
  bool isMasterClient() const { return inRoom() && master_ == localNumber_; }
  int32_t masterClientNumber() const { return master_; }
  const Player* masterClient() const { return findPlayer(master_); }

  // ---- clock: the server's, in seconds; 0 until synchronized
  double time() const;

  // ---- replicated objects
  // Creates an object for every client; returns its view number (0 when not in a room). The
  // local copy is the caller's to make: objectCreated reports only others' objects.
  int32_t createObject(const std::string& templateName, Vec3 position, Quat rotation,
                       uint8_t group = 0, const net::Array& data = {},
                       OwnershipMode mode = OwnershipMode::Takeover);
  // The same, owned by the room: it stays when its creator leaves.
  int32_t createRoomObject(const std::string& templateName, Vec3 position, Quat rotation,
                           uint8_t group = 0, const net::Array& data = {},
                           OwnershipMode mode = OwnershipMode::Takeover);
  // Destroys an object we steer (owner, or master client for the room's); false otherwise.
  bool destroyObject(int32_t view);
  const View* findView(int32_t view) const;
  const std::vector<int32_t>& views() const { return viewOrder_; }
  // Ours to steer: owned by us, or room-owned while we are the master client.
  bool isMine(int32_t view) const;
  int32_t ownerOf(int32_t view) const;
  // The owning player (nullptr for the room's objects and unknown views).
  const Player* ownerPlayer(int32_t view) const { return findPlayer(ownerOf(view)); }
  // Gives the object to a player (0: the room). Ours to give, or (takeover mode) to take.
  bool transferOwnership(int32_t view, int32_t playerNumber);
  // Asks the owner for the object; it sees ownershipRequested.
  bool requestOwnership(int32_t view);

  // ---- remote calls
  bool call(int32_t view, const std::string& method, CallTarget target,
            const net::Array& args = {});
  bool callPlayer(int32_t view, const std::string& method, int32_t playerNumber,
                  const net::Array& args = {});

  // ---- replication streams (from the steering client, unreliable but in order)
  bool sendStream(int32_t view, const net::Array& values);

 private:
  struct RoomState {
    std::string name;
    bool open = true, visible = true;
    int32_t maxPlayers = 0;
    net::Table props;
    std::vector<std::string> lobbyKeys;
  };
  struct TimeSample {
    double rtt, offset;
  };
  struct LocalCall {
    int32_t view;
    std::string method;
    net::Array args;
    double time;
  };

  bool sendReliable(const std::vector<uint8_t>& bytes);
  template <class M>
  bool sendReliable(const M& message);
  bool requireRoom(const char* op) const;
  bool openHost(const std::string& address, uint16_t port, uint32_t timeoutMs, std::string& error);
  void followRedirect(const std::string& address, const std::string& room);
  bool startJoin(const std::vector<uint8_t>& bytes);
  int32_t create(const std::string& templateName, Vec3 position, Quat rotation, uint8_t group,
                 const net::Array& data, OwnershipMode mode, bool roomOwned);
  void handle(net::Value& message);
  void handleRoomEvent(Msg code, net::Value& message);
  void onJoined(msg::Joined& m);
  void resetRoom();
  void closed(const std::string& reason, bool failedToConnect);
  int32_t nextViewNumber();
  void addView(View v);
  void removeView(int32_t view);
  void requestTime();
  double localSeconds() const;
  double attemptSeconds() const;
  bool attemptRunOut() const;

  RoomListener* listener_ = nullptr;
  std::unique_ptr<net::Host> host_;
  uint32_t peer_ = 0;
  ClientState state_ = ClientState::Disconnected;
  ClientState beforeJoin_ = ClientState::ConnectedToMaster;
  // The join under way, kept so that a redirect to another node can ask there again.
  std::vector<uint8_t> pendingJoin_;
  int redirects_ = 0;
  int nodeRedirects_ = 0;
  std::string nodeAddress_;
  bool redirecting_ = false;
  uint32_t timeoutMs_ = 0;
  std::string target_;   // "address:port" while connecting
  std::string address_;  // the host connected to (a redirect with no host keeps it)
  std::string lastError_;
  std::string appVersion_;
  std::string name_;
  net::Table localProps_;

  std::vector<RoomInfo> roomList_;
  std::vector<RoomInfo> roomPages_;  // a list still arriving
  RoomState room_;
  std::vector<Player> players_;
  int32_t localNumber_ = 0;
  int32_t master_ = 0;
  std::unordered_map<int32_t, View> viewStore_;
  std::vector<int32_t> viewOrder_;  // creation order
  int32_t nextView_ = 1;
  std::vector<LocalCall> localCalls_;
  uint64_t sent_ = 0, handled_ = 0;
  int32_t propsSender_ = 0;

  AttemptLimit attempt_, settingsAttempt_;
  double attemptStarted_ = 0;

  std::function<double()> clock_;
  std::vector<TimeSample> samples_;
  double offset_ = 0;
  bool synced_ = false;
  double nextTimeRequest_ = 0;
  int timeRequests_ = 0;
};

}  // namespace kostka::room
