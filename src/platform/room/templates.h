#pragma once
// The templates players may create replicated objects of. Every client builds each object a
// player creates, so a server that takes any template lets one player make every client load
// a whole level, or thousands of characters. A game names its templates for the wire with the
// most of each one player may hold at once, and which are a player's own character (that
// never changes hands).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kostka::room {

struct WireTemplate {
  std::string name;      // a template path, or a folder ending in "/" for every one inside it
  size_t perPlayer = 0;  // the most one player may hold at once; 0: no bound of its own
  // A player's own character: it stays its creator's, never handed on, taken over, steered or
  // destroyed by another player.
  bool ownCharacter = false;
};
using WireTemplates = std::vector<WireTemplate>;

// The entry a template name falls under (an exact name before a folder), or nullptr.
const WireTemplate* findWireTemplate(const WireTemplates& list, std::string_view name);

// The game's list, for the server inside the game and for the objects a client builds from the
// wire. Set once at start, before any connection; empty (the default): any template.
void setWireTemplates(WireTemplates list);
const WireTemplates& wireTemplates();

}  // namespace kostka::room
