#pragma once
// The rules the single-player builder and its multiplayer twin share: where a tapped piece goes,
// what a removal takes away, which inventory icon is chosen, and the pick-up's "add one piece".
// The twins call these and differ only in how they create and destroy objects.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"
#include "engine/object_ref.h"

namespace kostka {
class World;
class GameObject;
class Toggle;
struct PointerEvent;
struct RayHit;
}  // namespace kostka

namespace kostka::game::budowanie {

// The building cell: a piece placed on a face sits one cell from the other's centre.
constexpr float kKomorka = 2.5f;
// A piece placed on anything else has its centre half a cell above the point hit.
constexpr float kPolKomorki = 1.25f;
// Seconds a press is held before it removes instead of placing.
constexpr float kCzasUsuwania = 0.5f;
// How long the removal flag blocks placing after a removal attempt.
constexpr float kPrzerwaPoUsunieciu = 0.5f;

// Placed objects: "c_" in the object name (removal) or the tag (enemy shots).
bool czyPostawiony(std::string_view nazwaLubTag);
// Pieces that open the rotation panel instead of being charged at once.
bool czyObrotowy(std::string_view tag);
// Pieces whose colliders sit on children: a hit takes the parent of the hit collider.
bool czyKompozyt(std::string_view tag);

// The main camera's ray through a screen point, into the world; triggers (pick-ups) are passed
// through. Nothing when there is no camera or nothing is hit.
std::optional<RayHit> promienZEkranu(World& swiat, Vec3 punktEkranu);

// Where a new piece goes for a tap that hit `hit`: on a placed piece, one cell along the face's
// normal from its centre; on anything else, half a cell above the point.
Vec3 miejsceNowego(const RayHit& hit);
// What a removal takes away: a composite piece's root, else the hit object.
GameObject& doUsuniecia(const RayHit& hit);

// The inventory icon a bottom-bar toggle offers: the toggle is on and its slot holds an icon
// after its check mark. nullptr otherwise.
GameObject* ikonaZToggla(const Toggle& toggle);

// A charged icon's count has reached 0: the count key goes and the icon with it.
void usunPustaIkone(GameObject& ikona);

// Whether a piece centred at `srodek` would stand in a player's way (its cell overlaps a
// collider tagged "Player"). Such a piece is not placed: a new piece never shoves a player.
bool miejsceZajetePrzezGracza(World& swiat, Vec3 srodek);

// A tap's placement from the bottom bar. For each chosen slot whose piece the player still has,
// while the rotation panel is closed: `nazwa` becomes the piece's name and `stworz` makes it
// (where the twins differ). A rotatable piece then opens the panel for its icon; any other has
// its icon's count brought up to date. A slot whose count has reached 0 loses its icon and ends
// the walk. True when a piece was made.
bool postawZPaska(World& swiat, const std::vector<Ref<Toggle>>& toggles,
                  const Ref<GameObject>& panel, std::string& nazwa,
                  const std::function<GameObject*()>& stworz);

// The pick-up's "add one piece" of item `tag` with the given slot tables. False when the item
// is held nowhere and its page has no free slot (the count is stored, no icon is shown and the
// pick-up stays).
bool dodajJedenKawalek(World& swiat, const std::string& tag, GameObject* strona1,
                       GameObject* strona2, GameObject* dolna);

// The press of a building surface, the same for the campaign's builder and its match twin
// (each keeps the fields `czas`, `odliczajCzas`, `zniszczKlocek` and removes in
// `zniszczDanyKlocek`): a hold of kCzasUsuwania removes the piece pressed.
template <class Budowniczy>
void odliczajUsuwanie(Budowniczy& b, float dt) {
  if (!b.odliczajCzas) return;
  b.czas += dt;
  if (b.czas >= kCzasUsuwania) {
    b.zniszczKlocek = true;
    b.zniszczDanyKlocek();
    b.odliczajCzas = false;
    b.czas = 0;
  }
}

// Presses that build: touches and the primary mouse button. The other mouse buttons look and
// aim and never place or remove.
bool budujacyNacisk(const PointerEvent& e);

// A press let go: true for a tap that places; false when the press became a drag of the
// look-around area (a look, not a tap), which also ends the hold.
template <class Budowniczy>
bool puszczonoStukniecie(Budowniczy& b, bool przeciagniety) {
  if (!przeciagniety) return true;
  b.odliczajCzas = false;
  b.czas = 0;
  return false;
}

}  // namespace kostka::game::budowanie
