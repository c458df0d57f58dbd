/*
 * Passes a hit to the component that takes it, and swaps a broken block for its collectible cube.
 * The two jobs are separate: traf changes nothing itself and returns the target's answer, while
 * rozbijKlocek acts on the world directly.
 */
#include "game/core/trafienie.h"

#include <string>
#include <string_view>

#include "engine/game_object.h"
#include "engine/resources.h"
#include "engine/world.h"

namespace kostka::game {

namespace {

bool zawiera(std::string_view tekst, std::string_view fragment) {
  return tekst.find(fragment) != std::string_view::npos;
}

// Pieces that span several cells or turn hang from a parent that is the whole piece.
bool caloscToRodzic(std::string_view tag) {
  return zawiera(tag, "x2") || zawiera(tag, "x3") || zawiera(tag, "x4") ||
         tag == "c_drzwi1_obrot" || tag == "c_lodowka_obrot" || tag == "c_okno_wysokie_obrot";
}

}  // namespace

SkutekTrafienia traf(GameObject& cel, const Trafienie& t) {
  Trafialny* target = cel.componentInParent<Trafialny>();
  return target ? target->trafiony(t) : SkutekTrafienia::Brak;
}

void rozbijKlocek(GameObject& klocek) {
  World& w = klocek.world();
  std::string szablon = "szescianyDoZebrania/" + klocek.tag;
  if (!w.resources().hasTemplate(szablon)) return;
  w.instantiate(szablon, klocek.transform().position(), Quat{});
  Transform* rodzic = klocek.transform().parent();
  // A block tagged as part of a larger piece but without a parent is removed alone.
  w.destroy(caloscToRodzic(klocek.tag) && rodzic ? rodzic->gameObject() : klocek);
}

}  // namespace kostka::game
