#pragma once
// A camera that circles a target under the mouse (to look a weapon model over): the mouse turns
// it, the wheel brings it nearer or farther, and anything between it and the target pulls it in.
#include "engine/component.h"
#include "engine/game_object.h"

namespace kostka::game {

enum class TrybKursora { None, Locked, Confined };

class CameraOrbit : public Component {
 public:
  Ref<GameObject> target;
  float distance = 5;
  float xSpeed = 120;
  float ySpeed = 120;
  float yMinLimit = -20;
  float yMaxLimit = 80;
  float distanceMin = 0.5f;
  float distanceMax = 15;
  TrybKursora CursorMode = TrybKursora::None;

  void started() override;
  void afterFrame() override;

 private:
  float x = 0, y = 0;  // yaw and pitch, degrees
};

}  // namespace kostka::game

namespace kostka {
template <>
struct EnumNames<game::TrybKursora> {
  static std::vector<std::string> names() { return {"None", "Locked", "Confined"}; }
};
}  // namespace kostka
