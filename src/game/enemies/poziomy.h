#pragma once
// The level goal counter: counts the kills of the level against its goal, shows the points
// line, and when the goal is reached ends the level, unlocks the next one and returns to the
// first scene.
#include <string>

#include "engine/component.h"
#include "engine/game_object.h"

namespace kostka {
class Label;
class AnimationController;
}  // namespace kostka

namespace kostka::game {

class instalujDane;
class instalujDaneMulti;

class poziomy : public Component {
 public:
  Ref<Label> txt;  // the points line
  Ref<Label> lvl;  // the level title
  Ref<instalujDaneMulti> gameCtrl;
  Ref<instalujDane> gameCtrlSingle;
  Ref<AnimationController> efektKoniecGry;  // screen fade
  Ref<AnimationController> lvlCompleted;    // level-completed banner
  Ref<GameObject> uiGry;                    // the in-game user interface
  bool multi = false;
  int aktualnaScena = 0;

  void started() override;

  // One kill.
  void dodajPunkt();
  void loadScene();
  void restart();

  // "- POINTS: 3/12 -"
  static std::string liniaPunktow(int punkty, int cel);

 private:
  int cel() const;
  void pokazPunkty();
};

}  // namespace kostka::game
