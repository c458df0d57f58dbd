/*
 * Decides whether a slot takes the dragged icon and, if so, moves it in. Clearing
 * przeciaganyObiekt tells systemDragAndDrop that the icon has a new home; a refusal leaves it set,
 * and the icon goes back to its old slot.
 */
#include "game/building/systemDrop.h"

#include "engine/reflection.h"
#include "game/building/systemDragAndDrop.h"
#include "game/core/dane.h"
#include "game/core/tabeleItemow.h"

namespace kostka::game {

using globalData::dane;

namespace {
// No icon in it: nothing, or only the bottom bar's check mark.
bool wolny(const Transform& slot) {
  // A destroyed icon may still be listed as a child, so it is left out and its slot counts as
  // free.
  std::vector<const Transform*> dzieci;
  for (Transform* c : slot.children())
    if (!c->gameObject().destroyed()) dzieci.push_back(c);
  return dzieci.empty() || (dzieci.size() == 1 && dzieci[0]->gameObject().name == "Checkmark");
}
}  // namespace

bool systemDrop::przyjmie(const GameObject& ikona) const {
  if (!dane::of(world()).moznaPrzeciagac || !wolny(transform())) return false;
  // The table is two levels above the slot and its name decides what fits; with no table there,
  // the slot takes nothing.
  Transform* uchwyt = transform().parent();
  Transform* tabela = uchwyt ? uchwyt->parent() : nullptr;
  if (!tabela) return false;
  const std::string& nazwa = tabela->gameObject().name;
  if (nazwa == "wszystkieItemy") return true;
  return czyKlocek(ikona.tag) ? nazwa == "strona_2" : nazwa == "strona_1";
}

void systemDrop::dropped(const PointerEvent&) {
  dane& d = dane::of(world());
  GameObject* ikona = d.przeciaganyObiekt.get();
  if (!ikona || !przyjmie(*ikona)) return;
  ikona->transform().setParent(&transform());
  ikona->transform().setLocalPosition(Vec3::zero());
  blokujPromienie(*ikona, true);
  d.przeciaganyObiekt = nullptr;
}

KOSTKA_REGISTER(systemDrop) {}

}  // namespace kostka::game
