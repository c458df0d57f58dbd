/*
 * Decides where a built piece goes, what a removal takes away and how the player's stock of pieces
 * changes. Names and tags tell what kind of piece an object is, and an icon's tag is also the key
 * to its count. The counts live in the profile store, while an icon's label only shows them. Icons
 * are found by their position among live children, so the order of children in the panels matters
 * to nearly every lookup here.
 */
#include "game/building/budowanie.h"

#include "engine/game_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/profile_store.h"
#include "engine/render/camera.h"
#include "engine/ui/input.h"
#include "engine/ui/ui_types.h"
#include "engine/ui/widgets.h"
#include "engine/world.h"
#include "game/building/loadDataItemu.h"
#include "game/core/dane.h"
#include "game/core/profil.h"
#include "game/core/tabeleItemow.h"

namespace kostka::game::budowanie {

namespace {
bool zawiera(std::string_view tekst, std::string_view co) {
  return tekst.find(co) != std::string_view::npos;
}

// A destroyed object remains a child until the end of the frame. Leaving it out keeps positions
// such as "second child" right just after an icon is removed.
Transform* zywy(Transform* t) {
  return t && !t->gameObject().destroyed() ? t : nullptr;
}

// The live children of a transform, in order.
std::vector<Transform*> dzieci(const Transform& t) {
  std::vector<Transform*> out;
  for (Transform* c : t.children())
    if (zywy(c)) out.push_back(c);
  return out;
}

Label* etykietaIkony(GameObject& ikona) {
  auto d = dzieci(ikona.transform());
  return d.size() > 1 ? d[1]->gameObject().component<Label>() : nullptr;
}
}  // namespace

bool czyPostawiony(std::string_view nazwaLubTag) {
  return zawiera(nazwaLubTag, "c_");
}

bool czyObrotowy(std::string_view tag) {
  return zawiera(tag, "obrot");
}

// These pieces are removed through their parent, see doUsuniecia().
bool czyKompozyt(std::string_view tag) {
  return zawiera(tag, "x2") || zawiera(tag, "x3") || zawiera(tag, "x4") ||
         tag == "c_drzwi1_obrot" || tag == "c_lodowka_obrot" || tag == "c_okno_wysokie_obrot";
}

std::optional<RayHit> promienZEkranu(World& swiat, Vec3 punktEkranu) {
  Camera* cam = Camera::main(swiat);
  if (!cam) return std::nullopt;
  ScreenRay ray = cam->screenPointToRay(punktEkranu);
  return physics(swiat).rayCast(ray.origin, ray.direction, kUnlimited, LayerMask::defaults(),
                                Triggers::Ignore);
}

Vec3 miejsceNowego(const RayHit& hit) {
  // Against a placed piece the new one goes a full cell along the normal: centre (0, 0, 0) and
  // normal (0, 1, 0) give (0, kKomorka, 0). On other surfaces the centre is raised half a cell
  // from the hit point, so a cell stands on level ground instead of sinking in.
  if (czyPostawiony(hit.object->name)) return hit.transform().position() + hit.normal * kKomorka;
  return hit.point + Vec3{0, kPolKomorki, 0};
}

GameObject& doUsuniecia(const RayHit& hit) {
  Transform* rodzic = hit.transform().parent();
  // The ray hits one part of a composite, so its parent goes as a whole; without a parent the hit
  // object itself goes.
  if (czyKompozyt(hit.object->tag) && rodzic) return rodzic->gameObject();
  return *hit.object;
}

GameObject* ikonaZToggla(const Toggle& toggle) {
  if (!toggle.isOn()) return nullptr;
  auto uchwyt = dzieci(toggle.transform());
  if (uchwyt.empty()) return nullptr;
  auto wSlocie = dzieci(*uchwyt[0]);
  // In the bar the icon is the second live child of the handle, so a slot with fewer children
  // counts as empty.
  return wSlocie.size() > 1 ? &wSlocie[1]->gameObject() : nullptr;
}

void usunPustaIkone(GameObject& ikona) {
  ikona.world().profile().remove(profil::kluczLiczby(ikona.tag));
  ikona.world().destroy(ikona);
}

bool miejsceZajetePrzezGracza(World& swiat, Vec3 srodek) {
  // A hair inside the cell, so that a player standing flush against it is not in the way.
  constexpr float kPolowa = kPolKomorki - 0.05f;
  for (Collider* c : physics(swiat).overlapBox(srodek, {kPolowa, kPolowa, kPolowa}, Quat{},
                                               LayerMask::defaults(), Triggers::Ignore))
    if (c->gameObject().tag == "Player") return true;
  return false;
}

bool postawZPaska(World& swiat, const std::vector<Ref<Toggle>>& toggles,
                  const Ref<GameObject>& panel, std::string& nazwa,
                  const std::function<GameObject*()>& stworz) {
  ProfileStore& p = swiat.profile();
  bool postawiono = false;
  for (const Ref<Toggle>& ref : toggles) {
    Toggle* t = ref.get();
    GameObject* ikona = t ? ikonaZToggla(*t) : nullptr;
    if (!ikona) continue;
    // Set before the checks and before stworz(), so it holds the tag of the last selected icon
    // even when nothing is placed.
    nazwa = ikona->tag;
    const std::string klucz = profil::kluczLiczby(nazwa);
    GameObject* otwarty = panel.get();
    if (p.getInt(klucz) <= 0 || (otwarty && otwarty->activeInHierarchy())) continue;
    GameObject* nowy = stworz();
    postawiono = postawiono || nowy;
    loadDataItemu* ldi = ikona->component<loadDataItemu>();
    // A piece that can be turned opens the panel and leaves its icon's loadDataItemu in dane;
    // aktualnij() is not called for it here. The open panel then blocks the remaining toggles.
    if (nowy && czyObrotowy(nowy->tag)) {
      if (otwarty) otwarty->setActive(true);
      globalData::dane::of(swiat).ldi = ldi;
    } else if (nowy && ldi) {
      ldi->aktualnij();
    }
    // Read again, as the calls above may have changed the count. An icon at 0 is removed and the
    // loop ends.
    if (p.getInt(klucz) == 0) {
      usunPustaIkone(*ikona);
      break;
    }
  }
  return postawiono;
}

bool budujacyNacisk(const PointerEvent& e) {
  // A touch always builds, a mouse only with its primary button.
  return e.pointerId != kMousePointer || e.button == int(MouseButton::Primary);
}

bool dodajJedenKawalek(World& swiat, const std::string& tag, GameObject* strona1,
                       GameObject* strona2, GameObject* dolna) {
  ProfileStore& p = swiat.profile();
  const std::string klucz = profil::kluczLiczby(tag);
  GameObject* ikona = nullptr;
  // czyKlocek() picks the side panel, and a null panel is simply not searched. The icon is the
  // first live child of a slot here but the second in the bottom bar, hence the different indexes
  // below.
  if (GameObject* strona = czyKlocek(tag) ? strona2 : strona1)
    for (Transform* uchwyt : dzieci(strona->transform())) {
      auto slot = dzieci(*uchwyt);
      if (slot.empty()) continue;
      auto wSlocie = dzieci(*slot[0]);
      if (!wSlocie.empty() && wSlocie[0]->gameObject().tag == tag) {
        ikona = &wSlocie[0]->gameObject();
        break;
      }
    }
  if (!ikona && dolna)
    for (Transform* uchwyt : dzieci(dolna->transform())) {
      auto slot = dzieci(*uchwyt);
      if (slot.empty()) continue;
      auto wSlocie = dzieci(*slot[0]);
      if (wSlocie.size() > 1 && wSlocie[1]->gameObject().tag == tag) {
        ikona = &wSlocie[1]->gameObject();
        break;
      }
    }
  if (ikona) {
    int liczba = profil::suma(p.getInt(klucz), 1);
    if (Label* l = etykietaIkony(*ikona)) l->text = std::to_string(liczba);
    p.setInt(klucz, liczba);
    return true;
  }
  // With no icon found, the count starts at 1 whatever the store held. It is written before a slot
  // is sought, so false means that no icon was made, not that the count is unchanged.
  p.setInt(klucz, 1);
  Transform* slot = pierwszyWolnySlot(czyKlocek(tag) ? strona2 : strona1);
  if (!slot) return false;
  return utworzIkone(TemplateRef{"szescianyDoTabeli/" + tag}, *slot) != nullptr;
}

}  // namespace kostka::game::budowanie
