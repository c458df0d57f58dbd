#pragma once
// A short notice over the game display, such as "WORLD SAVED": the banner shows the text for a
// moment, fades over its last fraction of a second and hides again. A new notice replaces the
// one showing and starts the time again. It counts game time, so it waits while paused.
#include <string>

#include "engine/component.h"
#include "engine/game_object.h"

namespace kostka {
class Label;
}  // namespace kostka

namespace kostka::game {

class komunikat : public Component {
 public:
  Ref<GameObject> napis;  // the banner, hidden while no notice shows
  Ref<Label> tekst;       // the banner's text
  float czasPokazu = 1.5f;
  float czasZanikania = 0.3f;
  float pozostalo = 0;  // seconds the notice still shows

  void pokaz(std::string text);
  // A notice that asks for something shows longer than the usual moment.
  void pokazPrzez(std::string text, float sekundy);

  void started() override;
  void frame(float dt) override;

 private:
  float alfaTekstu_ = 1;
};

}  // namespace kostka::game
