#pragma once
// What the parts of the room client (client.cpp: connection and sending; client_events.cpp:
// what the service sends; client_rooms.cpp: lobby, matchmaking, room and players;
// client_objects.cpp: objects, calls and streams) share. Not for users of the client.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "engine/log.h"
#include "platform/net/codec.h"
#include "platform/net/text.h"
#include "platform/room/client.h"
#include "platform/room/messages.h"

namespace kostka::room::client_parts {

using net::Array;
using net::Table;

inline double steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline Table optionsTable(const RoomOptions& o) {
  Array keys;
  for (const std::string& k : o.lobbyProperties) keys.emplace_back(k);
  Table t;
  t.emplace("open", o.open);
  t.emplace("visible", o.visible);
  t.emplace("maxPlayers", o.maxPlayers);
  t.emplace("props", o.properties);
  t.emplace("lobbyKeys", std::move(keys));
  return t;
}

inline std::optional<Table> optionalTable(const Table* t) {
  return t ? std::optional<Table>(*t) : std::nullopt;
}

inline void applyChanges(Table& t, const Table& changes) {
  for (const auto& [k, v] : changes) {
    if (v.isNil())
      t.erase(k);
    else
      t[k] = v;
  }
}

// Names as the server keeps them (it cleans them the same way).
inline std::string cleanName(const std::string& name) {
  return net::cleanName(name, Limits::kMaxNameLength);
}

}  // namespace kostka::room::client_parts

namespace kostka::room {

// The parts of the client speak of the wire's values by their plain names.
using net::Array;
using net::field;
using net::Table;
using net::Value;
using namespace client_parts;

template <class M>
bool RoomClient::sendReliable(const M& message) {
  std::vector<uint8_t> bytes = wire::encode(message);
  // The server would drop it; say so now rather than let the connection stall on it.
  if (bytes.size() > Limits::kMaxMessageBytes) {
    const std::string why =
        fmt::format("the message is {} bytes, more than the {} the room service takes",
                    bytes.size(), Limits::kMaxMessageBytes);
    log::error("room client: {} refused: {}", M::kName, why);
    if (listener_) listener_->requestFailed(M::kName, why);
    return false;
  }
  return sendReliable(bytes);
}

}  // namespace kostka::room
