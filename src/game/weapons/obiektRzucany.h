#pragma once
// Anything thrown or launched that then explodes: the player's knife, grenade, bottle, poison,
// C4 and bazooka rocket, and what armed enemies throw or fire at the player. It flies as a
// physics body, explodes on contact or when its fuse runs out, and its blast volume then hurts
// whatever enters it: enemies for the player's objects, the player (and, for rockets, blocks)
// for the enemies' objects.
#include <vector>

#include "engine/component.h"
#include "engine/game_object.h"

namespace kostka {
class AudioSource;
class Body;
class Collider;
class Renderer;
class SphereCollider;
}  // namespace kostka

namespace kostka::game {

class obiektRzucany : public Component {
 public:
  float czasDoZniszczenia = 3;  // creation to explosion, and again explosion to removal
  Ref<GameObject> efekt;        // switched on at the explosion; may be absent
  Ref<Renderer> mr;             // hidden at the explosion
  Ref<SphereCollider> sc;       // the blast volume, a trigger switched on at the explosion
  Ref<AudioSource> aSource;
  Ref<Body> rb;
  bool wybuch = false;
  bool rzucanyPrzezWroga = false;
  Ref<Collider> collPrzeciwnika;                          // the throwing enemy's collider
  std::vector<Ref<GameObject>> przeciwnicyKtorzyDostali;  // each enemy is hit once
  bool przezMaszyne = false;  // an enemy rocket: its blast breaks blocks
  bool multi = false;         // thrown by the local player in a match

  void created() override;
  void contactBegan(const Contact& c) override;
  void triggerEntered(Collider& other) override;

  // Sets up what an enemy has just thrown or fired (`pocisk`, when it is a thrown weapon): it
  // spares its thrower's collider and, fired by a machine, breaks blocks.
  static void rzuconyPrzezWroga(GameObject& pocisk, Collider* rzucajacy, bool przezMaszyne);

  // Scheduled by name.
  void wybuchnij();
  void zniszcz();

 private:
  bool dostal(const GameObject& o) const;
  void wrogiTrafia(Collider& other);
  void graczTrafia(Collider& other);
  void trafionyGracz(GameObject& trafiony);
};

}  // namespace kostka::game
