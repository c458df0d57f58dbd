/*
 * Keeps the table of remote calls by name, judges whether an arrived call's sender fits its row,
 * and sends a call where its row points. RemoteCall constructors fill the table through
 * addRemoteCall and keep the pointer remoteCallRow gives back, which send() and sendTo() later
 * pass to sendRemoteCall. refusalOf reads no shared state: the caller supplies the owner, the
 * master and the view lookup.
 */
#include "bridge/remote_call.h"

#include <fmt/format.h>

#include <map>

#include "bridge/network.h"
#include "bridge/network_view.h"
#include "engine/log.h"

namespace kostka {
namespace {

// Built on first use, because rows are added by constructors of global objects in other source
// files, whose order is not fixed. Map nodes do not move, so row pointers outlast later additions.
std::map<std::string, RemoteCallRow, std::less<>>& rows() {
  static std::map<std::string, RemoteCallRow, std::less<>> r;
  return r;
}

const char* mayName(MaySend m) {
  switch (m) {
    case MaySend::ViewOwner:
      return "the owner of the object";
    case MaySend::Master:
      return "the master client";
    case MaySend::AnyPlayer:
      return "a player of the room";
  }
  return "";
}

}  // namespace

void addRemoteCall(RemoteCallRow row) {
  std::string name = row.name;
  // A second row of the same name replaces the contents in place; pointers handed out earlier then
  // see the new row.
  rows()[name] = std::move(row);
}

const RemoteCallRow* remoteCallRow(std::string_view name) {
  auto& r = rows();
  auto it = r.find(name);
  return it == r.end() ? nullptr : &it->second;
}

std::string refusalOf(const RemoteCallRow& row, int32_t sender, int32_t viewOwner, int32_t master,
                      const net::Array& args, const std::function<int32_t(int32_t)>& ownerOf) {
  // Must come first: 0 stands for the room as an owner, so a sender of 0 would otherwise match a
  // room-owned view below.
  if (sender <= 0) return "it names no sender";
  // With viewOwner 0 and master 3, a ViewOwner call passes from player 3 and is refused from
  // player 2.
  const bool allowed =
      row.from == MaySend::AnyPlayer || (row.from == MaySend::Master && sender == master) ||
      (row.from == MaySend::ViewOwner && (viewOwner != 0 ? sender == viewOwner : sender == master));
  if (!allowed) return fmt::format("only {} may send it", mayName(row.from));
  for (size_t i = 0; i < row.argumentRules.size() && i < args.size(); ++i) {
    const int32_t* n = args[i].as<int32_t>();
    switch (row.argumentRules[i]) {
      case ArgumentIs::Anything:
        break;
      case ArgumentIs::SenderNumber:
        if (!n || *n != sender)
          return fmt::format("argument {} must be the sender's own player number", i + 1);
        break;
      case ArgumentIs::SendersView: {
        // An unknown view (-1) passes, while a room-owned one (0) is refused, since the sender is
        // above 0 here. A value that is not an int32 is refused too.
        const int32_t owner = n ? ownerOf(*n) : 0;
        if (!n || (owner != -1 && owner != sender))
          return fmt::format("argument {} must be an object of the sender", i + 1);
        break;
      }
    }
  }
  return "";
}

namespace detail {

bool sendRemoteCall(Network& net, NetworkView& view, const RemoteCallRow& row, int32_t player,
                    net::Array args) {
  switch (row.to) {
    case CallTo::AllBuffered:
      return net.call(view, row.name, room::CallTarget::AllBuffered, args);
    case CallTo::OthersBuffered:
      return net.call(view, row.name, room::CallTarget::OthersBuffered, args);
    case CallTo::ViewOwner: {
      // A room-owned object is steered by the master client.
      const int32_t owner = view.ownerNumber();
      // `player` counts for OnePlayer alone; send() passes 0 there.
      return net.callPlayer(view, row.name, owner != 0 ? owner : net.client().masterClientNumber(),
                            args);
    }
    case CallTo::OnePlayer:
      return net.callPlayer(view, row.name, player, args);
  }
  return false;
}

}  // namespace detail
}  // namespace kostka
