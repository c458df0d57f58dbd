#pragma once
// The inventory's slot tables and the item icons in them. Each table has one child per slot
// holder; the slot is the holder's first child and an icon shown in a slot is the slot's
// child. In the pages ("strona_1" non-blocks, "strona_2" blocks) a slot is free when it has
// no child and its icon is child 0. In the bottom bar ("wszystkieItemy") every slot holds a
// "Checkmark" at index 0 and its icon at index 1. An icon's child 1 holds its count label.
#include <string>
#include <string_view>
#include <vector>

#include "engine/value.h"

namespace kostka {
class GameObject;
class Transform;
class World;
}  // namespace kostka

namespace kostka::game {

// The object name and tag an icon template of `swiat` gives its root: the item name.
struct OpisItemu {
  std::string nazwa;
  std::string tag;
};
OpisItemu opisItemu(World& swiat, const TemplateRef& szablon);

// An item is a block when its name (or tag) says so.
bool czyKlocek(std::string_view nazwaLubTag);

// The icon templates under "szescianyDoTabeli" of `swiat`, in name order.
std::vector<TemplateRef> wczytajSzablonyItemow(World& swiat);
// Their item names, for the item counts of the profile initialisation.
std::vector<std::string> nazwyItemow(World& swiat, const std::vector<TemplateRef>& szablony);

// The first free slot of a page in child order, or nullptr when the page is full.
Transform* pierwszyWolnySlot(GameObject* strona);
// The icon a page slot holds, or nullptr.
GameObject* ikonaWSlocie(Transform& slot);
// The icon a bottom-bar slot holds (child 1, after "Checkmark"), or nullptr.
GameObject* ikonaWSlocieDolnym(Transform& slot);

// Makes an icon from its template in a slot, at local position zero and local scale 2 in both
// screen axes, in the slot's world. nullptr when the template cannot be made.
GameObject* utworzIkone(const TemplateRef& szablon, Transform& slot);

// Fills the two pages: every item of the list whose count key is present gets an icon in the
// first free slot of its page, in list order; an item that finds no free slot is not shown.
void wypelnijInwentarz(World& swiat, const std::vector<TemplateRef>& itemy, GameObject* strona1,
                       GameObject* strona2);

// The start-up tail both game controllers share: the icon templates are loaded and appended
// to the configured item list, the item counts are created on a first run, and the pages are
// filled.
void przygotujInwentarz(World& swiat, std::vector<TemplateRef>& itemy,
                        std::vector<TemplateRef>& zaladowane, GameObject* strona1,
                        GameObject* strona2);

}  // namespace kostka::game
