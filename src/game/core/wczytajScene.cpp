/*
 * Loads the scene named in nazwaSceny when wczytaj is called, and does nothing while the name is
 * empty.
 */
#include "game/core/wczytajScene.h"

#include "engine/reflection.h"
#include "engine/world.h"

namespace kostka::game {

void wczytajScene::wczytaj() {
  if (!nazwaSceny.empty()) world().loadScene(nazwaSceny);
}

KOSTKA_REGISTER(wczytajScene) {
  t.field("nazwaSceny", &wczytajScene::nazwaSceny);
  t.method("wczytaj", &wczytajScene::wczytaj);
}

}  // namespace kostka::game
