#include "game/core/sklep.h"

#include "engine/profile_store.h"
#include "engine/ui/widgets.h"
#include "engine/world.h"
#include "game/core/dane.h"
#include "game/core/profil.h"

namespace kostka::game::sklep {

using globalData::dane;

void sprawdzCene(World& swiat, const Widok& w, int cena) {
  if (w.cena) w.cena->text = "x" + std::to_string(cena);
  bool stac = swiat.profile().getInt(profil::kMonety) >= cena;
  if (w.kup) w.kup->interactable = stac;
  if (w.napisKup) w.napisKup->text = stac ? "BUY" : "NO\nCASH";
}

void zaplac(World& swiat, const Widok& w, int cena) {
  ProfileStore& p = swiat.profile();
  int saldo = profil::roznica(p.getInt(profil::kMonety), cena);
  p.setInt(profil::kMonety, saldo);
  dane::of(swiat).monetyWartosc = saldo;
  if (w.monety) w.monety->text = "x" + std::to_string(saldo);
}

void kup(World& swiat, const Widok& w, const std::string& nazwa, int cena,
         const std::function<void(const std::string&)>& ustawBron) {
  ProfileStore& p = swiat.profile();
  if (!profil::amunicjaBroni(nazwa)) return;
  // The buy button is only as fresh as the last price check: never spend what is not there.
  if (p.getInt(profil::kMonety) < cena) {
    sprawdzCene(swiat, w, cena);
    return;
  }
  profil::napelnijAmunicje(p, nazwa);
  zaplac(swiat, w, cena);
  ustawBron(nazwa);
  // The button and caption follow the balance that is left.
  sprawdzCene(swiat, w, cena);
}

}  // namespace kostka::game::sklep
