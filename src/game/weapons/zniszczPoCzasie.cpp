/*
 * Books the whole object's delayed removal on creation, so no per-frame countdown is needed.
 */
#include "game/weapons/zniszczPoCzasie.h"

#include "engine/reflection.h"
#include "engine/world.h"

namespace kostka::game {

void zniszczPoCzasie::created() {
  world().destroy(gameObject(), czas);
}

KOSTKA_REGISTER(zniszczPoCzasie) {
  t.field("czas", &zniszczPoCzasie::czas);
}

}  // namespace kostka::game
