/*
 * Moves an inventory icon between slots, with przeciaganyObiekt in dane marking the drag in
 * progress. dragBegan sets it, dragged moves that object with the pointer, and either the
 * accepting slot or dragEnded clears it. The handlers do nothing while moznaPrzeciagac is off.
 */
#include "game/building/systemDragAndDrop.h"

#include "engine/reflection.h"
#include "engine/ui/rect.h"
#include "engine/ui/ui_types.h"
#include "game/core/dane.h"

namespace kostka::game {

using globalData::dane;

void blokujPromienie(GameObject& ikona, bool blokuj) {
  if (CanvasGroup* g = ikona.component<CanvasGroup>()) g->blocksRays = blokuj;
}

void systemDragAndDrop::dragBegan(const PointerEvent&) {
  dane& d = dane::of(world());
  if (!d.moznaPrzeciagac) return;
  // The slot has to be noted before the icon moves to the root, or there would be nowhere to
  // return it to.
  Transform* slot = transform().parent();
  mojGameObj = slot ? &slot->gameObject() : nullptr;
  d.przeciaganyObiekt = &gameObject();
  // Under the display's root it is drawn above the tables; the slot under it gets the drop.
  transform().setParent(&transform().root());
  blokujPromienie(gameObject(), false);
}

void systemDragAndDrop::dragged(const PointerEvent& e) {
  dane& d = dane::of(world());
  if (!d.moznaPrzeciagac) return;
  if (GameObject* o = d.przeciaganyObiekt.get())
    o->transform().setPosition({e.position.x, e.position.y, 0});
}

void systemDragAndDrop::dragEnded(const PointerEvent&) {
  dane& d = dane::of(world());
  if (!d.moznaPrzeciagac) return;
  // Empty when a slot took the icon: systemDrop has already placed it and cleared the reference,
  // so it is not sent back. This needs the drop to arrive before the end of the drag.
  GameObject* o = d.przeciaganyObiekt.get();
  if (!o) return;
  if (GameObject* slot = mojGameObj.get()) {
    o->transform().setParent(&slot->transform());
    o->transform().setLocalPosition(Vec3::zero());
  }
  blokujPromienie(*o, true);
  d.przeciaganyObiekt = nullptr;
}

KOSTKA_REGISTER(systemDragAndDrop) {
  t.field("mojGameObj", &systemDragAndDrop::mojGameObj);
  t.field("mojChild", &systemDragAndDrop::mojChild);
  t.field("poczatkowaPozycja", &systemDragAndDrop::poczatkowaPozycja);
}

}  // namespace kostka::game
