#pragma once
// Engine state that belongs to one world rather than to the process (the live canvases, the
// cameras, the focused input field, the sounds played): each world keeps its own `T`, made
// empty on first use and kept as long as the world, so two games in one process share none.
//
//   struct CameraList { std::vector<Camera*> cameras; };
//   worldPart<CameraList>(world).cameras.push_back(this);
#include "engine/system.h"
#include "engine/world.h"

namespace kostka {

template <class T>
class WorldPart : public System {
 public:
  explicit WorldPart(World&) {}
  T value;
};

template <class T>
T& worldPart(World& world) {
  return world.standIn<WorldPart<T>>().value;
}

}  // namespace kostka
