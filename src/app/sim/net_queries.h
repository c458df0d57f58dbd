#pragma once
// The runner's queries of the room service, as the step's client sees it:
//   room:KEY      a custom property of the room it is in
//   player:KEY    a custom property of its local player
//   net:state     the connection state's name      net:room     the room's name (null outside)
//   net:players   the names in the room's player list, in the service's order
//   net:calls     the remote calls it sent since the last read: [{"method", "view", "args"}]
//   net:buffered  the calls its room keeps for later joiners: [{"method", "view", "sender"}]
//                 (read by the coordinator from its own room service)
// and, on an object with a network view, the properties isMine, view and owner.
#include <string>
#include <string_view>

#include "app/sim/common.h"

namespace kostka {
class World;
class GameObject;
}  // namespace kostka

namespace kostka::sim {

bool isNetQuery(std::string_view text);
// Throws ScriptError for an unknown net: query.
void checkNetQuery(std::string_view text);
Result netQuery(World& world, const std::string& text);
bool isNetObjectProperty(const std::string& name);
Result netObjectProperty(GameObject& object, const std::string& name);

}  // namespace kostka::sim
