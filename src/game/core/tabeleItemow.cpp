/*
 * Turns the item templates into icons in the inventory pages. przygotujInwentarz runs the whole
 * path: load the templates, append them to the item list, create the first-run counts, then place
 * an icon for each counted item. Names and tags are read from the template's JSON without making
 * the object, and the tag picks the page. Objects already marked destroyed are treated as gone
 * throughout the slot searches.
 */
#include "game/core/tabeleItemow.h"

#include "engine/profile_store.h"
#include "engine/world.h"
#include "game/core/profil.h"

namespace kostka::game {

OpisItemu opisItemu(World& swiat, const TemplateRef& szablon) {
  OpisItemu opis;
  // The file's stem stands in when the template names nothing itself.
  auto slash = szablon.path.rfind('/');
  // "szescianyDoTabeli/klocek" gives "klocek", and a path without a slash is taken whole. A "name"
  // string in the template's JSON then replaces it.
  opis.nazwa = slash == std::string::npos ? szablon.path : szablon.path.substr(slash + 1);
  if (auto j = swiat.resources().templateJson(szablon.path); j && j->is_object()) {
    if (auto n = j->find("name"); n != j->end() && n->is_string()) opis.nazwa = *n;
    if (auto t = j->find("tag"); t != j->end() && t->is_string()) opis.tag = *t;
  }
  if (opis.tag.empty()) opis.tag = "Untagged";
  return opis;
}

bool czyKlocek(std::string_view nazwaLubTag) {
  return nazwaLubTag.find("klocek") != std::string_view::npos;
}

std::vector<TemplateRef> wczytajSzablonyItemow(World& swiat) {
  std::vector<TemplateRef> out;
  for (std::string& path : swiat.resources().listFolder("szescianyDoTabeli"))
    out.push_back(TemplateRef{std::move(path)});
  return out;
}

std::vector<std::string> nazwyItemow(World& swiat, const std::vector<TemplateRef>& szablony) {
  std::vector<std::string> out;
  out.reserve(szablony.size());
  for (const TemplateRef& s : szablony) out.push_back(opisItemu(swiat, s).nazwa);
  return out;
}

static Transform* slotUchwytu(Transform& uchwyt) {
  return uchwyt.childCount() > 0 ? uchwyt.child(0) : nullptr;
}

Transform* pierwszyWolnySlot(GameObject* strona) {
  if (!strona) return nullptr;
  for (Transform* uchwyt : strona->transform().children()) {
    if (uchwyt->gameObject().destroyed()) continue;
    Transform* slot = slotUchwytu(*uchwyt);
    // Because ikonaWSlocie ignores destroyed children, a slot is free again as soon as its icon is
    // marked destroyed, even while that child is still listed.
    if (slot && !slot->gameObject().destroyed() && !ikonaWSlocie(*slot)) return slot;
  }
  return nullptr;
}

GameObject* ikonaWSlocie(Transform& slot) {
  for (Transform* c : slot.children())
    if (!c->gameObject().destroyed()) return &c->gameObject();
  return nullptr;
}

GameObject* ikonaWSlocieDolnym(Transform& slot) {
  int seen = 0;
  for (Transform* c : slot.children()) {
    if (c->gameObject().destroyed()) continue;
    // Counts live children only: the first is met with seen at 0 and skipped, the second with seen
    // at 1 and returned. A slot holding just its "Checkmark" gives nullptr.
    if (seen++ == 1) return &c->gameObject();
  }
  return nullptr;
}

GameObject* utworzIkone(const TemplateRef& szablon, Transform& slot) {
  GameObject* ikona =
      slot.gameObject().world().instantiate(szablon, slot.position(), slot.rotation(), &slot);
  if (!ikona) return nullptr;
  // Set after the icon is parented, so it sits on the slot's origin whatever offset the template
  // carries.
  ikona->transform().setLocalPosition(Vec3::zero());
  ikona->transform().setLocalScale({2, 2, 0});
  return ikona;
}

void wypelnijInwentarz(World& swiat, const std::vector<TemplateRef>& itemy, GameObject* strona1,
                       GameObject* strona2) {
  ProfileStore& p = swiat.profile();
  for (const TemplateRef& szablon : itemy) {
    OpisItemu opis = opisItemu(swiat, szablon);
    // Presence of the key decides, so an item whose count has fallen to 0 still gets its icon.
    if (!p.has(profil::kluczLiczby(opis.nazwa))) continue;
    // The page follows the icon's tag; a full page simply leaves the item out.
    Transform* slot = pierwszyWolnySlot(czyKlocek(opis.tag) ? strona2 : strona1);
    // Goes on to the next item instead of stopping, since the other page may still have room.
    if (!slot) continue;
    utworzIkone(szablon, *slot);
  }
}

void przygotujInwentarz(World& swiat, std::vector<TemplateRef>& itemy,
                        std::vector<TemplateRef>& zaladowane, GameObject* strona1,
                        GameObject* strona2) {
  zaladowane = wczytajSzablonyItemow(swiat);
  // itemy grows while zaladowane is replaced, so a second call on the same list would append the
  // templates again and give them further icons.
  itemy.insert(itemy.end(), zaladowane.begin(), zaladowane.end());
  // Must come before the pages are filled: on a new profile the count keys do not exist until this
  // call, and items without one are skipped.
  profil::inicjalizujItemy(swiat.profile(), nazwyItemow(swiat, itemy));
  wypelnijInwentarz(swiat, itemy, strona1, strona2);
}

}  // namespace kostka::game
