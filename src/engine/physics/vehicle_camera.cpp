/*
 * Passes driving input on to a target vehicle and keeps this camera's transform trailing it.
 * Inputs are clamped and stored on the target, while activated and afterFrame place the camera
 * from the target's transform. Without a target, each of these does nothing.
 */
#include "engine/physics/vehicle_camera.h"

#include <cmath>

#include "engine/follow_camera.h"
#include "engine/game_object.h"
#include "engine/physics/wheeled_vehicle.h"
#include "engine/reflection.h"
#include "engine/world.h"

namespace kostka {

void VehicleCamera::accelerateForward(float amount) {
  if (WheeledVehicle* v = target.get()) v->setForwardInput(clamp01(amount));
}

void VehicleCamera::accelerateBack(float amount) {
  // The sign is dropped before clamping, so -0.4 is stored as 0.4 and -3 as 1; without fabs a
  // negative amount would clamp to 0.
  if (WheeledVehicle* v = target.get()) v->setBackwardInput(clamp01(std::fabs(amount)));
}

void VehicleCamera::steer(float amount) {
  if (WheeledVehicle* v = target.get()) v->setSteerInput(clamp(amount, -1, 1));
}

void VehicleCamera::activated() {
  // Same call as in afterFrame, but with -1 in place of the frame's delta.
  if (WheeledVehicle* v = target.get())
    trailBehind(transform(), v->transform(), {distance, height, heightDamping, rotationDamping, 1},
                -1);
}

void VehicleCamera::afterFrame() {
  if (WheeledVehicle* v = target.get())
    trailBehind(transform(), v->transform(), {distance, height, heightDamping, rotationDamping, 1},
                world().clock().delta());
}

KOSTKA_REGISTER(VehicleCamera) {
  t.field("target", &VehicleCamera::target);
  t.field("distance", &VehicleCamera::distance);
  t.field("height", &VehicleCamera::height);
  t.field("heightDamping", &VehicleCamera::heightDamping);
  t.field("rotationDamping", &VehicleCamera::rotationDamping);
  t.method("accelerateForward", &VehicleCamera::accelerateForward);
  t.method("accelerateBack", &VehicleCamera::accelerateBack);
  t.method("steer", &VehicleCamera::steer);
}

}  // namespace kostka
