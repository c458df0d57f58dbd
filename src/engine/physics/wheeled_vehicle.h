#pragma once
// A wheeled vehicle on Bullet's raycast vehicle: the Body on the same object is the chassis;
// each wheel is a ray with a spring. Inputs go from 0 to 1 (steer from -1, left, to 1, right).
// Scene fields: "wheelPositions" (wheel centres at rest in the chassis's own space, metres),
// "wheelRadius" (0.4), "suspensionRestLength" (0.3), "suspensionStiffness" (20),
// "suspensionDamping" (2.3), "suspensionCompression" (4.4), "frictionSlip" (2),
// "rollInfluence" (0.1), "maxMotorTorque" (600), "maxSteerAngle" (30 degrees),
// "brakeTorque" (300), "steeredWheels" (indices; default: the wheels ahead of the centre),
// "drivenWheels" (indices; default: all), "wheelModels" (objects turned and moved with the
// wheels, in wheel order), "forwardInput", "backwardInput", "steerInput".
#include <memory>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/object_ref.h"

class btRaycastVehicle;

namespace kostka {

class Body;
class PhysicsWorld;
class GameObject;
struct VehicleParts;

class WheeledVehicle : public Component {
 public:
  WheeledVehicle();
  ~WheeledVehicle() override;

  std::vector<Vec3> wheelPositions{
      {-0.8f, 0, 1.3f}, {0.8f, 0, 1.3f}, {-0.8f, 0, -1.3f}, {0.8f, 0, -1.3f}};
  float wheelRadius = 0.4f;
  float suspensionRestLength = 0.3f;
  float suspensionStiffness = 20;
  float suspensionDamping = 2.3f;
  float suspensionCompression = 4.4f;
  float frictionSlip = 2;
  float rollInfluence = 0.1f;
  float maxMotorTorque = 600;
  float maxSteerAngle = 30;
  float brakeTorque = 300;
  std::vector<int> steeredWheels;
  std::vector<int> drivenWheels;
  std::vector<Ref<GameObject>> wheelModels;

  float forwardInput = 0, backwardInput = 0, steerInput = 0;
  void setInputs(float forward, float backward, float steer);
  void setForwardInput(float v) { forwardInput = v; }
  void setBackwardInput(float v) { backwardInput = v; }
  void setSteerInput(float v) { steerInput = v; }

  // Speed along the chassis's forward axis, units per second (negative when reversing).
  float speed() const;
  bool wheelTouchesGround(int wheel) const;
  int wheelCount() const;

  void activated() override;
  void deactivated() override;

 private:
  friend class PhysicsWorld;
  // Makes the Bullet vehicle once the chassis body is in the world; applies the inputs.
  void beforeStep();
  void afterStep();
  void release();

  PhysicsWorld* physics_ = nullptr;
  Body* body_ = nullptr;
  std::unique_ptr<VehicleParts> parts_;
  std::vector<Vec3> modelRest_;  // wheel models' local positions at rest
  std::vector<Quat> modelRot_;   // and rotations
  bool warned_ = false;
};

}  // namespace kostka
