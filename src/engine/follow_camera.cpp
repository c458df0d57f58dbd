/*
 * Places an object behind and above a target. One function does the geometry: activated() and
 * snap() give it a negative step to jump into place, while afterFrame() gives it the frame's delta
 * to ease there. With no target the object stays where it is.
 */
#include "engine/follow_camera.h"

#include <cmath>

#include "engine/game_object.h"
#include "engine/reflection.h"
#include "engine/world.h"

namespace kostka {

// The heading is the target's yaw only, so a rolling or pitching target does not swing the view.
void trailBehind(Transform& me, const Transform& target, const Trailing& how, float dt) {
  const Vec3 goal = target.position();
  const float wantYaw = target.euler().y;
  const float wantHeight = goal.y + how.height;
  float yaw = wantYaw, y = wantHeight;
  if (dt >= 0) {
    const float now = me.euler().y;
    // deltaAngle() takes the short way round: from 350 to 10 degrees it gives 20, not -340. The
    // clamp stops a long frame from overshooting: damping 3 with dt 0.5 gives 1.5, cut to 1.
    yaw = now + deltaAngle(now, wantYaw) * clamp01(how.rotationDamping * dt);
    y = lerpf(me.position().y, wantHeight, clamp01(how.heightDamping * dt));
  }
  Vec3 behind = Quat::euler(0, yaw, 0) * Vec3::back() * how.distance;
  // Only yaw and height are damped; the horizontal distance to the target is exact after each
  // step.
  me.setPosition({goal.x + behind.x, y, goal.z + behind.z});
  me.lookAt(goal + Vec3::up() * how.lookHeight);
}

void FollowCamera::activated() {
  snap();
}

void FollowCamera::snap() {
  if (GameObject* t = target.get())
    trailBehind(transform(), t->transform(),
                {distance, height, heightDamping, rotationDamping, lookHeight}, -1);
}

void FollowCamera::afterFrame() {
  if (GameObject* t = target.get())
    trailBehind(transform(), t->transform(),
                {distance, height, heightDamping, rotationDamping, lookHeight},
                world().clock().delta());
}

KOSTKA_REGISTER(FollowCamera) {
  t.field("target", &FollowCamera::target);
  t.field("distance", &FollowCamera::distance);
  t.field("height", &FollowCamera::height);
  t.field("heightDamping", &FollowCamera::heightDamping);
  t.field("rotationDamping", &FollowCamera::rotationDamping);
  t.field("lookHeight", &FollowCamera::lookHeight);
  t.method("snap", &FollowCamera::snap);
}

}  // namespace kostka
