/*
 * Snaps a new piece to a neighbour by casting rays ahead, behind, left and right from its centre
 * and placing it at a fixed offset from what they hit. The rays are all cast before the piece
 * moves, so one snap does not change what another direction finds. A hit sets the whole position
 * from the neighbour's centre, so with several hits the last in that order decides.
 */
#include "game/building/przyblizSzescian.h"

#include <array>
#include <optional>

#include "engine/physics/character_capsule.h"
#include "engine/physics/physics_world.h"
#include "engine/reflection.h"
#include "engine/world.h"
#include "game/building/budowanie.h"
#include "game/core/stanSwiata.h"

namespace kostka::game {

// A counter per world, handed out by reference so that it can be raised before pieces are created
// and lowered afterwards.
int& przyblizSzescian::wstrzymane(World& swiat) {
  return stanSwiata<przyblizSzescian, int>(swiat);
}

namespace {
bool zawiera(std::string_view tekst, std::string_view co) {
  return tekst.find(co) != std::string_view::npos;
}

// The nearest hit along a ray that is not part of the piece itself nor a trigger.
std::optional<RayHit> pierwszyObcy(const Transform& ja, Vec3 skad, Vec3 kierunek) {
  for (RayHit& hit : physics(ja.gameObject().world())
                         .rayCastAll(skad, kierunek, przyblizSzescian::kZasieg,
                                     LayerMask::defaults(), Triggers::Ignore)) {
    const Transform& t = hit.transform();
    if (&t == &ja || t.isChildOf(ja)) continue;
    // Neighbours are what stands still: characters and moving bodies are passed over.
    if (hit.body || dynamic_cast<const CharacterCapsule*>(hit.collider)) continue;
    return hit;
  }
  return std::nullopt;
}
}  // namespace

void przyblizSzescian::created() {
  if (wstrzymane(world()) > 0) return;
  Transform& t = transform();
  const GameObject& ja = gameObject();
  // Neighbours placed this frame must be seen too.
  physics(world()).syncTransforms();
  const Vec3 start = t.position();
  const std::array<Vec3, 4> kierunki = {t.forward(), -t.forward(), -t.right(), t.right()};
  std::array<std::optional<RayHit>, 4> trafienia;
  for (size_t i = 0; i < kierunki.size(); ++i) trafienia[i] = pierwszyObcy(t, start, kierunki[i]);

  const float kom = budowanie::kKomorka;
  for (size_t i = 0; i < trafienia.size(); ++i) {
    if (!trafienia[i]) continue;
    const RayHit& hit = *trafienia[i];
    // A piece with "x2" in its tag counts as double beside something that is not placed or beside
    // another x2 piece; beside a placed piece without that tag it does so only if its own name has
    // "x2" as well.
    const bool podwojny =
        zawiera(ja.tag, "x2") && (!zawiera(hit.object->name, "c_") ||
                                  zawiera(hit.object->tag, "x2") || zawiera(ja.name, "x2"));
    const Vec3 p = hit.transform().position();
    if (i < 2) {
      ilePrzesunac = kom;
      Vec3 przesuniecie = podwojny ? Vec3{i == 0 ? 1.25f : -1.25f, 0, 0} : Vec3::zero();
      t.setPosition(p + hit.normal * kom + przesuniecie);
    } else {
      // Sideways a double piece stands 2.5 * 1.5 = 3.75 from the neighbour's centre, a single one
      // 2.5: with the neighbour at x = 10 and the normal along +x, that is 13.75 or 12.5.
      ilePrzesunac = podwojny ? kom * 1.5f : kom;
      t.setPosition(p + hit.normal * ilePrzesunac);
    }
  }
}

KOSTKA_REGISTER(przyblizSzescian) {
  t.field("ilePrzesunac", &przyblizSzescian::ilePrzesunac);
}

}  // namespace kostka::game
