#pragma once
// A remote call of the game is one row: its name, the wire types of its arguments, where it goes,
// who may send it and the component method that handles it. The game writes its rows in one
// table (game/net/); the network sends a call only as its row says, and runs one that arrives
// only when the sender the room service stamped on it fits the row. A name without a row never
// reaches a method.
//
//   // header: the typed front that senders use
//   extern const RemoteCall<uint8_t> hpMaszyna;
//   // source: the row
//   const RemoteCall<uint8_t> hpMaszyna{"hpMaszyna", &carTrigger::hpMaszyna,
//                                       CallTo::AllBuffered, MaySend::AnyPlayer};
//   hpMaszyna.send(net, *view, uint8_t(0));
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "bridge/wire_types.h"
#include "engine/game_object.h"
#include "platform/net/value.h"

namespace kostka {

class Network;
class NetworkView;

// Where a call goes: every client and the room's buffer (replayed to later joiners), the same
// without the sender, the owner of the view it is addressed to, or a player the sender names.
enum class CallTo { AllBuffered, OthersBuffered, ViewOwner, OnePlayer };

// Who may send it: the owner of the view it is addressed to (for a room-owned view: the master
// client), the master client, or any player of the room (the service takes calls only from the
// players of the room).
enum class MaySend { ViewOwner, Master, AnyPlayer };

// A further rule on one argument, checked against the sender.
enum class ArgumentIs {
  Anything,
  SenderNumber,  // an integer: the sender's own player number
  SendersView,   // an integer: a view number of an object the sender owns (when it exists here)
};

struct RemoteCallRow {
  std::string name;
  std::vector<net::ValueKind> args;
  CallTo to = CallTo::AllBuffered;
  MaySend from = MaySend::AnyPlayer;
  std::vector<ArgumentIs> argumentRules;  // per argument; missing ones are Anything
  // Runs the call on the object's handling component (arguments of the row's types); false
  // when the object has no such component.
  std::function<bool(GameObject&, const net::Array&)> handle;
};

void addRemoteCall(RemoteCallRow row);
const RemoteCallRow* remoteCallRow(std::string_view name);

// Why `sender` may not send this call to `view` (empty: it may). `master` is the room's master
// client, `ownerOf` the owner of a view number here (0: the room; -1: no such view here).
std::string refusalOf(const RemoteCallRow& row, int32_t sender, int32_t viewOwner, int32_t master,
                      const net::Array& args, const std::function<int32_t(int32_t)>& ownerOf);

namespace detail {
bool sendRemoteCall(Network& net, NetworkView& view, const RemoteCallRow& row, int32_t player,
                    net::Array args);
}  // namespace detail

// The typed front of a row: constructing it adds the row; senders call send() (sendTo() for a
// call that goes to a player the sender names).
template <class... Wire>
class RemoteCall {
 public:
  template <class T, class... Params>
  RemoteCall(const char* name, void (T::*handler)(Params...), CallTo to, MaySend from,
             std::vector<ArgumentIs> argumentRules = {})
      : name_(name) {
    static_assert(sizeof...(Params) == sizeof...(Wire),
                  "the handler takes as many parameters as the call has arguments");
    RemoteCallRow row;
    row.name = name;
    row.args = {wireKind<Wire>()...};
    row.to = to;
    row.from = from;
    row.argumentRules = std::move(argumentRules);
    row.handle = [handler](GameObject& object, const net::Array& args) {
      T* c = object.component<T>();
      if (!c || c->isDestroyed()) return false;
      invoke<T, Params...>(*c, handler, args, std::index_sequence_for<Wire...>{});
      return true;
    };
    addRemoteCall(std::move(row));
    row_ = remoteCallRow(name);
  }

  const char* name() const { return name_; }

  bool send(Network& net, NetworkView& view, Wire... args) const {
    return detail::sendRemoteCall(net, view, *row_, 0, net::Array{net::Value(args)...});
  }
  bool sendTo(Network& net, NetworkView& view, int32_t player, Wire... args) const {
    return detail::sendRemoteCall(net, view, *row_, player, net::Array{net::Value(args)...});
  }

 private:
  template <class T, class... Params, size_t... I>
  static void invoke(T& c, void (T::*handler)(Params...), const net::Array& args,
                     std::index_sequence<I...>) {
    (c.*handler)(fromWire<Params, std::tuple_element_t<I, std::tuple<Wire...>>>(args[I])...);
  }

  const char* name_;
  const RemoteCallRow* row_ = nullptr;
};

}  // namespace kostka
