/*
 * Spawning runs in alternating phases: a repeating tick tries to place one unit, while one-shot
 * schedules stop that tick and later start it again. Each tick draws a distance, checks the
 * spawner's own count, then finds the kind's template range and counters in a table before it
 * creates the unit. The new unit is handed a reference to this spawner, and kinds marked for a
 * skin get a texture as well. Schedules find their methods by name, so the strings passed to them
 * must match the names registered at the end.
 */
#include "game/enemies/spawnPoint.h"

#include <array>

#include "engine/log.h"
#include "engine/random.h"
#include "engine/reflection.h"
#include "engine/render/renderer.h"
#include "engine/world.h"
#include "game/core/dane.h"
#include "game/enemies/przeciwnikCtrl.h"

namespace kostka::game {

using globalData::dane;

// The enum value is the row number, so the rows must stay in the order of rodzajJednostki. For
// example, Czolgi is 5 and picks the row with templates 0 to 2 and the tank counters.
const OpisJednostki* opisJednostki(rodzajJednostki r) {
  // People and creatures share one cap; each machine kind has its own.
  static const std::array<OpisJednostki, 14> tabela{{
      {9, 9, true, &dane::aktualnaIloscZombie, &dane::maxIloscZombie},
      {10, 10, true, &dane::aktualnaIloscZombie, &dane::maxIloscZombie},
      {11, 11, true, &dane::aktualnaIloscZombie, &dane::maxIloscZombie},
      {12, 12, true, &dane::aktualnaIloscZombie, &dane::maxIloscZombie},
      {13, 13, true, &dane::aktualnaIloscZombie, &dane::maxIloscZombie},
      {0, 2, false, &dane::aktualnaIloscCzolgow, &dane::maxIloscCzolgow},
      {5, 6, false, &dane::aktualnaIloscHelikopterow, &dane::maxIloscHelikopterow},
      {3, 4, false, &dane::aktualnaIloscBombowcow, &dane::maxIloscBombowcow},
      {7, 8, false, &dane::aktualnaIloscWyrzutni, &dane::maxIloscWyrzutni},
      {14, 14, false, &dane::aktualnaIloscZombie, &dane::maxIloscZombie},
      {15, 15, false, &dane::aktualnaIloscZombie, &dane::maxIloscZombie},
      {16, 16, false, &dane::aktualnaIloscZombie, &dane::maxIloscZombie},
      {17, 17, false, &dane::aktualnaIloscZombie, &dane::maxIloscZombie},
      {18, 18, false, &dane::aktualnaIloscZombie, &dane::maxIloscZombie},
  }};
  // The kind may be any number, so it is checked before it indexes the table: -1 or 14 gives
  // nullptr, and the tick then creates nothing.
  int i = int(r);
  if (i < 0 || i >= int(tabela.size())) return nullptr;
  return &tabela[size_t(i)];
}

void spawnPoint::started() {
  rozpocznijTworzenie();
}

void spawnPoint::rozpocznijTworzenie() {
  // With the default values the ticks come 1 and 6 seconds into a phase, the phase ends at 10, and
  // the next one starts at 15.
  scheduleRepeating("tworzJednostke", 1.0f, coIleSekundTworzycPrzeciwnika);
  schedule("przestanTworzyc", poTyluSekundachPrzestanTworzycJednostke);
}

void spawnPoint::przestanTworzyc() {
  // Only the tick is cancelled. The counts stay as they are, so units from earlier phases still
  // fill the caps.
  cancelScheduled("tworzJednostke");
  schedule("rozpocznijTworzenie", poTyluSekundachTworzDalejJednostke);
}

void spawnPoint::tworzJednostke() {
  // An empty list gives distance 0, and a single entry serves as both ends, which makes the
  // distance fixed.
  float lo = odlegoscMinMax.size() > 0 ? odlegoscMinMax[0] : 0.0f;
  float hi = odlegoscMinMax.size() > 1 ? odlegoscMinMax[1] : lo;
  odlegoscTworzonejJednostkiOdObiektu = world().random().range(lo, hi);
  if (aktualnaIloscJednostek >= maxIloscJednostek) return;
  if (const OpisJednostki* opis = opisJednostki(wyborJednostki)) {
    dane& d = dane::of(world());
    // The member pointers select the kind's counter and cap inside the world's dane, so spawners
    // of the same world share them.
    if (d.*opis->aktualnie < d.*opis->maksymalnie) {
      dodajDoPlanszy(*opis);
      d.*opis->aktualnie += 1;
    }
  }
  // Counted even when the kind's cap held the unit back: the count falls only when one of
  // this spawner's units goes.
  aktualnaIloscJednostek += 1;
}

Vec3 spawnPoint::posDoStworzenia() const {
  Vec3 p = transform().position();
  // The spawner's own height is dropped: a level one at (10, 30, 5) facing along z with distance
  // 50 places the unit at (10, 0, 55).
  return Vec3{p.x, 0, p.z} + transform().forward() * odlegoscTworzonejJednostkiOdObiektu;
}

void spawnPoint::dodajDoPlanszy(const OpisJednostki& opis) {
  // Both ends can be drawn. The index points into one list that serves all kinds, so the order of
  // wszystkieJednostki must agree with the table.
  int indeks = world().random().rangeInclusive(opis.od, opis.doIndeksu);
  if (indeks >= int(wszystkieJednostki.size())) {
    log::once(log::Level::Warning, fmt::format("spawnPoint {}: no unit template at index {}",
                                               gameObject().name, indeks));
    return;
  }
  // -1 stands for no skin. It fails the range check further down, as does a manual choice outside
  // postacieTex, and the unit then keeps the look of its template.
  int skora = -1;
  if (opis.zeSkora)
    skora = wybieramTekstureManualnie ? wyborTeksturyZTablicyPostacieTex
                                      : world().random().rangeInclusive(2, 5);
  GameObject* jednostka =
      world().instantiate(wszystkieJednostki[size_t(indeks)], posDoStworzenia(), Quat{});
  if (!jednostka) return;
  przeciwnikCtrl* ctrl = jednostka->component<przeciwnikCtrl>();
  if (!ctrl) return;
  // Set ahead of the skin check, which returns early for machines, so they know their spawner too.
  ctrl->sp = this;
  if (skora < 0 || skora >= int(postacieTex.size())) return;
  // The skin covers the whole figure: the body renderer and the parts hanging from it, but
  // not the weapons in its hand.
  GameObject* bronie = ctrl->mojeBronie.get();
  if (Renderer* cialo = ctrl->mr.get())
    for (Renderer* r : cialo->gameObject().componentsInChildren<Renderer>(true))
      if (!bronie || !r->transform().isChildOf(bronie->transform()))
        r->setTexture(postacieTex[size_t(skora)]);
}

KOSTKA_REGISTER(spawnPoint) {
  t.field("gun", &spawnPoint::gun);
  t.field("postacieTex", &spawnPoint::postacieTex);
  t.field("wyborJednostki", &spawnPoint::wyborJednostki);
  t.field("wszystkieJednostki", &spawnPoint::wszystkieJednostki);
  t.field("coIleSekundTworzycPrzeciwnika", &spawnPoint::coIleSekundTworzycPrzeciwnika);
  t.field("poTyluSekundachPrzestanTworzycJednostke",
          &spawnPoint::poTyluSekundachPrzestanTworzycJednostke);
  t.field("poTyluSekundachTworzDalejJednostke", &spawnPoint::poTyluSekundachTworzDalejJednostke);
  t.field("odlegoscMinMax", &spawnPoint::odlegoscMinMax);
  t.field("maxIloscJednostek", &spawnPoint::maxIloscJednostek);
  t.field("pokazJednostki", &spawnPoint::pokazJednostki);
  t.field("wybieramTekstureManualnie", &spawnPoint::wybieramTekstureManualnie);
  t.field("wyborTeksturyZTablicyPostacieTex", &spawnPoint::wyborTeksturyZTablicyPostacieTex);
  t.field("aktualnaIloscJednostek", &spawnPoint::aktualnaIloscJednostek);
  t.field("odlegoscTworzonejJednostkiOdObiektu", &spawnPoint::odlegoscTworzonejJednostkiOdObiektu);
  t.method("tworzJednostke", &spawnPoint::tworzJednostke);
  t.method("przestanTworzyc", &spawnPoint::przestanTworzyc);
  t.method("rozpocznijTworzenie", &spawnPoint::rozpocznijTworzenie);
}

}  // namespace kostka::game
