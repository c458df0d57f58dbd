#pragma once
// One struct per protocol message, its fields listed once in order (FIELDS below). The server
// and the client both read and write messages through these, so the two sides cannot drift
// apart. docs/protocol.md gives the meaning of each field.
//
//   send(wire::encode(msg::Joined{...}));
//   msg::CreateRoom m;
//   if (!wire::decode(message, m)) ... malformed
//
// Field types: int32_t, uint8_t (a byte), bool, float, double, std::string, Vec3, Quat,
// net::Array, net::Table and net::Value (anything), as net::Value holds them exactly;
// std::optional<T> (nil or T); std::vector<T> (an array of T); and a struct with FIELDS of its
// own (an array of its fields).
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "platform/net/codec.h"
#include "platform/room/protocol.h"

// The ordered list of a message's fields: what is written, and what a reader insists on.
#define KOSTKA_FIELDS(...)        \
  auto fields() {                 \
    return std::tie(__VA_ARGS__); \
  }                               \
  auto fields() const {           \
    return std::tie(__VA_ARGS__); \
  }

// A message's code and its name (for logs and errors).
#define KOSTKA_MESSAGE(code_)             \
  static constexpr Msg code = Msg::code_; \
  static constexpr const char* kName = #code_;

namespace kostka::room {
namespace msg {

// ---- parts of messages

struct PlayerEntry {
  int32_t number = 0;
  std::string name;
  net::Table properties;
  KOSTKA_FIELDS(number, name, properties)
};

struct RoomEntry {
  std::string name;
  int32_t players = 0;
  int32_t maxPlayers = 0;
  bool open = true;
  net::Table listed;
  KOSTKA_FIELDS(name, players, maxPlayers, open, listed)
};

// The room a random join creates when none fits.
struct CreateSpec {
  std::string name;
  std::optional<net::Table> options;
  KOSTKA_FIELDS(name, options)
};

// ---- client to server

struct Hello {
  KOSTKA_MESSAGE(Hello)
  int32_t protocol = kProtocolVersion;
  std::string gameVersion;
  std::string playerName;
  KOSTKA_FIELDS(protocol, gameVersion, playerName)
};

struct JoinLobby {
  KOSTKA_MESSAGE(JoinLobby)
  KOSTKA_FIELDS()
};

struct LeaveLobby {
  KOSTKA_MESSAGE(LeaveLobby)
  KOSTKA_FIELDS()
};

struct CreateRoom {
  KOSTKA_MESSAGE(CreateRoom)
  std::string name;
  std::optional<net::Table> options;
  KOSTKA_FIELDS(name, options)
};

// With options: create the room when it is missing.
struct JoinRoom {
  KOSTKA_MESSAGE(JoinRoom)
  std::string name;
  std::optional<net::Table> createOptions;
  KOSTKA_FIELDS(name, createOptions)
};

struct JoinRandom {
  KOSTKA_MESSAGE(JoinRandom)
  net::Table match;
  int32_t maxPlayers = 0;
  std::optional<CreateSpec> create;
  KOSTKA_FIELDS(match, maxPlayers, create)
};

// After a Redirect, before the join it repeats on the node it was sent to.
struct Placed {
  KOSTKA_MESSAGE(Placed)
  KOSTKA_FIELDS()
};

struct LeaveRoom {
  KOSTKA_MESSAGE(LeaveRoom)
  KOSTKA_FIELDS()
};

struct SetName {
  KOSTKA_MESSAGE(SetName)
  std::string name;
  KOSTKA_FIELDS(name)
};

struct SetRoomProps {
  KOSTKA_MESSAGE(SetRoomProps)
  net::Table changes;
  std::optional<net::Table> expected;
  KOSTKA_FIELDS(changes, expected)
};

struct SetPlayerProps {
  KOSTKA_MESSAGE(SetPlayerProps)
  net::Table changes;
  std::optional<net::Table> expected;
  KOSTKA_FIELDS(changes, expected)
};

// Nil leaves a flag as it is.
struct SetRoomFlags {
  KOSTKA_MESSAGE(SetRoomFlags)
  std::optional<bool> open;
  std::optional<bool> visible;
  KOSTKA_FIELDS(open, visible)
};

struct CreateObject {
  KOSTKA_MESSAGE(CreateObject)
  int32_t view = 0;
  std::string templateName;
  Vec3 position;
  Quat rotation;
  uint8_t group = 0;
  net::Array data;
  bool roomOwned = false;
  uint8_t ownership = 0;
  KOSTKA_FIELDS(view, templateName, position, rotation, group, data, roomOwned, ownership)
};

struct DestroyObject {
  KOSTKA_MESSAGE(DestroyObject)
  int32_t view = 0;
  KOSTKA_FIELDS(view)
};

struct TransferOwnership {
  KOSTKA_MESSAGE(TransferOwnership)
  int32_t view = 0;
  int32_t newOwner = 0;
  KOSTKA_FIELDS(view, newOwner)
};

struct RequestOwnership {
  KOSTKA_MESSAGE(RequestOwnership)
  int32_t view = 0;
  KOSTKA_FIELDS(view)
};

struct Call {
  KOSTKA_MESSAGE(Call)
  int32_t view = 0;
  std::string method;
  uint8_t target = 0;
  int32_t player = 0;
  net::Array args;
  KOSTKA_FIELDS(view, method, target, player, args)
};

struct Stream {
  KOSTKA_MESSAGE(Stream)
  int32_t view = 0;
  net::Array values;
  KOSTKA_FIELDS(view, values)
};

struct TimeRequest {
  KOSTKA_MESSAGE(TimeRequest)
  double clientTime = 0;
  KOSTKA_FIELDS(clientTime)
};

// ---- server to client

struct Welcome {
  KOSTKA_MESSAGE(Welcome)
  int32_t protocol = kProtocolVersion;
  double serverTime = 0;
  std::string playerName;
  KOSTKA_FIELDS(protocol, serverTime, playerName)
};

struct Refused {
  KOSTKA_MESSAGE(Refused)
  std::string reason;  // "protocol", "version", "full"
  std::string message;
  KOSTKA_FIELDS(reason, message)
};

struct LobbyJoined {
  KOSTKA_MESSAGE(LobbyJoined)
  KOSTKA_FIELDS()
};

struct LobbyLeft {
  KOSTKA_MESSAGE(LobbyLeft)
  KOSTKA_FIELDS()
};

struct RoomList {
  KOSTKA_MESSAGE(RoomList)
  std::vector<RoomEntry> rooms;
  // A long list comes in pages, each with `more` set but the last (so no packet grows past
  // what the transport carries).
  bool more = false;
  KOSTKA_FIELDS(rooms, more)
};

struct Joined {
  KOSTKA_MESSAGE(Joined)
  std::string room;
  int32_t yourNumber = 0;
  int32_t master = 0;
  bool open = true;
  bool visible = true;
  int32_t maxPlayers = 0;
  net::Table properties;
  std::vector<std::string> lobbyKeys;
  std::vector<PlayerEntry> players;  // join order
  KOSTKA_FIELDS(room, yourNumber, master, open, visible, maxPlayers, properties, lobbyKeys, players)
};

struct JoinFailed {
  KOSTKA_MESSAGE(JoinFailed)
  int32_t error = 0;  // JoinError
  std::string message;
  KOSTKA_FIELDS(error, message)
};

struct Left {
  KOSTKA_MESSAGE(Left)
  KOSTKA_FIELDS()
};

struct PlayerEntered {
  KOSTKA_MESSAGE(PlayerEntered)
  int32_t number = 0;
  std::string name;
  net::Table properties;
  KOSTKA_FIELDS(number, name, properties)
};

struct PlayerLeft {
  KOSTKA_MESSAGE(PlayerLeft)
  int32_t number = 0;
  KOSTKA_FIELDS(number)
};

struct MasterChanged {
  KOSTKA_MESSAGE(MasterChanged)
  int32_t newMaster = 0;
  int32_t oldMaster = 0;
  KOSTKA_FIELDS(newMaster, oldMaster)
};

struct PlayerName {
  KOSTKA_MESSAGE(PlayerName)
  int32_t number = 0;
  std::string name;
  KOSTKA_FIELDS(number, name)
};

struct RoomProps {
  KOSTKA_MESSAGE(RoomProps)
  int32_t sender = 0;
  net::Table changes;
  KOSTKA_FIELDS(sender, changes)
};

struct PlayerProps {
  KOSTKA_MESSAGE(PlayerProps)
  int32_t number = 0;
  int32_t sender = 0;
  net::Table changes;
  KOSTKA_FIELDS(number, sender, changes)
};

struct RoomFlags {
  KOSTKA_MESSAGE(RoomFlags)
  bool open = true;
  bool visible = true;
  KOSTKA_FIELDS(open, visible)
};

struct ObjectCreated {
  KOSTKA_MESSAGE(ObjectCreated)
  int32_t view = 0;
  std::string templateName;
  Vec3 position;
  Quat rotation;
  uint8_t group = 0;
  net::Array data;
  int32_t owner = 0;    // 0: the room
  int32_t creator = 0;  // 0: room-owned
  uint8_t ownership = 0;
  KOSTKA_FIELDS(view, templateName, position, rotation, group, data, owner, creator, ownership)
};

struct ObjectDestroyed {
  KOSTKA_MESSAGE(ObjectDestroyed)
  int32_t view = 0;
  int32_t by = 0;  // 0: the server (its creator left)
  KOSTKA_FIELDS(view, by)
};

struct OwnerChanged {
  KOSTKA_MESSAGE(OwnerChanged)
  int32_t view = 0;
  int32_t owner = 0;
  int32_t by = 0;
  KOSTKA_FIELDS(view, owner, by)
};

struct OwnershipRequested {
  KOSTKA_MESSAGE(OwnershipRequested)
  int32_t view = 0;
  int32_t requester = 0;
  KOSTKA_FIELDS(view, requester)
};

struct CallEvent {
  KOSTKA_MESSAGE(CallEvent)
  int32_t view = 0;
  std::string method;
  int32_t sender = 0;
  net::Array args;
  double serverTime = 0;
  KOSTKA_FIELDS(view, method, sender, args, serverTime)
};

struct StreamEvent {
  KOSTKA_MESSAGE(StreamEvent)
  int32_t view = 0;
  int32_t sender = 0;
  double serverTime = 0;
  net::Array values;
  KOSTKA_FIELDS(view, sender, serverTime, values)
};

struct Time {
  KOSTKA_MESSAGE(Time)
  double clientTime = 0;
  double serverTime = 0;
  KOSTKA_FIELDS(clientTime, serverTime)
};

// The room asked for lives, or a new one is placed, on another node of the cluster: connect
// there and ask again (for `room` by name, when one is given).
struct Redirect {
  KOSTKA_MESSAGE(Redirect)
  std::string address;  // HOST:PORT
  std::string room;
  KOSTKA_FIELDS(address, room)
};

struct Failed {
  KOSTKA_MESSAGE(Failed)
  std::string operation;
  std::string reason;
  KOSTKA_FIELDS(operation, reason)
};

}  // namespace msg

// ---- reading and writing from the field lists

namespace wire {
namespace detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
concept HasFields = requires(T t) {
  t.fields();
};

template <class T>
net::Value toValue(const T& v);
template <class T>
bool fromValue(net::Value& in, T& out);

template <class S>
net::Array fieldsToArray(const S& s, size_t reserve = 0) {
  net::Array a;
  std::apply(
      [&](const auto&... f) {
        a.reserve(reserve + sizeof...(f));
        for (size_t i = 0; i < reserve; ++i) a.emplace_back();
        (a.emplace_back(toValue(f)), ...);
      },
      s.fields());
  return a;
}

// Reads a[first...] into the fields of `s`; the count must match exactly.
template <class S>
bool arrayToFields(net::Array& a, size_t first, S& s) {
  return std::apply(
      [&](auto&... f) {
        if (a.size() != first + sizeof...(f)) return false;
        size_t i = first;
        return (fromValue(a[i++], f) && ...);
      },
      s.fields());
}

template <class T>
net::Value toValue(const T& v) {
  if constexpr (std::is_same_v<T, net::Value>) {
    return v;
  } else if constexpr (IsOptional<T>::value) {
    return v ? toValue(*v) : net::Value();
  } else if constexpr (IsVector<T>::value) {
    net::Array a;
    a.reserve(v.size());
    for (const auto& e : v) a.emplace_back(toValue(e));
    return net::Value(std::move(a));
  } else if constexpr (HasFields<T>) {
    return net::Value(fieldsToArray(v));
  } else {
    return net::Value(v);
  }
}

template <class T>
bool fromValue(net::Value& in, T& out) {
  if constexpr (std::is_same_v<T, net::Value>) {
    out = std::move(in);
    return true;
  } else if constexpr (IsOptional<T>::value) {
    if (in.isNil()) return out.reset(), true;
    out.emplace();
    return fromValue(in, *out);
  } else if constexpr (IsVector<T>::value) {
    net::Array* a = in.as<net::Array>();
    if (!a) return false;
    out.clear();
    out.resize(a->size());
    for (size_t i = 0; i < a->size(); ++i)
      if (!fromValue((*a)[i], out[i])) return false;
    return true;
  } else if constexpr (HasFields<T>) {
    net::Array* a = in.as<net::Array>();
    return a && arrayToFields(*a, 0, out);
  } else {
    T* v = in.as<T>();
    if (!v) return false;
    out = std::move(*v);
    return true;
  }
}

}  // namespace detail

// [code, fields...] as bytes.
template <class M>
std::vector<uint8_t> encode(const M& m) {
  net::Array a = detail::fieldsToArray(m, 1);
  a[0] = net::Value(int32_t(M::code));
  return net::encode(net::Value(std::move(a)));
}

// The message's code, or 0 when it is not an array starting with one.
inline int32_t codeOf(const net::Value& message) {
  const net::Array* a = message.as<net::Array>();
  const int32_t* c = a ? net::field<int32_t>(*a, 0) : nullptr;
  return c ? *c : 0;
}

// Fills `out` from a decoded message of M's code (taking its values); false when a field is
// missing, of another kind, or one too many.
template <class M>
bool decode(net::Value& message, M& out) {
  net::Array* a = message.as<net::Array>();
  if (!a || codeOf(message) != int32_t(M::code)) return false;
  return detail::arrayToFields(*a, 1, out);
}

}  // namespace wire
}  // namespace kostka::room
