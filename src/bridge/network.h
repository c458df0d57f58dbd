#pragma once
// The world's link to the room service: one room client, serviced at the top of every frame and
// flushed at its end, and the replicated objects it stands for.
//
//   Network& net = Network::of(world());
//   net.client().connectUsingSettings("v4.2");
//   net.subscribe(*this, {.joinedRoom = [this] { ... }});     // until this component dies
//   GameObject* me = net.instantiate("glownaPostac-Multiplayer", spawn, Quat());
//   zniszczColl.send(net, *view, killer);                     // a row of remote_call.h
//
// Objects created by any client appear here from their template name. A remote call reaches a
// method only through its row (remote_call.h): with exactly the row's wire types, from a sender
// the row allows; anything else is refused and logged once per call and sender. Streams: the
// owner writes the
// observed components of each view ten times a second (when they changed, and once a second
// regardless), the others read them through the components' stream descriptions.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/math.h"
#include "engine/object_ref.h"
#include "engine/system.h"
#include "platform/net/value.h"
#include "platform/room/client.h"

namespace kostka {

class World;
class Component;
class GameObject;
class Network;
class NetworkView;
struct RemoteCallRow;
namespace detail {
bool sendRemoteCall(Network& net, NetworkView& view, const RemoteCallRow& row, int32_t player,
                    net::Array args);
}  // namespace detail

// Callbacks of the room service that components follow. Any may be left empty.
struct NetworkCallbacks {
  std::function<void()> connectedToMaster, joinedLobby, roomListUpdated, joinedRoom, leftRoom;
  std::function<void(const std::string&)> connectionFailed, disconnected;
  std::function<void(room::JoinError, const std::string&)> joinRoomFailed;
  std::function<void(const room::Player&)> playerEntered, playerLeft, masterClientSwitched;
  std::function<void(const net::Table&)> roomPropertiesChanged;
  std::function<void(const room::Player&, const net::Table&)> playerPropertiesChanged;
  std::function<void(NetworkView&, const room::Player&)> ownershipRequested;
};

class Network : public System {
 public:
  explicit Network(World& world);
  ~Network() override;

  // The world's network part (added on first use).
  static Network& of(World& world);

  room::RoomClient& client() { return client_; }
  const room::RoomClient& client() const { return client_; }

  void subscribe(Component& component, NetworkCallbacks callbacks);

  // ---- replicated objects
  // Creates the template here and on every client in the room; nullptr outside a room or when
  // the template is missing.
  GameObject* instantiate(const std::string& templateName, Vec3 position, Quat rotation,
                          uint8_t group = 0);
  GameObject* instantiateRoomObject(const std::string& templateName, Vec3 position, Quat rotation,
                                    uint8_t group = 0);
  // Destroys a replicated object on every client (ours to steer) or, without a view, here.
  void destroy(GameObject& object);
  NetworkView* findView(int32_t number) const;
  // The view an object or one of its parents carries.
  static NetworkView* viewOf(GameObject& object);

  // ---- remote calls: sent through their rows (remote_call.h)
  // The sender of the remote call being handled (0 outside one).
  int32_t callSender() const { return callSender_; }
  // The remote calls this client sent, oldest first, since the last take (for tools and tests).
  struct SentCall {
    int32_t view = 0;
    std::string method;
    net::Array args;
  };
  std::vector<SentCall> takeSentCalls() { return std::exchange(sent_, {}); }

  // ---- room properties
  // A read-modify-write of the whole table that survives concurrent writers: `change` edits a
  // copy of the current table (false: nothing to send); the result is sent with the current
  // table as the expected values, and on a conflict `change` runs again on the newer table.
  // Updates of one client go out one at a time, in order.
  void updateRoomProperties(std::function<bool(net::Table&)> change);
  // Sets just these keys, unguarded, in order with the updates above.
  void setRoomProperties(const net::Table& changes);
  // Updates sent or waiting (for tools and tests).
  size_t pendingRoomUpdates() const { return updates_.size(); }

  // ---- engine hooks
  void beforeFrame(float dt) override;
  void afterFrame(float dt) override;
  void objectDestroyed(GameObject& object) override;

  // Views tell the network they exist.
  void attach(NetworkView& view);
  void detach(NetworkView& view);
  // The number a view created right now takes (set around instantiation).
  int32_t takePendingNumber();

 private:
  class Listener;
  friend class Listener;
  struct Subscriber {
    Ref<Component> component;
    NetworkCallbacks callbacks;
  };
  struct Update {
    std::function<bool(net::Table&)> change;
    bool sent = false;
    int retries = 0;
    bool partial = false;  // the change's table holds only the keys to set
  };

  friend bool detail::sendRemoteCall(Network&, NetworkView&, const RemoteCallRow&, int32_t,
                                     net::Array);
  bool call(NetworkView& view, const std::string& method, room::CallTarget target,
            const net::Array& args);
  bool callPlayer(NetworkView& view, const std::string& method, int32_t playerNumber,
                  const net::Array& args);
  template <class F>
  void each(F&& f);
  GameObject* make(const room::View& v);
  void dropAll();
  void remoteCall(int32_t view, const std::string& method, const net::Array& args, int32_t sender);
  void streamReceived(int32_t view, const net::Array& values);
  void writeStreams();
  void sendNextUpdate();
  void updateAnswered(bool accepted);

  World& world_;
  room::RoomClient client_;
  std::unique_ptr<Listener> listener_;
  std::vector<Subscriber> subscribers_;
  std::unordered_map<int32_t, Ref<NetworkView>> views_;
  std::unordered_set<int32_t> made_;  // views whose objects the network created
  struct Sent {
    net::Array values;
    double at = -1e9;
  };
  std::unordered_map<int32_t, Sent> lastStream_;
  double nextStreamTick_ = 0;
  int32_t pendingNumber_ = 0;
  int32_t callSender_ = 0;
  std::vector<Update> updates_;
  std::unordered_set<std::string> refused_;
  std::vector<SentCall> sent_;
};

}  // namespace kostka
