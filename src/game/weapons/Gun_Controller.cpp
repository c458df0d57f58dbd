/*
 * Drives a first-person weapon model through a set of bool flags. Each frame first takes the
 * player's stored ammunition, then turns keys, stick and the shared fire state into flags, and
 * last hands them to zapiszParametry(). The flags persist between frames, so a state holds until
 * some step lowers it. Ammunition flows both ways: zMagazynuGracza() copies the profile into clip
 * and AmmoReserve, doMagazynuGracza() writes them back, and the last seen pair tells the two
 * directions apart.
 */
#include "game/weapons/Gun_Controller.h"

#include <string>

#include "engine/media/animator.h"
#include "engine/profile_store.h"
#include "engine/reflection.h"
#include "engine/ui/input.h"
#include "engine/ui/widgets.h"
#include "engine/world.h"
#include "game/core/bronie.h"
#include "game/core/dane.h"
#include "game/core/profil.h"
#include "game/weapons/Crosshair.h"
#include "game/weapons/zmianaBroni.h"

namespace kostka::game {

using globalData::dane;

namespace {

constexpr int kPrimary = 0, kSecondary = 1;

// The query is passed as a member pointer, so one test serves both held and released keys.
bool ruchKlawiszy(const Input& in, bool (Input::*stan)(std::string_view) const) {
  return (in.*stan)("W") || (in.*stan)("A") || (in.*stan)("D") || (in.*stan)("S");
}

}  // namespace

void Gun_Controller::started() {
  // A half turn about the y axis, added to the rotation the model already has.
  transform().rotate(Vec3{0, -180, 0});
  input(world()).cursorVisible = true;
  pokaz(Collimator, false);
  pokaz(AmmoIcon1, true);
  pokaz(AmmoIcon2, false);
  pokaz(MuzzleFlashLight, false);
  pokaz(ShellEjecting, false);
  mystyle.fontSize = 20;
  mystyle.textColor = Color{1, 1, 1, 1};
  // Starts full; a weapon with a magazine in the table gets the stored count instead once
  // zMagazynuGracza() runs.
  clip = AmmoQuantity;
  widzianyMagazynek_ = widzianaRezerwa_ = -1;  // the first frame out takes the shots' magazine
  // The weapon the player holds at the level's start stays out.
  if (gameObject().name != dane::of(world()).nazwaAktualnejBroni) gameObject().setActive(false);
}

// Profile to model. A weapon that is not in the table, or has no magazine there, keeps its own
// counters. `zawsze` copies even when the stored numbers have not moved.
void Gun_Controller::zMagazynuGracza(bool zawsze) {
  const Bron* b = znajdzBron(gameObject().name);
  if (!b || !b->maMagazynek()) return;
  const ProfileStore& p = world().profile();
  const int m = p.getInt(profil::kluczMagazynka(b->nazwaAmunicji));
  const int k = b->maRezerwe() ? p.getInt(profil::kluczRezerwy(b->nazwaAmunicji)) : 0;
  // Between the shots' changes the model's own counters run as its clips call them.
  if (!zawsze && m == widzianyMagazynek_ && k == widzianaRezerwa_) return;
  // Counts real changes only, not forced copies of the same numbers. Last seen 13 and 48, now
  // stored 12 and 48: the count goes up by one and clip becomes 12.
  if (m != widzianyMagazynek_ || k != widzianaRezerwa_) ++zmianyStrzalow_;
  widzianyMagazynek_ = m;
  widzianaRezerwa_ = k;
  clip = m;
  AmmoReserve = k;
  // The model reloads the magazine the shots reload, not its own.
  AmmoQuantity = b->magazynek;
}

// Model to profile, the reverse of zMagazynuGracza().
void Gun_Controller::doMagazynuGracza() {
  const Bron* b = znajdzBron(gameObject().name);
  if (!b || !b->maMagazynek()) return;
  // Only the weapon in hand may write, so a model on its way out leaves the stored counts alone.
  if (gameObject().name != dane::of(world()).nazwaAktualnejBroni) return;
  ProfileStore& p = world().profile();
  p.setInt(profil::kluczMagazynka(b->nazwaAmunicji), clip);
  if (b->maRezerwe()) p.setInt(profil::kluczRezerwy(b->nazwaAmunicji), AmmoReserve);
  // Remembering what was just written keeps the next frame from taking it for a change made by a
  // shot.
  widzianyMagazynek_ = clip;
  // Zero without a reserve, as in zMagazynuGracza(); any other value would look like a change on
  // the next frame.
  widzianaRezerwa_ = b->maRezerwe() ? AmmoReserve : 0;
  if (Label* l = dane::of(world()).ammoCount.get()) l->text = etykietaAmunicji(*b, p);
}

// A weapon shown again while it was being put away (a weapon button pressed during the
// put-away) would otherwise put itself away at once.
void Gun_Controller::activated() {
  PutAway = false;
  // Forced, because the model's counters may have run on while the stored numbers stayed the same.
  zMagazynuGracza(true);
}

void Gun_Controller::frame(float) {
  // Comes first, since the key states below are chosen by clip and AmmoReserve.
  zMagazynuGracza(false);
  stanyKlawiszy();
  zapiszParametry();
}

// The blocks run in order of rising priority, and a later one overrides the flags of an earlier
// one. Firing with rounds left raises Fire, but if LeftShift and a movement key are held too, the
// running block further down lowers it again and raises FastMove. Moving a block changes which
// state wins.
void Gun_Controller::stanyKlawiszy() {
  dane& d = dane::of(world());
  const Input& in = input(world());
  const float h = in.axis("Horizontal"), v = in.axis("Vertical");
  // Compares the squared length, which gives a dead zone of about 0.032: a push of 0.03 gives
  // 0.0009 and is ignored, 0.04 gives 0.0016 and counts.
  const bool joystick = h * h + v * v > 0.001f;
  const bool ruchTrzymany = ruchKlawiszy(input(world()), &Input::key);
  const bool ruchPuszczony = ruchKlawiszy(input(world()), &Input::keyReleased);
  const bool ogienPuszczony = in.mouseReleased(kPrimary);

  // Fire mode: a selector on rifles, a second barrel on the shotgun.
  if (HasAlternateFireMode == 1 && in.keyPressed("X")) {
    if (IsShotgun == 0) {
      // The routine lowers AltToAndFrom only after its wait, so starting it before the flag is
      // raised loses nothing.
      startRoutine(przelaczTrybOgnia(), "przelaczTrybOgnia");
      AltToAndFrom = true;
      Idle = true;
      Select = false;
      SwitchToAlt1 = !SwitchToAlt1;
      // The icons read SwitchToAlt1 after it has flipped, so they show the new mode.
      pokaz(AmmoIcon1, !SwitchToAlt1);
      pokaz(AmmoIcon2, SwitchToAlt1);
    } else if (!Move && !Fire && !FastMove && !Reload && !EmptyReload) {
      startRoutine(przelaczTrybOgnia(), "przelaczTrybOgnia");
      // SwitchToAlt2 remembers which barrel is chosen; AlternateTo and AlternateFrom give the
      // direction of the switch. The condition above refuses a switch while moving, firing or
      // reloading.
      if (SwitchToAlt2) {
        Select = false;
        Idle = true;
        SwitchToAlt2 = AlternateTo = false;
        AlternateFrom = true;
        pokaz(AmmoIcon1, true);
        pokaz(AmmoIcon2, false);
      } else {
        AlternateTo = true;
        AlternateFrom = false;
        Idle = true;
        Select = false;
        SwitchToAlt2 = true;
        pokaz(AmmoIcon1, false);
        pokaz(AmmoIcon2, true);
      }
    }
  }

  // PutAway stays up until activated() lowers it when the model is shown again.
  if (zmianaBroni(world())) {
    Idle = Select = Fire = AltFire = false;
    PutAway = true;
  }

  if (in.keyPressed("W") || joystick || in.keyPressed("A") || in.keyPressed("D") ||
      in.keyPressed("S")) {
    Fire = AltFire = FastMove = Idle = Select = false;
    Move = true;
  } else if (ruchPuszczony) {
    Fire = AltFire = FastMove = Move = false;
    Idle = true;
  }

  // A reload by key needs room in the magazine, a reserve and at least one round left. With a
  // magazine of 30 and a reserve of 60, R does nothing at 30 and reloads at 12; at 0 the reload
  // comes from the trigger instead, through EmptyReload below. The reserve test applies every
  // frame, not only when R is pressed.
  if (in.keyPressed("R") && clip == AmmoQuantity) {
    Reload = EmptyReload = false;
    Idle = true;
  } else if (AmmoReserve == 0) {
    Reload = EmptyReload = false;
    Idle = true;
  } else if (in.keyPressed("R") && clip > 0) {
    Idle = Fire = AltFire = false;
    Reload = true;
  }

  // d.strzela is the shared fire state, so firing ends here even when no mouse button was
  // released.
  if (ogienPuszczony || !d.strzela) {
    DryFire = Fire = Move = AltFire = false;
    Idle = true;
  }
  // Must follow the block above, which has just lowered Move: letting go of the trigger with W
  // held goes back to walking.
  if (ogienPuszczony && in.key("W")) {
    Fire = AltFire = Idle = false;
    Move = true;
  }

  // Setting off with the trigger held, by W or by the stick, goes to firing and not to walking;
  // SwitchToAlt1 chooses which fire.
  if ((in.mouseHeld(kPrimary) && in.keyPressed("W")) || (joystick && d.strzela)) {
    Idle = Move = false;
    (SwitchToAlt1 ? AltFire : Fire) = true;
    Select = false;
  }

  // Empty with a reserve left: the trigger starts the reload. The fire sound is stopped by the
  // routine, a second later.
  if (d.strzela && clip == 0 && AmmoReserve > 0) {
    startRoutine(zatrzymajDzwiekStrzalu(), "zatrzymajDzwiekStrzalu");
    AltFire = Idle = Move = Fire = Select = false;
    EmptyReload = true;
  } else if (d.strzela && clip > 0) {
    // The normal mode raises Fire on every frame of firing, the alternate one raises AltFire only
    // on the frame the button goes down, so holding it does not raise it again.
    if (!SwitchToAlt1) {
      Fire = true;
      EmptyReload = Select = false;
    } else if (in.mousePressed(kPrimary)) {
      EmptyReload = false;
      AltFire = true;
      Select = false;
    }
  }

  // Nothing left to load, so the trigger only clicks. The other branch ends an empty reload once
  // the firing stops.
  if (d.strzela && clip == 0 && AmmoReserve == 0) {
    startRoutine(zatrzymajDzwiekStrzalu(), "zatrzymajDzwiekStrzalu");
    AltFire = Fire = EmptyReload = Idle = Move = false;
    DryFire = true;
  } else if (ogienPuszczony || !d.strzela) {
    EmptyReload = false;
    Idle = true;
  }
  // Tied to the press, so the click sounds once per pull, and the fire sound is cut at once
  // without the routine's delay.
  if (in.mousePressed(kPrimary) && clip == 0 && AmmoReserve == 0) {
    if (AudioSource* s = FireSound.get()) s->stop();
    if (AudioSource* s = DryFireSound.get()) s->play();
  }

  // Running asks for a movement key; the stick alone does not start it.
  if (in.key("LeftShift") && ruchTrzymany) {
    Idle = Move = Reload = Fire = AltFire = Select = false;
    FastMove = true;
  } else if (in.keyReleased("LeftShift") && ruchTrzymany) {
    Idle = false;
    Move = true;
    FastMove = false;
  }

  // The secondary button also turns the view (the touchpad's mouse look). Only a weapon with
  // a sight of its own raises it then; the others keep the crosshair and their place, since
  // their aiming pose stood the model over the aim point every time the player turned.
  const bool zCelownikiem = Collimator.get() != nullptr;
  // Both stay false for a weapon without a sight, so none of the aiming branches below can run for
  // it.
  const bool celuje = zCelownikiem && in.mouseHeld(kSecondary);
  const bool puszcza = zCelownikiem && in.mouseReleased(kSecondary);
  // Aiming on the move also cancels both reloads, while aiming at a standstill leaves their flags
  // as they are.
  if (celuje && ruchTrzymany) {
    Fire = AltFire = ZoomFire = AltZoomFire = ZoomIdle = Idle = Move = Reload = EmptyReload = false;
    ZoomMove = true;
    pokazCelownik(false);
  } else if (celuje) {
    ZoomMove = ZoomFire = AltZoomFire = Idle = Move = false;
    ZoomIdle = true;
    pokazCelownik(false);
  } else if (puszcza && ruchTrzymany) {
    ZoomMove = ZoomFire = AltZoomFire = ZoomIdle = Idle = false;
    Move = true;
    pokazCelownik(false);
  } else if (puszcza) {
    // Letting go of the aim while standing still lowers the sights too.
    ZoomMove = ZoomFire = AltZoomFire = ZoomIdle = false;
    Idle = true;
    pokazCelownik(true);
  }

  // Must come after the aiming branches, which lower ZoomFire on every frame the aim is held. In
  // the alternate mode both ZoomFire and AltZoomFire are raised.
  if (celuje && in.mouseHeld(kPrimary) && ruchTrzymany) {
    ZoomMove = false;
    if (SwitchToAlt1) AltZoomFire = true;
    ZoomFire = true;
    ZoomIdle = Idle = Move = false;
    pokazCelownik(false);
  }

  // No other step here touches MeleeAttack, so it stays up from the press of LeftAlt to its
  // release.
  if (in.keyPressed("LeftAlt")) {
    Idle = false;
    MeleeAttack = true;
    Select = false;
  } else if (in.keyReleased("LeftAlt")) {
    MeleeAttack = false;
    Idle = true;
  }
}

// An empty reference is skipped, so a weapon may lack icons, a sight or effects.
void Gun_Controller::pokaz(Ref<GameObject>& o, bool widac) {
  if (GameObject* g = o.get()) g->setActive(widac);
}

void Gun_Controller::pokazCelownik(bool widac) {
  pokaz(Crosshair, widac);
}

void Gun_Controller::overlay(Gui& gui) {
  // The count stands over live play only, as the crosshair does (not over a panel or death).
  const GameObject* celownik = Crosshair.get();
  // Written as game::Crosshair because the member of the same name hides the type inside this
  // class. Without a crosshair object or component, the count is drawn regardless.
  if (const auto* c = celownik ? celownik->component<game::Crosshair>() : nullptr;
      c && !c->playVisible())
    return;
  // Reads as magazine/reserve, for example 12/48.
  gui.text({20, gui.height() - 40, 100, 50},
           std::to_string(clip) + "/" + std::to_string(AmmoReserve), mystyle);
}

Routine Gun_Controller::przelaczTrybOgnia() {
  // Keeps the switch flags up for 0.2 s. AlternateFrom is not lowered here.
  co_await seconds(0.2f);
  AltToAndFrom = AlternateTo = false;
}

Routine Gun_Controller::zatrzymajDzwiekStrzalu() {
  co_await seconds(1);
  if (AudioSource* s = FireSound.get()) s->stop();
}

// The last seen magazine and reserve are not registered: started() resets them, and they mean
// nothing outside the ammunition exchange.
KOSTKA_REGISTER(Gun_Controller) {
  using G = Gun_Controller;
  t.field("animator", &G::animator);
  t.field("Idle", &G::Idle);
  t.field("Move", &G::Move);
  t.field("Reload", &G::Reload);
  t.field("Fire", &G::Fire);
  t.field("EmptyReload", &G::EmptyReload);
  t.field("FastMove", &G::FastMove);
  t.field("ZoomIdle", &G::ZoomIdle);
  t.field("ZoomMove", &G::ZoomMove);
  t.field("ZoomFire", &G::ZoomFire);
  t.field("MeleeAttack", &G::MeleeAttack);
  t.field("Select", &G::Select);
  t.field("PutAway", &G::PutAway);
  t.field("DryFire", &G::DryFire);
  t.field("AltToAndFrom", &G::AltToAndFrom);
  t.field("AltFire", &G::AltFire);
  t.field("AltZoomFire", &G::AltZoomFire);
  t.field("ReloadLoop", &G::ReloadLoop);
  t.field("EndReload", &G::EndReload);
  t.field("AlternateTo", &G::AlternateTo);
  t.field("AlternateFrom", &G::AlternateFrom);
  t.field("SwitchToAlt1", &G::SwitchToAlt1);
  t.field("SwitchToAlt2", &G::SwitchToAlt2);
  t.field("clip", &G::clip);
  t.field("CounterSpeed", &G::CounterSpeed);
  t.field("AmmoQuantity", &G::AmmoQuantity);
  t.field("AmmoReserve", &G::AmmoReserve);
  t.field("HasAlternateFireMode", &G::HasAlternateFireMode);
  t.field("IsShotgun", &G::IsShotgun);
  t.field("MuzzleFlash1", &G::MuzzleFlash1);
  t.field("MuzzleFlash2", &G::MuzzleFlash2);
  t.field("MuzzleFlashLight", &G::MuzzleFlashLight);
  t.field("ShellEjecting", &G::ShellEjecting);
  t.field("Crosshair", &G::Crosshair);
  t.field("Collimator", &G::Collimator);
  t.field("AmmoIcon1", &G::AmmoIcon1);
  t.field("AmmoIcon2", &G::AmmoIcon2);
  t.field("FireSound", &G::FireSound);
  t.field("DryFireSound", &G::DryFireSound);
  t.field("ReloadPart1Sound", &G::ReloadPart1Sound);
  t.field("ReloadPart2Sound", &G::ReloadPart2Sound);
  t.field("ReloadPart3Sound", &G::ReloadPart3Sound);
  t.field("ReloadPart4Sound", &G::ReloadPart4Sound);
  t.field("ReloadPart5Sound", &G::ReloadPart5Sound);
  t.field("ReloadPart6Sound", &G::ReloadPart6Sound);
  t.field("ReloadPart7Sound", &G::ReloadPart7Sound);
  t.field("ReloadPart8Sound", &G::ReloadPart8Sound);
  t.field("CockSound", &G::CockSound);
  t.field("RetrieveSound", &G::RetrieveSound);
  t.field("PutawaySound", &G::PutawaySound);
  t.field("ZoomSound", &G::ZoomSound);
  t.field("MeleeSound", &G::MeleeSound);
  t.field("SwitchSound", &G::SwitchSound);
  t.field("BoltPart1Sound", &G::BoltPart1Sound);
  t.field("BoltPart2Sound", &G::BoltPart2Sound);
  t.field("FlapPart1Sound", &G::FlapPart1Sound);
  t.field("FlapPart2Sound", &G::FlapPart2Sound);
  t.field("SlideSound", &G::SlideSound);

  // The ammunition counters among these are called from the model's clips, so a renamed entry has
  // to be renamed there too.
  t.method("PlayFireSound", &G::PlayFireSound);
  t.method("PlayReloadPart1Sound", &G::PlayReloadPart1Sound);
  t.method("PlayReloadPart2Sound", &G::PlayReloadPart2Sound);
  t.method("PlayReloadPart3Sound", &G::PlayReloadPart3Sound);
  t.method("PlayReloadPart4Sound", &G::PlayReloadPart4Sound);
  t.method("PlayReloadPart5Sound", &G::PlayReloadPart5Sound);
  t.method("PlayReloadPart6Sound", &G::PlayReloadPart6Sound);
  t.method("PlayReloadPart7Sound", &G::PlayReloadPart7Sound);
  t.method("PlayReloadPart8Sound", &G::PlayReloadPart8Sound);
  t.method("PlayCockSound", &G::PlayCockSound);
  t.method("PlayMeleeSound", &G::PlayMeleeSound);
  t.method("PlayPutawaySound", &G::PlayPutawaySound);
  t.method("PlayRetrieveSound", &G::PlayRetrieveSound);
  t.method("PlaySwitchSound", &G::PlaySwitchSound);
  t.method("PlayBoltPart1Sound", &G::PlayBoltPart1Sound);
  t.method("PlayBoltPart2Sound", &G::PlayBoltPart2Sound);
  t.method("PlayFlapPart1Sound", &G::PlayFlapPart1Sound);
  t.method("PlayFlapPart2Sound", &G::PlayFlapPart2Sound);
  t.method("PlaySlideSound", &G::PlaySlideSound);
  t.method("DisableSelectAnim", &G::DisableSelectAnim);
  t.method("AltFireToIdle", &G::AltFireToIdle);
  t.method("AltZoomFireToIdle", &G::AltZoomFireToIdle);
  t.method("ReloadToIdle", &G::ReloadToIdle);
  t.method("PlayReloadLoop", &G::PlayReloadLoop);
  t.method("EndReloadToIdle", &G::EndReloadToIdle);
  t.method("AltToChangeLayerWeight", &G::AltToChangeLayerWeight);
  t.method("AltFromChangeLayerWeight", &G::AltFromChangeLayerWeight);
  t.method("ShowCollimator", &G::ShowCollimator);
  t.method("HideCollimator", &G::HideCollimator);
  t.method("AddSingleFireEffects", &G::AddSingleFireEffects);
  t.method("AutoFireAmmoCounter", &G::AutoFireAmmoCounter);
  t.method("SingleFireAmmoCounter", &G::SingleFireAmmoCounter);
  t.method("AddAmmo", &G::AddAmmo);
  t.method("AddShotgunAmmo", &G::AddShotgunAmmo);
  t.method("Deactivation", &G::Deactivation);
}

}  // namespace kostka::game
