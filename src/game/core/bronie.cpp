/*
 * Switches which weapon object of a character is visible and brings the ammunition display and the
 * current firing effect into line with it. The ammunition numbers are read from the profile at the
 * moment of the call, so the label is a snapshot that does not follow later changes by itself.
 * Sounds are played by table number through one bounds-checked function.
 */
#include "game/core/bronie.h"

#include "engine/globals.h"
#include "engine/media/audio.h"
#include "engine/media/particles.h"
#include "engine/profile_store.h"
#include "engine/ui/widgets.h"
#include "engine/world.h"
#include "game/core/dane.h"
#include "game/core/profil.h"

namespace kostka::game {

std::string etykietaAmunicji(const Bron& bron, const ProfileStore& p) {
  // The hand and melee weapons are settled first, so no ammunition keys are looked up for them.
  if (bron.rodzaj == RodzajBroni::Dlon) return {};
  if (bron.rodzaj == RodzajBroni::Biala) return "∞";
  std::string m = std::to_string(p.getInt(profil::kluczMagazynka(bron.nazwaAmunicji)));
  if (!bron.maRezerwe()) return m;
  return m + "/" + std::to_string(p.getInt(profil::kluczRezerwy(bron.nazwaAmunicji)));
}

static void schowajWszystkie(GameObject& bronie) {
  for (Transform* t : bronie.transform().children()) t->gameObject().setActive(false);
}

// Gives the first living child with that name, or null.
static GameObject* obiektBroni(GameObject& bronie, std::string_view bron) {
  for (Transform* t : bronie.transform().children())
    if (!t->gameObject().destroyed() && t->gameObject().name == bron) return &t->gameObject();
  return nullptr;
}

void pokazBron(World& swiat, GameObject* wszystkieBronie, std::string_view bron, Image* ammoImg,
               std::span<const std::string> ammoSprite, Label* ammoCount, bool schowajInne) {
  // Hiding comes before the test for the hand, so equipping the hand ends with no weapon object
  // shown.
  if (wszystkieBronie && schowajInne) schowajWszystkie(*wszystkieBronie);
  if (bron == "dlon") return;
  if (const Bron* b = znajdzBron(bron)) {
    // An icon number outside the given pictures leaves the previous picture in place.
    if (ammoImg && b->ikona >= 0 && b->ikona < int(ammoSprite.size()))
      ammoImg->picture = ammoSprite[size_t(b->ikona)];
    if (ammoCount) ammoCount->text = etykietaAmunicji(*b, swiat.profile());
  }
  GameObject* obiekt = wszystkieBronie ? obiektBroni(*wszystkieBronie, bron) : nullptr;
  if (!obiekt) return;
  obiekt->setActive(true);
  // A weapon without a child, or whose first child has no particle effect, stores null, so the
  // previous weapon's effect is not kept.
  Transform* efekt = obiekt->transform().childCount() > 0 ? obiekt->transform().child(0) : nullptr;
  globalData::dane::of(swiat).efektBroni =
      efekt ? efekt->gameObject().component<ParticleEffect>() : nullptr;
}

void pokazTylkoObiektBroni(GameObject* wszystkieBronie, std::string_view bron) {
  if (!wszystkieBronie) return;
  schowajWszystkie(*wszystkieBronie);
  if (GameObject* obiekt = obiektBroni(*wszystkieBronie, bron)) obiekt->setActive(true);
}

void dzwiek::zagraj(AudioSource* zrodlo, std::span<const AudioClip> tabela, int numer) {
  // The negative test must come before the conversion to size_t, which would turn -1 into a huge
  // index.
  if (!zrodlo || numer < 0 || numer >= int(tabela.size())) return;
  zrodlo->playOnce(tabela[size_t(numer)], 1);
  noteGameSound(zrodlo->world(), numer);
}

}  // namespace kostka::game
