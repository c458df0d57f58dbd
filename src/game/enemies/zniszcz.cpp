#include "game/enemies/zniszcz.h"

#include "engine/reflection.h"
#include "engine/world.h"

namespace kostka::game {

void zniszcz::started() {
  schedule("zniszczObiekt", czasDoZniszczenia);
}

void zniszcz::zniszczObiekt() {
  if (multi && zniszczWPokoju && zniszczWPokoju(gameObject())) return;
  world().destroy(gameObject());
}

KOSTKA_REGISTER(zniszcz) {
  t.field("czasDoZniszczenia", &zniszcz::czasDoZniszczenia);
  t.field("multi", &zniszcz::multi);
  t.method("zniszczObiekt", &zniszcz::zniszczObiekt);
}

}  // namespace kostka::game
