#pragma once
// Dragging an inventory icon: it leaves its slot for the top of the display, follows the
// pointer, and goes back to its slot unless a slot accepts the drop.
#include "engine/component.h"
#include "engine/game_object.h"

namespace kostka::game {

class systemDragAndDrop : public Component {
 public:
  Ref<GameObject> mojGameObj;  // the slot the icon was taken from
  Ref<GameObject> mojChild;
  Vec3 poczatkowaPozycja;

  void dragBegan(const PointerEvent& e) override;
  void dragged(const PointerEvent& e) override;
  void dragEnded(const PointerEvent& e) override;
};

// Lets the icon's canvas group block pointer rays again (or not, while it is dragged).
void blokujPromienie(GameObject& ikona, bool blokuj);

}  // namespace kostka::game
