/*
 * Turns, follows and settles the piece just placed, using references held in dane: stworzonyItem
 * is the piece, ldi the icon it is charged to, and obrotItemu the panel the builder checks. The
 * work sits in the free functions of obrot so that the match's panel can pass its own piece to
 * them. Confirming charges the icon and hides the panel; cancelling destroys the piece and leaves
 * the count alone.
 */
#include "game/building/obrotItemu.h"

#include "engine/profile_store.h"
#include "engine/reflection.h"
#include "engine/render/camera.h"
#include "engine/world.h"
#include "game/building/budowanie.h"
#include "game/building/loadDataItemu.h"
#include "game/core/dane.h"
#include "game/core/profil.h"

namespace kostka::game {

using globalData::dane;

namespace obrot {

void obroc(GameObject* item, float stopnie) {
  if (item) item->transform().rotate(Vec3::up(), stopnie, Space::World);
}

void podazaj(GameObject& panel, GameObject* item) {
  Camera* cam = Camera::main(panel.world());
  if (!item || !cam) return;
  Vec3 ekran = cam->worldToScreen(item->transform().position());
  panel.transform().setPosition({ekran.x, ekran.y, 0});
}

void potwierdz(GameObject& panel) {
  World& swiat = panel.world();
  // The charge comes before the count is read: a last piece goes from 1 to 0 and its icon is
  // removed, while 3 becomes 2 and the icon stays.
  if (loadDataItemu* ldi = dane::of(swiat).ldi.get()) {
    ldi->aktualnij();
    // The last piece goes from the inventory as any other last piece does.
    if (swiat.profile().getInt(profil::kluczLiczby(ldi->gameObject().tag)) == 0)
      budowanie::usunPustaIkone(ldi->gameObject());
  }
  // Cleared so that a second confirm finds no icon and charges nothing.
  dane::of(swiat).ldi = nullptr;
  panel.setActive(false);
}

}  // namespace obrot

// Hiding goes through the confirm path, which charges nothing while ldi is empty.
void obrotItemu::started() {
  dane::of(world()).obrotItemu = &gameObject();
  wylacz();
}

void obrotItemu::frame(float) {
  obrot::podazaj(gameObject(), dane::of(world()).stworzonyItem.get());
}

void obrotItemu::rotateLeft() {
  obrot::obroc(dane::of(world()).stworzonyItem.get(), -90);
}

void obrotItemu::rotateRight() {
  obrot::obroc(dane::of(world()).stworzonyItem.get(), 90);
}

void obrotItemu::wylacz() {
  obrot::potwierdz(gameObject());
}

void obrotItemu::zrezygnuj() {
  if (GameObject* item = dane::of(world()).stworzonyItem.get()) world().destroy(*item);
  gameObject().setActive(false);
}

KOSTKA_REGISTER(obrotItemu) {
  t.method("rotateLeft", &obrotItemu::rotateLeft);
  t.method("rotateRight", &obrotItemu::rotateRight);
  t.method("wylacz", &obrotItemu::wylacz);
  t.method("zrezygnuj", &obrotItemu::zrezygnuj);
}

}  // namespace kostka::game
