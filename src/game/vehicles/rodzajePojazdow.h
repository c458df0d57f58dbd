#pragma once
// The kinds of vehicle of a match, one row each. A vehicle is known by its root's tag ("car",
// "tank", "robot", "airplane"); its hit colliders carry the kind's collider tag ("car_Col",
// "tank_Col", "maszyna"; the airplane's collider is the root itself), and the hit path (`traf`)
// leads from them to the root's `carTrigger`. Boarding and leaving switch the character's
// display through the row's two `carSetup` steps. A new kind is a row here, its two steps and
// its template in tools/make_vehicles.py.
#include <span>
#include <string_view>

namespace kostka {
class GameObject;
}

namespace kostka::game {

class carSetup;
class carTrigger;

struct RodzajPojazdu {
  std::string_view tag;         // the vehicle root's tag
  std::string_view tagKolizji;  // the tag of its hit colliders
  bool wrakBezSiatki;           // the wreck has no mesh collider to drop (the robot walks)
  float czasWraku;              // seconds the wreck stays before it is removed
  void (carSetup::*wsiadanie)(carTrigger& pojazd);   // the character boards
  void (carSetup::*wysiadanie)(carTrigger& pojazd);  // the character leaves
};

std::span<const RodzajPojazdu> rodzajePojazdow();

// The kind of the vehicle whose root is `korzen`, or nullptr (no kind: only the common part of
// boarding happens).
const RodzajPojazdu* rodzajPojazdu(const GameObject& korzen);

// Whether `o` is one of a vehicle's hit colliders (what the vehicles' guns aim at and what a
// weapon's hit reaches the vehicle through).
bool kolizjaPojazdu(const GameObject& o);

}  // namespace kostka::game
