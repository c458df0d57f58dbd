#pragma once
// An inventory slot that takes a dragged icon: blocks on the blocks page, everything else on
// the furniture page, anything on the bottom bar, and only while the slot is free.
#include "engine/component.h"

namespace kostka::game {

class systemDrop : public Component {
 public:
  void dropped(const PointerEvent& e) override;

  // Whether this slot would take the icon now.
  bool przyjmie(const GameObject& ikona) const;
};

}  // namespace kostka::game
