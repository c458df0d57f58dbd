#pragma once
// One hit path. Every ray, blow and blast of the player's weapons reaches its target through
// one record and one interface, so a weapon knows no kind of target and every kind of target
// (armed enemies, sharks, and later networked characters, vehicles, creatures and blocks) takes
// hits in one place: its own `trafiony`.
//
//   Trafienie t;
//   t.bron = dane::of(world()).nazwaAktualnejBroni;  // the attacker's weapon, read at the attacker
//   t.punkt = hit->point;
//   if (traf(*hit->object, t) == SkutekTrafienia::Zabity) ...;
//
// The target chooses its damage from the weapon name in the record, never from the state of
// whoever happens to run the target's code (in a match that is another player's weapon).
#include <string>

#include "engine/math.h"

namespace kostka {
class GameObject;
}

namespace kostka::game {

// How the hit was delivered; targets react to each differently.
enum class RodzajTrafienia {
  Strzal,   // a firearm's ray: blood at once
  Cios,     // a melee weapon's short ray: the blow lands a moment later
  Plomien,  // the flamethrower's ray: burning instead of blood
  Wybuch,   // a thrown weapon or its blast volume
};

struct Trafienie {
  GameObject* atakujacy = nullptr;  // who fired or threw; may be absent
  std::string bron;                 // the attacker's weapon name ("pistolet", "granat", ...)
  Vec3 punkt;                       // where it struck
  Vec3 normalna;                    // surface normal there; zero when unknown (a blast)
  RodzajTrafienia rodzaj = RodzajTrafienia::Strzal;
  GameObject* obiekt = nullptr;  // the struck collider's object: effects hang from it
};

enum class SkutekTrafienia {
  Brak,      // nothing there takes hits
  Trafiony,  // taken (it may have been dead already)
  Zabity,    // this very hit killed it
};

// Implemented beside Component by every component that can be hit. The record lives only for
// the call: a target that acts later keeps copies of what it needs.
class Trafialny {
 public:
  virtual SkutekTrafienia trafiony(const Trafienie& t) = 0;

 protected:
  ~Trafialny() = default;
};

// Delivers the hit to the first hittable component on `cel` or, failing that, on the nearest
// ancestor that has one (a body whose hit colliders are its children).
SkutekTrafienia traf(GameObject& cel, const Trafienie& t);

// A placed block struck by something that breaks blocks (an enemy's rocket or shot): drops its
// collectible cube ("szescianyDoZebrania/" + tag) where it stood and disappears, with its parent
// for pieces that span several cells or turn. A block with no collectible cube stays.
void rozbijKlocek(GameObject& klocek);

}  // namespace kostka::game
