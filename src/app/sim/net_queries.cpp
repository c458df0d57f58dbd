/*
 * Answers the script's queries about the room service from one client's own view of it.
 * checkNetQuery rejects malformed text when a query is parsed, and netQuery relies on that when it
 * later picks the answer by prefix or exact word. Values of the network layer become JSON through
 * toJson. An answer that does not exist here is an empty Result, which differs from a JSON null.
 */
#include "app/sim/net_queries.h"

#include <fmt/format.h>

#include "bridge/network.h"
#include "bridge/network_view.h"
#include "engine/game_object.h"
#include "engine/world.h"

namespace kostka::sim {
namespace {

// Each as<T>() is dereferenced unchecked, so T has to be the type that belongs to the kind of its
// case. Arrays and tables recurse into their elements.
Json toJson(const net::Value& v) {
  switch (v.kind()) {
    case net::ValueKind::Nil:
      return nullptr;
    case net::ValueKind::Byte:
      return int(*v.as<uint8_t>());
    case net::ValueKind::Bool:
      return *v.as<bool>();
    case net::ValueKind::Int:
      return *v.as<int32_t>();
    case net::ValueKind::Float:
      return floatJson(*v.as<float>());
    case net::ValueKind::Double:
      return *v.as<double>();
    case net::ValueKind::Text:
      return *v.as<std::string>();
    case net::ValueKind::Vec3: {
      Vec3 p = *v.as<Vec3>();
      return Json::array({floatJson(p.x), floatJson(p.y), floatJson(p.z)});
    }
    case net::ValueKind::Quat: {
      Quat q = *v.as<Quat>();
      return Json::array({floatJson(q.x), floatJson(q.y), floatJson(q.z), floatJson(q.w)});
    }
    case net::ValueKind::Array: {
      Json a = Json::array();
      for (const net::Value& e : *v.as<net::Array>()) a.push_back(toJson(e));
      return a;
    }
    case net::ValueKind::Table: {
      Json o = Json::object();
      for (const auto& [k, e] : *v.as<net::Table>()) o[k] = toJson(e);
      return o;
    }
  }
  return nullptr;
}

// A key that is not in the table gives no result, while a key that holds Nil gives a JSON null.
Result fromTable(const net::Table& t, std::string_view key) {
  auto it = t.find(key);
  if (it == t.end()) return std::nullopt;
  return toJson(it->second);
}

}  // namespace

bool isNetQuery(std::string_view text) {
  return text.starts_with("room:") || text.starts_with("player:") || text.starts_with("net:");
}

void checkNetQuery(std::string_view text) {
  if (text.starts_with("net:")) {
    std::string_view what = text.substr(4);
    // 8 is the length of "objects:", so a bare "net:objects:" without a template falls through to
    // the error below.
    if (what.starts_with("objects:") && what.size() > 8) return;
    if (what != "state" && what != "room" && what != "players" && what != "calls" &&
        what != "buffered")
      throw ScriptError(
          fmt::format("'{}': unknown query (net:state, net:room, net:players, net:calls, "
                      "net:buffered, net:objects:TEMPLATE)",
                      text));
    return;
  }
  // Only room: and player: get here, and both need something after the colon.
  if (text.substr(text.find(':') + 1).empty())
    throw ScriptError(fmt::format("'{}' needs a key", text));
}

Result netQuery(World& world, const std::string& text) {
  Network& net = Network::of(world);
  const room::RoomClient& c = net.client();
  if (text.starts_with("room:")) return fromTable(c.roomProperties(), text.substr(5));
  if (text.starts_with("player:")) return fromTable(c.playerProperties(), text.substr(7));
  if (text == "net:state") return Json(c.connectionStateName());
  if (text == "net:room") return c.inRoom() ? Json(c.roomName()) : Json(nullptr);
  // Reading takes the calls away from the network object, so a second read lists only those sent
  // in between.
  if (text == "net:calls") {
    Json calls = Json::array();
    for (const Network::SentCall& sent : net.takeSentCalls()) {
      Json args = Json::array();
      for (const net::Value& a : sent.args) args.push_back(toJson(a));
      calls.push_back({{"method", sent.method}, {"view", sent.view}, {"args", std::move(args)}});
    }
    return calls;
  }
  // The room's buffer is the service's: the coordinator of several clients reads it.
  if (text == "net:buffered") return std::nullopt;
  if (text.starts_with("net:objects:")) {
    // The room's objects of one template as this client knows them, whether or not a local
    // copy still stands.
    const std::string_view name = std::string_view(text).substr(12);
    int count = 0;
    for (int32_t view : c.views())
      if (const room::View* v = c.findView(view); v && v->templateName == name) ++count;
    return Json(count);
  }
  // What is left is net:players. Any other text would end up here too, so checkNetQuery has to
  // know each query and a new one needs its own branch above.
  Json names = Json::array();
  for (const room::Player& p : c.players()) names.push_back(p.name);
  return names;
}

bool isNetObjectProperty(const std::string& name) {
  return name == "isMine" || name == "view" || name == "owner";
}

// The caller checks the name with isNetObjectProperty first: whatever is not isMine or view is
// answered as owner. An object without a network view gives no result.
Result netObjectProperty(GameObject& object, const std::string& name) {
  NetworkView* v = object.component<NetworkView>();
  if (!v) return std::nullopt;
  if (name == "isMine") return Json(v->isMine());
  if (name == "view") return Json(v->viewNumber);
  return Json(v->ownerNumber());
}

}  // namespace kostka::sim
