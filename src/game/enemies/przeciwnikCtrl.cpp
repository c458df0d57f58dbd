/*
 * Runs one enemy, human or machine, from noticing the player to the removal of its body. Trigger
 * events and hits set `gjwo`, `frame` then steers and turns the enemy while it is set, and
 * `strzelamWGracza` keeps a timer running that calls `strzelajWGracza` for each shot. Hits come in
 * through `trafiony`, store the damage in `wartoscDoOdjeciaHp` and end in `zdrowie`, which
 * subtracts it and handles death once. Much of the work is delayed by name, so methods that run
 * later check `nieZyje_` again. `zniszcz` finally lowers the population counters and destroys the
 * object.
 */
#include "game/enemies/przeciwnikCtrl.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "engine/media/animator.h"
#include "engine/media/audio.h"
#include "engine/media/particles.h"
#include "engine/nav/navigation.h"
#include "engine/physics/body.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/profile_store.h"
#include "engine/random.h"
#include "engine/reflection.h"
#include "engine/render/renderer.h"
#include "engine/resources.h"
#include "engine/world.h"
#include "game/core/bronie.h"
#include "game/core/celPoziomu.h"
#include "game/core/dane.h"
#include "game/core/instalujDane.h"
#include "game/core/profil.h"
#include "game/enemies/spawnPoint.h"
#include "game/weapons/obiektRzucany.h"

namespace kostka::game {

using globalData::dane;

namespace {

// `started` indexes this list with `mojaBron`, so its order must follow that enum. The names are
// also looked up among the children of `mojeBronie` and compared in `harmonogramOgnia` and
// `strzelajWGracza`.
constexpr std::array<std::string_view, 12> kModeleBroni{
    "pistolet",   "shotgun", "m16",  "luk",     "mieczSzeroki",        "kusza",
    "mieczWaski", "tasak",   "kosa", "nozDuzy", "bronSredniowiecznaA", "bronSredniowiecznaB"};
// Indexed by `mojaBronRzucana`, which also picks the template in `mojeRzucaneBronie`. Both lists
// must therefore keep the same order: index 1 shows "koktajl" in the hand and throws template 1.
constexpr std::array<std::string_view, 4> kModeleRzucane{"granat", "koktajl", "c4", "topor"};
// Blades reach only a few units; everything else shoots across the map.
constexpr std::array<std::string_view, 7> kOstrza{
    "mieczSzeroki", "bronSredniowiecznaA", "bronSredniowiecznaB", "mieczWaski", "tasak", "kosa",
    "nozDuzy"};
constexpr int kStrzalaLubBelt = 4;  // the arrow's entry in mojeRzucaneBronie

bool zawiera(std::string_view tekst, std::string_view fragment) {
  return tekst.find(fragment) != std::string_view::npos;
}

template <size_t N>
bool jedenZ(std::string_view nazwa, const std::array<std::string_view, N>& lista) {
  for (std::string_view n : lista)
    if (n == nazwa) return true;
  return false;
}

}  // namespace

// Picks the timing by the name of the model in hand. A "pistolet" fires first after 0.07 and then
// every 0.767, while empty hands wait a full 0.967. Names not listed, blades among them, fall to
// the last line, which has no animation of its own and sets the flag for a blow.
HarmonogramOgnia harmonogramOgnia(std::string_view modelBroni) {
  if (modelBroni.empty()) return {"", 0.967f, 0.967f, false};
  if (modelBroni == "pistolet") return {"pistolet_anim", 0.07f, 0.767f, false};
  if (modelBroni == "shotgun") return {"shotgun_anim", 0.07f, 0.4f, false};
  if (modelBroni == "m16") return {"minigun_anim", 0.07f, 0.783f, false};
  if (modelBroni == "luk" || modelBroni == "kusza") return {"shotgun_anim", 0.07f, 0.8f, false};
  return {"", 0.07f, 0.967f, true};
}

// --- Start-up

void przeciwnikCtrl::started() {
  // The place `triggerLeft` sends the enemy back to, and against which `frame` measures whether it
  // is home.
  mojaPierwotnaPozycja = transform().position();
  // Beyond the reach where it notices the player, and out of view, it may steer with less care.
  if (NavAgent* a = nma.get())
    if (const SphereCollider* s = sphere.get()) {
      // The sphere's radius is scaled by the largest axis, signs ignored. A radius of 10 under a
      // scale of (1, 2, -3) gives a range of 30.
      Vec3 skala = s->transform().lossyScale();
      a->detailRange =
          s->radius() * std::max({std::fabs(skala.x), std::fabs(skala.y), std::fabs(skala.z)});
    }
  if (czlowiek()) {
    if (mamTarcze)
      if (GameObject* t = tarcza.get()) t->setActive(true);
    // Stays empty when the enum value lies outside its list. A negative value turns into a huge
    // `size_t` and fails the same check. No model is then shown, `bron` is not set here, and an
    // unset `bron` gives the timing of empty hands.
    std::string_view model;
    if (mojeZachownie == zachowniePrzeciwnika::StojeIRzucamPrzedmiotami) {
      size_t i = size_t(mojaBronRzucana);
      if (i < kModeleRzucane.size()) model = kModeleRzucane[i];
    } else {
      size_t i = size_t(mojaBron);
      if (i < kModeleBroni.size()) model = kModeleBroni[i];
    }
    if (GameObject* bronie = mojeBronie.get(); bronie && !model.empty())
      if (Transform* t = bronie->transform().find(model)) {
        t->gameObject().setActive(true);
        bron = &t->gameObject();
      }
    if (mojeZachownie != zachowniePrzeciwnika::StojeIRzucamPrzedmiotami) {
      bool palna = mojaBron == bronPrzecwinika::Pistolet || mojaBron == bronPrzecwinika::Shotgun ||
                   mojaBron == bronPrzecwinika::M16;
      // The muzzle effect is expected on the weapon's first child. Without it `bronEfekt` stays
      // empty and shots are fired without the effect.
      if (palna && bron && bron->transform().childCount() > 0)
        bronEfekt = bron->transform().child(0)->gameObject().component<ParticleEffect>();
      // Bow and crossbow share the shotgun's animator flag, just as `harmonogramOgnia` gives the
      // three of them the same firing animation.
      if (mojaBron == bronPrzecwinika::Shotgun || mojaBron == bronPrzecwinika::Luk ||
          mojaBron == bronPrzecwinika::Kusza)
        ustawBool("shotgun", true);
      if (mojaBron == bronPrzecwinika::M16) ustawBool("m16", true);
    }
  }
  // A tank or helicopter told just to run at the player also shoots on the way. Otherwise `frame`
  // would hold its fire until it came within 6 units.
  if (kimJestem == rodzajPrzeciwnika::CzolgiemLubHelikopterem &&
      mojeZachownie == zachowniePrzeciwnika::BiegneDoGracza)
    mojeZachownie = zachowniePrzeciwnika::BiegneDoGraczaIStrzelam;
  // A launcher needs no engagement set up here, since `frame` lets it fire even while `gjwo` is
  // false.
  if (kimJestem == rodzajPrzeciwnika::WyrzutniaRakiet) return;
  if (mojeZachownie == zachowniePrzeciwnika::BiegneDoGraczaIStrzelamBezPrzerwy) {
    // This behaviour is engaged from the first frame and does not wait for the trigger;
    // `triggerLeft` does not end it either. The agent goes on before `strzelamWGracza`, which
    // chooses between running and standing by whether the agent is enabled.
    gjwo = true;
    wlaczAgenta(true);
    ustawBool("biegnie", true);
    strzelamWGracza();
  }
}

// --- Engagement

void przeciwnikCtrl::triggerEntered(Collider& other) {
  if (nieZyje_ || !other.gameObject().compareTag("Player")) return;
  gjwo = true;
  // Other behaviours become engaged but stay where they are: the standing ones turn and fire from
  // `frame`, without the agent.
  if (mojeZachownie == zachowniePrzeciwnika::BiegneDoGracza ||
      mojeZachownie == zachowniePrzeciwnika::BiegneDoGraczaIStrzelam) {
    wlaczAgenta(true);
    ustawBool("biegnie", true);
  }
}

void przeciwnikCtrl::triggerLeft(Collider& other) {
  if (!other.gameObject().compareTag("Player")) return;
  if (mojeZachownie == zachowniePrzeciwnika::BiegneDoGraczaIStrzelamBezPrzerwy) return;
  // With `gjwo` false `frame` stops renewing the fire schedule, so cancelling it once is enough. A
  // launcher is the exception, as `frame` starts it again.
  gjwo = false;
  cancelScheduled("strzelajWGracza");
  ustawBool("strzela", false);
  zatrzymajEfektBroni();
  // Those who stand and shoot have no way back to make. For the others the walk home ends in
  // `frame`, within 5 units of the start. `celAgenta` ignores the request if the agent is off.
  if (mojeZachownie != zachowniePrzeciwnika::StojeIStrzelam && !nieZyje_)
    celAgenta(mojaPierwotnaPozycja);
}

// --- Every frame

void przeciwnikCtrl::frame(float dt) {
  bool maszyna = !czlowiek();
  if (gjwo) {
    switch (mojeZachownie) {
      case zachowniePrzeciwnika::StojeIStrzelam:
      case zachowniePrzeciwnika::StojeIRzucamPrzedmiotami:
        patrzNaGraczIStrzelaj(dt);
        break;
      case zachowniePrzeciwnika::BiegneDoGraczaIStrzelam:
      case zachowniePrzeciwnika::BiegneDoGraczaIStrzelamBezPrzerwy:
      case zachowniePrzeciwnika::Neutralny:
        // Set again each frame because the distance depends on who is moving: machines halt 20
        // units away, people at 5. People thus come inside the 8 units that `strzelamWGracza`
        // counts as arrival.
        odlegloscZatrzymania(maszyna ? 20.0f : 5.0f);
        if (agentWlaczony())
          if (GameObject* gracz = postacGracza()) celAgenta(gracz->transform().position());
        strzelamWGracza();
        break;
      case zachowniePrzeciwnika::BiegneDoGracza:
        odlegloscZatrzymania(5.0f);
        if (agentWlaczony()) {
          if (GameObject* gracz = postacGracza()) celAgenta(gracz->transform().position());
          // Fires only once close, and reads the distance only when there is a path. The limit of
          // 6 lies just outside the stopping distance of 5, so the enemy is already attacking when
          // it halts.
          if (agentMaSciezke() && pozostalaOdleglosc() <= 6.0f) {
            animacja("rzut_anim", false);
            strzelamWGracza();
          }
        }
        break;
      case zachowniePrzeciwnika::Pasywny:
      // Nothing to steer here. A Tchorz runs to the point chosen in `trafionyPromieniem`, and a
      // new destination each frame would overwrite it.
      case zachowniePrzeciwnika::Tchorz:
        break;
    }
    // The home check below is for disengaged enemies. Without this return, an enemy chasing the
    // player near its own starting point would have its agent switched off.
    return;
  }
  if (agentWlaczony()) {
    // Back home: stop there.
    if (distance(transform().position(), mojaPierwotnaPozycja) <= 5.0f) {
      ustawBool("biegnie", false);
      wlaczAgenta(false);
    }
  } else if (kimJestem == rodzajPrzeciwnika::WyrzutniaRakiet && !nieZyje_) {
    // A rocket launcher fires at the player from anywhere.
    patrzNaGraczIStrzelaj(dt);
  }
}

// --- The fire schedule: keeps strzelajWGracza scheduled while the enemy is at it

void przeciwnikCtrl::strzelamWGracza() {
  // Called every frame during a fight, so it fires nothing itself: it sets the animator flags and
  // starts the timer if none is running.
  if (nieZyje_) return;
  // Nobody fires at a fallen player while the screen fades to the menu.
  if (dane::of(world()).graczNieZyje()) {
    cancelScheduled("strzelajWGracza");
    ustawBool("strzela", false);
    return;
  }
  bool biegnacy = mojeZachownie == zachowniePrzeciwnika::BiegneDoGraczaIStrzelam ||
                  mojeZachownie == zachowniePrzeciwnika::BiegneDoGraczaIStrzelamBezPrzerwy;
  // Only a runner with a working agent has a distance to judge. Everyone else counts as standing
  // and goes straight to the firing pose.
  if (biegnacy && agentWlaczony()) {
    if (pozostalaOdleglosc() <= 8.0f) {
      // Arrived: a fresh schedule starts from here.
      if (!stojePrzyGraczu) {
        // The flag limits the cancelling to the first frame after arrival. Cancelling each frame
        // would keep putting off the first shot, and the enemy would never fire. Moving beyond 8
        // units clears the flag, so the next arrival starts afresh.
        stojePrzyGraczu = true;
        cancelScheduled("strzelajWGracza");
      }
      ustawBool("biegnie", false);
      ustawBool("strzela", true);
    } else {
      stojePrzyGraczu = false;
      ustawBool("strzela", false);
      ustawBool("biegnie", true);
    }
  } else {
    ustawBool("strzela", true);
  }
  // A running timer is left alone, otherwise each frame would push the next shot further away.
  if (isScheduled("strzelajWGracza")) return;
  if (!czlowiek()) {
    // The period is drawn once per schedule, so machines started together drift apart. With a draw
    // of 5 the shots come at 2, 7 and 12.
    scheduleRepeating("strzelajWGracza", 2.0f, world().random().range(4.0f, 6.0f));
    return;
  }
  HarmonogramOgnia h = harmonogramOgnia(bron ? std::string_view(bron->name) : std::string_view());
  // The flinch is allowed to finish; the shots are scheduled all the same.
  if (!h.animacja.empty() && !stanWarstwy0("dostal_anim")) animacja(h.animacja, false);
  if (h.cios) {
    // The first blow is extra and the regular ones count from now, not from it: with 0.07 and
    // 0.967 they land at 0.07, 0.967 and 1.934. A gun adds its period to the first shot instead,
    // so a pistol fires at 0.07, 0.837 and 1.604.
    schedule("strzelajWGracza", h.pierwszy);
    scheduleRepeating("strzelajWGracza", h.okres, h.okres);
  } else {
    scheduleRepeating("strzelajWGracza", h.pierwszy, h.okres);
  }
}

void przeciwnikCtrl::patrzNaGraczIStrzelaj(float dt) {
  if (GameObject* gracz = postacGracza()) {
    Vec3 kierunek = gracz->transform().position() - transform().position();
    // A direction of almost no length cannot give a rotation, so the enemy keeps its heading when
    // it stands on the player's position.
    if (kierunek.sqrMagnitude() > 1e-8f) {
      Quat cel = Quat::lookRotation(kierunek);
      Quat teraz = transform().rotation();
      // Keeps only the turn about the vertical axis from the current rotation, which is why it
      // must be normalized again. The target keeps its tilt, so the enemy can still lean towards a
      // player above or below. Each frame covers a share of the angle: a speed of 5 with a `dt` of
      // 0.02 turns it by a tenth.
      teraz.x = 0;
      teraz.z = 0;
      transform().setRotation(Quat::slerp(teraz.normalized(), cel, szybkoscObrotu * dt));
    }
  }
  strzelamWGracza();
}

// --- One shot

void przeciwnikCtrl::strzelajWGracza() {
  // Checked again at the moment of firing, because the shot was scheduled earlier and either side
  // may have died since.
  if (nieZyje_ || dane::of(world()).graczNieZyje()) return;
  switch (kimJestem) {
    case rodzajPrzeciwnika::CzolgiemLubHelikopterem:
    case rodzajPrzeciwnika::WyrzutniaRakiet:
      // The number is the launch force. A rocket is driven forward with 3000, a bomb gets a push
      // of only 10.
      stworzRakiete(3000);
      return;
    case rodzajPrzeciwnika::Bombowcem:
      // A bomber drops only when it is over the player.
      if (agentMaSciezke() && pozostalaOdleglosc() <= 20.0f) stworzRakiete(10);
      return;
    case rodzajPrzeciwnika::Czlowiekiem:
      break;
  }
  if (mojeZachownie == zachowniePrzeciwnika::StojeIRzucamPrzedmiotami) {
    if (!stanWarstwy0("rzut_anim")) animacja("rzut_anim", false);
    // The object leaves the hand 0.967 after the animation is asked for. The check allows one
    // pending throw at a time, even if the next shot comes due earlier.
    if (!isScheduled("rzucWGraczaPrzedmiotem")) schedule("rzucWGraczaPrzedmiotem", 0.967f);
    return;
  }
  if (mojaBron == bronPrzecwinika::Luk || mojaBron == bronPrzecwinika::Kusza) {
    GameObject* punkt = mojPunktWyrzutu.get();
    // The arrow is entry 4, so the list needs at least five templates. With fewer, or without a
    // release point, no arrow is shot.
    if (!punkt || int(mojeRzucaneBronie.size()) <= kStrzalaLubBelt) return;
    Transform& t = punkt->transform();
    if (GameObject* strzala =
            world().instantiate(mojeRzucaneBronie[kStrzalaLubBelt], t.position(), t.rotation()))
      wystrzel(*strzala, false, t.forward() * 1000.0f);
    return;
  }

  std::string_view model = bron ? std::string_view(bron->name) : std::string_view();
  // Bare hands and blades reach 4 units, any other model 1000.
  float zasieg = model.empty() || jedenZ(model, kOstrza) ? 4.0f : 1000.0f;
  // The ray starts at the muzzle but follows the enemy's own forward direction, so aiming depends
  // on how the body is turned. Trigger volumes are ignored and do not stop the shot.
  Vec3 poczatek =
      mojPunktWystrzalu ? mojPunktWystrzalu->transform().position() : transform().position();
  std::optional<RayHit> trafienie = physics(world()).rayCast(
      poczatek, transform().forward(), zasieg, LayerMask::defaults(), Triggers::Ignore);
  if (model == "pistolet") zagraj(dzwiek::Pistolet);
  if (model == "shotgun") zagraj(dzwiek::Shotgun);
  if (model == "m16") zagraj(dzwiek::Karabin);
  if (trafienie && trafienie->object) {
    GameObject& cel = *trafienie->object;
    const std::string tag = cel.tag;
    if (tag == "Player") {
      // The change is negative: a draw of 5 takes 5 points from the player.
      dane::of(world()).hpGracza(-world().random().rangeInclusive(3, 9));
    } else if (zawiera(tag, "c_") || niszczeKlocki) {
      // Reached for tags containing "c_", or, with `niszczeKlocki` set, for whatever was hit other
      // than the player.
      rozbijKlocek(cel);
    }
  }
  if (ParticleEffect* e = bronEfekt.get()) {
    // Stopping first makes the effect start over when the previous shot's is still playing.
    e->stop();
    e->play();
  }
}

void przeciwnikCtrl::stworzRakiete(float silaWystrzalu) {
  if (rakieta.empty()) return;
  GameObject* punkt = mojPunktWystrzalu.get();
  // Without a muzzle point the rocket starts from the enemy's own position and heading.
  Transform& t = punkt ? punkt->transform() : transform();
  if (GameObject* r = world().instantiate(rakieta, t.position(), t.rotation()))
    wystrzel(*r, true, t.forward() * silaWystrzalu);
}

void przeciwnikCtrl::rzucWGraczaPrzedmiotem() {
  // The throw was scheduled earlier, so a death in between calls it off.
  if (nieZyje_ || dane::of(world()).graczNieZyje()) return;
  size_t i = size_t(mojaBronRzucana);
  if (i >= mojeRzucaneBronie.size()) return;
  GameObject* wystrzal = mojPunktWystrzalu.get();
  // Two different points are used: the object appears at `mojPunktWystrzalu` but flies along the
  // forward direction of `mojPunktWyrzutu`. The enemy's own transform stands in for either one.
  Vec3 skad = wystrzal ? wystrzal->transform().position() : transform().position();
  Vec3 kierunek = mojPunktWyrzutu ? mojPunktWyrzutu->transform().forward() : transform().forward();
  if (GameObject* rzucany = world().instantiate(mojeRzucaneBronie[i], skad, Quat{}))
    wystrzel(*rzucany, false, kierunek * silaRzucaniaPrzedmiotem);
}

void przeciwnikCtrl::wystrzel(GameObject& pocisk, bool przezMaszyne, Vec3 sila) {
  Collider* moj = mojCollider();
  // The projectile is marked as the enemy's before the body is looked up, so one without a body is
  // marked too, although it gets no push.
  obiektRzucany::rzuconyPrzezWroga(pocisk, moj, przezMaszyne);
  Body* cialo = pocisk.component<Body>();
  if (!cialo) return;
  // It leaves from next to the thrower: it must not hit the thrower on the way out.
  if (moj)
    for (Collider* c : cialo->colliders()) physics(world()).ignoreCollision(*c, *moj);
  cialo->addForce(sila, ForceMode::Force);
}

// --- Hits

// This enemy's damage field for a weapon (its row names it), as the scene set it.
int przeciwnikCtrl::obrazeniaOd(const Bron& bron) const {
  // The weapon's row gives the name of a field registered below, so "m16" reads this enemy's
  // `m16`. With an empty or unknown name the current `wartoscDoOdjeciaHp`, left from the scene or
  // an earlier hit, is used again.
  const FieldInfo* pole = bron.poleObrazen.empty() ? nullptr : type().field(bron.poleObrazen);
  int wartosc = wartoscDoOdjeciaHp;
  if (pole) pole->get(*this).toInt(wartosc);
  return wartosc;
}

SkutekTrafienia przeciwnikCtrl::trafiony(const Trafienie& t) {
  // Remembered so that only the hit that kills reports Zabity; later hits on the body report
  // Trafiony. A blade's damage comes with a delay, so its blow reports Trafiony even when it
  // proves deadly.
  bool zyl = !nieZyje_;
  if (t.rodzaj == RodzajTrafienia::Wybuch)
    trafionyRzutem(t);
  else
    trafionyPromieniem(t);
  return zyl && nieZyje_ ? SkutekTrafienia::Zabity : SkutekTrafienia::Trafiony;
}

void przeciwnikCtrl::dostalZBroni(Vec3 hitPoint, bool opoznijEfektKrwi, bool miotacz,
                                  Ref<GameObject> trafionaPostac) {
  Trafienie t;
  t.atakujacy = dane::of(world()).postacGlowna.get();
  t.bron = dane::of(world()).nazwaAktualnejBroni;
  t.punkt = hitPoint;
  // The flame flag wins over the delay flag, so a call with both set is handled as a flame.
  t.rodzaj = miotacz            ? RodzajTrafienia::Plomien
             : opoznijEfektKrwi ? RodzajTrafienia::Cios
                                : RodzajTrafienia::Strzal;
  t.obiekt = trafionaPostac.get();
  trafiony(t);
}

void przeciwnikCtrl::dostalZBroniRzucanej() {
  Trafienie t;
  t.atakujacy = dane::of(world()).postacGlowna.get();
  t.bron = dane::of(world()).nazwaAktualnejBroni;
  t.punkt = transform().position();
  t.rodzaj = RodzajTrafienia::Wybuch;
  t.obiekt = &gameObject();
  trafiony(t);
}

void przeciwnikCtrl::trafionyPromieniem(const Trafienie& t) {
  // Stored in a field because a blow's blood effect runs later and reads it then.
  punktTrafienia = t.punkt;
  const std::string& nazwa = t.bron;
  if (t.rodzaj == RodzajTrafienia::Plomien) {
    wartoscDoOdjeciaHp = miotaczInt;
    zdrowie();
    if (!efektPodpalenia.empty())
      world().instantiate(efektPodpalenia, t.punkt, Quat{},
                          t.obiekt ? &t.obiekt->transform() : nullptr);
  } else if (t.rodzaj == RodzajTrafienia::Cios) {
    // A blade: blood, damage and the flinch come when the blow lands.
    if (const Bron* b = znajdzBron(nazwa); b && b->rodzaj == RodzajBroni::Biala)
      wartoscDoOdjeciaHp = obrazeniaOd(*b);
    // `efektKrwiPostaci` takes the hit point and the damage from the fields when it runs, not from
    // this call. The return skips the reactions below, so a blow does not halt the agent.
    schedule("efektKrwiPostaci", 0.6f);
    return;
  } else {
    // A name outside the table, or a weapon of another kind, leaves the damage value as it was.
    if (const Bron* b = znajdzBron(nazwa);
        b && (b->rodzaj == RodzajBroni::Palna || b->rodzaj == RodzajBroni::PalnaBezRezerwy))
      wartoscDoOdjeciaHp = obrazeniaOd(*b);
    efektKrwiPostaci();
  }
  dzwiekBolu();
  zatrzymajEfektBroni();
  // The dead stay down: no running off, no fighting back.
  if (nieZyje_) return;
  if (mojeZachownie != zachowniePrzeciwnika::StojeIStrzelam) {
    // Halts the enemy until `dezorientuj` runs. The two behaviours below switch the agent straight
    // back on, one to flee and one to fight.
    wlaczAgenta(false);
    if (mojeZachownie == zachowniePrzeciwnika::Tchorz) {
      gjwo = true;
      wlaczAgenta(true);
      Vec3 p = transform().position();
      // The agent must already be enabled, as `celAgenta` drops requests otherwise. From x 10 and
      // z 10 the coward picks an x between -90 and 110 and a z between -10 and 30, at its present
      // height.
      celAgenta({p.x + world().random().range(-100.0f, 100.0f), p.y,
                 p.z + world().random().range(-20.0f, 20.0f)});
      ustawBool("biegnie", true);
    } else if (mojeZachownie == zachowniePrzeciwnika::Neutralny) {
      gjwo = true;
      wlaczAgenta(true);
      ustawBool("biegnie", true);
      strzelamWGracza();
    }
  }
  schedule("dezorientuj", 1.0f);
}

void przeciwnikCtrl::trafionyRzutem(const Trafienie& t) {
  const std::string& nazwa = t.bron;
  Vec3 pozycja = transform().position();
  Vec3 nad = pozycja + Vec3::up();
  // Effects made here hang on the enemy and move with it. `proxyEfekt` keeps the latest one; an
  // empty template creates nothing and leaves it unchanged.
  auto efekt = [&](const TemplateRef& szablon, Vec3 gdzie) {
    if (szablon.empty()) return;
    if (GameObject* e = world().instantiate(szablon, gdzie, Quat{}, &transform())) proxyEfekt = e;
  };
  if (const Bron* b = znajdzBron(nazwa);
      b && (b->rodzaj == RodzajBroni::Rzucana || b->rodzaj == RodzajBroni::Wyrzutnia))
    wartoscDoOdjeciaHp = obrazeniaOd(*b);
  // The name chooses just the effect and the reaction. A weapon not named here still does its
  // damage below.
  if (nazwa == "trucizna") {
    efekt(efektTrucizny, pozycja);
  } else if (nazwa == "koktajl") {
    efekt(efektPodpalenia, nad);
  } else if (nazwa == "granat" || nazwa == "c4" || nazwa == "bazooka") {
    efekt(efektPodpalenia, nad);
    dodajFizyke();
  } else if (nazwa == "noz") {
    efekt(efektKrwi, nad);
    animacja("dostal_anim", true);
  }
  // The agent goes off before the damage is applied, so it does not steer against the push from
  // `dodajFizyke`.
  wlaczAgenta(false);
  zdrowie();
  zagraj(dzwiek::Bol);
}

// Runs at once for a shot and by its scheduled name for a blow. It may therefore reach an enemy
// that has died meanwhile: `animacja` then refuses the flinch and `zdrowie` does not repeat the
// death.
void przeciwnikCtrl::efektKrwiPostaci() {
  if (!efektKrwi.empty()) world().instantiate(efektKrwi, punktTrafienia, Quat{});
  animacja("dostal_anim", true);
  zdrowie();
  dzwiekBolu();
}

// --- Damage and death

void przeciwnikCtrl::zdrowie() {
  // With 20 health and hits of 15 the first leaves 5 and the second -10, which kills. Hits on a
  // body still subtract, but stop at the check below.
  mojeZdrowie -= wartoscDoOdjeciaHp;
  // Dying happens once, however many blows were still on their way.
  if (mojeZdrowie > 0 || nieZyje_) return;
  // Set before the rest of the death, so the guards in the other methods see it from here on.
  nieZyje_ = true;

  // The sphere and the weapon go at once, while the body stays behind. `bron` is cleared so that
  // nothing reads the name of a destroyed object.
  if (SphereCollider* s = sphere.get()) world().destroy(*s);
  if (GameObject* b = bron.get()) world().destroy(*b);
  bron.reset();
  gjwo = false;
  // A body does not walk.
  wlaczAgenta(false);

  profil::nagrodaZaZabicie(world().profile(), world().random(), false);

  cancelScheduled("strzelajWGracza");
  ustawBool("strzela", false);
  animacja("die_anim", true);
  zatrzymajEfektBroni();

  if (!zloteKlocki.empty())
    world().instantiate(zloteKlocki, transform().position() + Vec3{0, 5, 0}, Quat{});
  gameObject().tag = "Untagged";
  // A body waits on the ground until it is out of sight; shots aimed past it go through it, so
  // the enemy standing behind can still be hit.
  if (auto warstwa = world().resources().layer("IgnoreRay")) gameObject().layer = *warstwa;
  // Tries at 0.2 and then every 3, because `zniszcz` puts off the removal while a human body is in
  // view.
  scheduleRepeating("zniszcz", 0.2f, 3.0f);
  punktDoCeluPoziomu(world());

  // Creatures vanish at once.
  if (zawiera(gameObject().name, "pokemon")) {
    // The counters are lowered here because the object goes before the first try of `zniszcz`,
    // which would otherwise do it. These creatures count among the zombies.
    dane::of(world()).aktualnaIloscZombie -= 1;
    if (spawnPoint* s = sp.get()) s->aktualnaIloscJednostek -= 1;
    world().destroy(gameObject());
  }
}

void przeciwnikCtrl::dezorientuj() {
  // Ends the halt after a hit. Cancelling the timer lets `strzelamWGracza` start a fresh schedule
  // on the next frame if the enemy is still engaged, so a shot due from before the hit is dropped.
  if (mojeZachownie != zachowniePrzeciwnika::StojeIStrzelam && !nieZyje_) wlaczAgenta(true);
  cancelScheduled("strzelajWGracza");
}

void przeciwnikCtrl::dodajFizyke() {
  Body* b = rb.get();
  if (!b) return;
  // A kinematic body does not react to forces, so this must come before the push. The upward part,
  // 700 to 1199, outweighs the sideways parts of 100 to 499, so the enemy is thrown mostly up.
  b->setKinematic(false);
  Random& r = world().random();
  int x = r.rangeInclusive(100, 499);
  int y = r.rangeInclusive(700, 1199);
  int z = r.rangeInclusive(100, 499);
  b->addForce(Vec3{float(x), float(y), float(z)}, ForceMode::Force);
  schedule("resetujRb", 5.0f);
}

void przeciwnikCtrl::resetujRb() {
  if (Body* b = rb.get()) b->setKinematic(false);
}

void przeciwnikCtrl::zniszcz() {
  const std::string& nazwa = gameObject().name;
  dane& d = dane::of(world());
  // Lowers the first counter whose fragment occurs in the object's name, so "zombie_3" lowers the
  // zombies. The return keeps a name that holds two fragments from being counted twice, and a name
  // with none changes nothing.
  auto obniz = [&](std::initializer_list<std::pair<std::string_view, int*>> liczniki) {
    for (auto [fragment, licznik] : liczniki)
      if (zawiera(nazwa, fragment)) {
        *licznik -= 1;
        return;
      }
  };
  if (!czlowiek()) {
    obniz({{"czolg", &d.aktualnaIloscCzolgow},
           {"helikopter", &d.aktualnaIloscHelikopterow},
           {"wyrzutnia", &d.aktualnaIloscWyrzutni},
           {"bombowiec", &d.aktualnaIloscBombowcow}});
  } else {
    // A body stays while the player can see it.
    if (Renderer* r = mr.get(); r && r->visible()) return;
    // Stands after the visibility check on purpose: a postponed try must leave the counters alone,
    // or one body would be subtracted several times.
    obniz({{"zolnierz", &d.aktualnaIloscZolnierzy},
           {"zombie", &d.aktualnaIloscZombie},
           {"policjant", &d.aktualnaIloscPolicji},
           {"terrorysta", &d.aktualnaIloscTerrorystow}});
  }
  // Gives back the place this unit held in its spawner's count.
  if (spawnPoint* s = sp.get()) s->aktualnaIloscJednostek -= 1;
  cancelScheduled("zniszcz");
  world().destroy(gameObject());
}

// --- Small helpers

void przeciwnikCtrl::dzwiekBolu() {
  zagraj(czlowiek() ? dzwiek::Bol : dzwiek::TrafionyPojazd);
}

void przeciwnikCtrl::zagraj(int numerDzwieku) {
  // The clips belong to the game controller, so without one the enemy is silent.
  if (instalujDane* ctrl = dane::of(world()).gameCtrl.get())
    dzwiek::zagraj(mojeAudio.get(), ctrl->wszystkieDzwieki, numerDzwieku);
}

void przeciwnikCtrl::animacja(std::string_view stan, bool odPoczatku) {
  AnimationController* a = mojAnimator.get();
  // A body lies as it fell: a hit reaction still due (a melee blow's delayed blood) must not
  // stand it up again.
  if (!a || (a->isInState("die_anim", 0) && stan != "die_anim")) return;
  a->play(stan, odPoczatku, 0);
}

void przeciwnikCtrl::ustawBool(std::string_view nazwa, bool v) {
  if (AnimationController* a = mojAnimator.get()) a->setBool(nazwa, v);
}

bool przeciwnikCtrl::stanWarstwy0(std::string_view stan) const {
  const AnimationController* a = mojAnimator.get();
  return a && a->isInState(stan, 0);
}

void przeciwnikCtrl::zatrzymajEfektBroni() {
  if (ParticleEffect* e = bronEfekt.get()) e->stop();
}

Collider* przeciwnikCtrl::mojCollider() const {
  // Triggers are passed over because they are not what a projectile bumps into. With no solid
  // collider the result is null, and `wystrzel` skips the collision exception.
  for (Collider* c : gameObject().componentsOf<Collider>())
    if (!c->isTrigger()) return c;
  return nullptr;
}

GameObject* przeciwnikCtrl::postacGracza() const {
  // Null when there is no player character, so callers test it before use.
  return dane::of(world()).postacGlowna.get();
}

// --- The navigation agent

bool przeciwnikCtrl::agentWlaczony() const {
  const NavAgent* a = nma.get();
  return a && a->enabled();
}

void przeciwnikCtrl::wlaczAgenta(bool wlacz) {
  if (NavAgent* a = nma.get()) a->setEnabled(wlacz);
}

void przeciwnikCtrl::celAgenta(Vec3 cel) {
  // A disabled agent is given no destination and the request is lost, so `wlaczAgenta(true)` has
  // to come first.
  if (NavAgent* a = nma.get(); a && a->enabled()) a->setDestination(cel);
}

float przeciwnikCtrl::pozostalaOdleglosc() const {
  // Without an agent there is no way to the player at all.
  const NavAgent* a = nma.get();
  // Infinity fails every "close enough" comparison, so an enemy without an agent never counts as
  // arrived.
  return a ? a->remainingDistance() : std::numeric_limits<float>::infinity();
}

bool przeciwnikCtrl::agentMaSciezke() const {
  const NavAgent* a = nma.get();
  return a && a->hasPath();
}

void przeciwnikCtrl::odlegloscZatrzymania(float d) {
  if (NavAgent* a = nma.get()) a->stoppingDistance = d;
}

KOSTKA_REGISTER(przeciwnikCtrl) {
  t.field("kimJestem", &przeciwnikCtrl::kimJestem);
  t.field("mojaBron", &przeciwnikCtrl::mojaBron);
  t.field("mojaBronRzucana", &przeciwnikCtrl::mojaBronRzucana);
  t.field("silaRzucaniaPrzedmiotem", &przeciwnikCtrl::silaRzucaniaPrzedmiotem);
  t.field("mojeZachownie", &przeciwnikCtrl::mojeZachownie);
  t.field("szybkoscObrotu", &przeciwnikCtrl::szybkoscObrotu);
  t.field("mojeZdrowie", &przeciwnikCtrl::mojeZdrowie);
  t.field("mamTarcze", &przeciwnikCtrl::mamTarcze);
  t.field("niszczeKlocki", &przeciwnikCtrl::niszczeKlocki);
  // `obrazeniaOd` finds the damage fields by these strings, so a renamed entry must be changed in
  // the weapon table as well.
  t.field("pistolet", &przeciwnikCtrl::pistolet);
  t.field("shotgun", &przeciwnikCtrl::shotgun);
  t.field("m16", &przeciwnikCtrl::m16);
  t.field("minigun", &przeciwnikCtrl::minigun);
  t.field("tesla", &przeciwnikCtrl::tesla);
  t.field("bazooka", &przeciwnikCtrl::bazooka);
  t.field("c4", &przeciwnikCtrl::c4);
  t.field("granat", &przeciwnikCtrl::granat);
  t.field("katana", &przeciwnikCtrl::katana);
  t.field("koktajl", &przeciwnikCtrl::koktajl);
  t.field("miotaczInt", &przeciwnikCtrl::miotaczInt);
  t.field("pila", &przeciwnikCtrl::pila);
  t.field("topor", &przeciwnikCtrl::topor);
  t.field("trucizna", &przeciwnikCtrl::trucizna);
  t.field("noz", &przeciwnikCtrl::noz);
  t.field("wartoscDoOdjeciaHp", &przeciwnikCtrl::wartoscDoOdjeciaHp);
  t.field("gjwo", &przeciwnikCtrl::gjwo);
  t.field("mojAnimator", &przeciwnikCtrl::mojAnimator);
  t.field("mojeBronie", &przeciwnikCtrl::mojeBronie);
  t.field("mojeRzucaneBronie", &przeciwnikCtrl::mojeRzucaneBronie);
  t.field("mojeAudio", &przeciwnikCtrl::mojeAudio);
  t.field("mojPunktWystrzalu", &przeciwnikCtrl::mojPunktWystrzalu);
  t.field("mojPunktWyrzutu", &przeciwnikCtrl::mojPunktWyrzutu);
  t.field("efektKrwi", &przeciwnikCtrl::efektKrwi);
  t.field("efektPodpalenia", &przeciwnikCtrl::efektPodpalenia);
  t.field("efektTrucizny", &przeciwnikCtrl::efektTrucizny);
  t.field("mr", &przeciwnikCtrl::mr);
  t.field("nma", &przeciwnikCtrl::nma);
  t.field("sphere", &przeciwnikCtrl::sphere);
  t.field("rakieta", &przeciwnikCtrl::rakieta);
  t.field("rb", &przeciwnikCtrl::rb);
  t.field("zloteKlocki", &przeciwnikCtrl::zloteKlocki);
  t.field("tarcza", &przeciwnikCtrl::tarcza);
  t.field("sp", &przeciwnikCtrl::sp);
  t.field("bron", &przeciwnikCtrl::bron);
  t.field("proxyEfekt", &przeciwnikCtrl::proxyEfekt);
  t.field("bronEfekt", &przeciwnikCtrl::bronEfekt);
  t.field("punktTrafienia", &przeciwnikCtrl::punktTrafienia);
  t.field("mojaPierwotnaPozycja", &przeciwnikCtrl::mojaPierwotnaPozycja);
  t.field("stojePrzyGraczu", &przeciwnikCtrl::stojePrzyGraczu);
  t.method("dostalZBroni", &przeciwnikCtrl::dostalZBroni);
  t.method("dostalZBroniRzucanej", &przeciwnikCtrl::dostalZBroniRzucanej);
  // The timers name these methods by string. The names must match those passed to `schedule`,
  // `scheduleRepeating`, `isScheduled` and `cancelScheduled`.
  t.method("strzelajWGracza", &przeciwnikCtrl::strzelajWGracza);
  t.method("rzucWGraczaPrzedmiotem", &przeciwnikCtrl::rzucWGraczaPrzedmiotem);
  t.method("efektKrwiPostaci", &przeciwnikCtrl::efektKrwiPostaci);
  t.method("dezorientuj", &przeciwnikCtrl::dezorientuj);
  t.method("zniszcz", &przeciwnikCtrl::zniszcz);
  t.method("resetujRb", &przeciwnikCtrl::resetujRb);
}

}  // namespace kostka::game
