#include "game/core/sklep.h"

#include "engine/profile_store.h"
#include "engine/ui/widgets.h"
#include "engine/world.h"
#include "game/core/dane.h"
#include "game/core/profil.h"

namespace kostka::game::sklep {

using globalData::dane;

void sprawdzCene(const Widok& w, int cena) {
  if (w.cena) w.cena->text = "x" + std::to_string(cena);
  bool stac = world().profile().getInt(profil::kMonety) >= cena;
  if (w.kup) w.kup->interactable = stac;
  if (w.napisKup) w.napisKup->text = stac ? "BUY" : "NO\nCASH";
}

void zaplac(const Widok& w, int cena) {
  ProfileStore& p = world().profile();
  int saldo = profil::roznica(p.getInt(profil::kMonety), cena);
  p.setInt(profil::kMonety, saldo);
  dane::monetyWartosc = saldo;
  if (w.monety) w.monety->text = "x" + std::to_string(saldo);
}

void kup(const Widok& w, const std::string& nazwa, int cena,
         const std::function<void(const std::string&)>& ustawBron) {
  ProfileStore& p = world().profile();
  if (!profil::amunicjaBroni(nazwa)) return;
  // The buy button is only as fresh as the last price check: never spend what is not there.
  if (p.getInt(profil::kMonety) < cena) {
    sprawdzCene(w, cena);
    return;
  }
  profil::napelnijAmunicje(p, nazwa);
  zaplac(w, cena);
  ustawBron(nazwa);
  // The button and caption follow the balance that is left.
  sprawdzCene(w, cena);
}

}  // namespace kostka::game::sklep
