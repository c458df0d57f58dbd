#pragma once
// What a clip moves: tracks of keyframes on an object below the animation controller's own
// (by path), each driving one property of it. A state lists them:
//
//   {"name": "die_anim", "length": 0.8,
//    "tracks": [{"path": "Model", "property": "localEuler", "ease": "easeIn",
//                "keys": [[0, [0, 0, 0]], [1, [-90, 0, 0]]]},
//               {"path": "Model", "property": "localPosition",
//                "keys": [{"time": 0, "value": [0, 0, 0]},
//                         {"time": 1, "value": [0, -0.6, 0], "ease": "easeOut"}]},
//               {"path": "Flash", "property": "active", "keys": [[0, true], [0.5, false]]},
//               {"path": "Overlay", "property": "alpha", "keys": [[0, 0], [1, 1]]}]}
//
// Properties: "localPosition", "localEuler" (degrees; keys are interpolated as angles, so
// 0 to 360 is a whole turn), "localScale" (three numbers, or one for all axes), "active"
// (true or false, no in-between), "color" ([r, g, b] or [r, g, b, a]) and "alpha" (a number)
// of the first component of the object with a colour field (an image, a label, a renderer).
// Key times are normalized, 0 to 1 of the clip, like event times. A key's "ease" ("linear",
// "easeIn", "easeOut", "easeInOut", "step") shapes the way to the next key; the track's
// "ease" is the default for its keys. Before the first key a track holds the first value,
// after the last key the last.
#include <array>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/object_ref.h"

namespace kostka {

class Component;
class GameObject;
struct FieldInfo;

enum class TrackProperty { LocalPosition, LocalEuler, LocalScale, Active, Color, Alpha };
enum class Ease { Linear, EaseIn, EaseOut, EaseInOut, Step };

// A sampled value: a vector in x, y, z; a rotation as a quaternion x, y, z, w; a colour;
// a flag or an alpha in the first number.
using TrackValue = std::array<float, 4>;

struct AnimationKey {
  float time = 0;    // normalized
  TrackValue value;  // rotations as Euler degrees here
  Ease ease = Ease::Linear;
};

struct AnimationTrack {
  std::string path;  // "" : the controller's own object
  TrackProperty property = TrackProperty::LocalPosition;
  std::vector<AnimationKey> keys;  // in time order
  int binding = -1;                // into the controller's bindings, once bound
};

// Reads one track. With an owner, the path and the colour's component are checked against
// its children, so a clip that names a missing object fails the load.
bool readAnimationTrack(const nlohmann::json& j, GameObject* owner, AnimationTrack& out,
                        std::string& error);

// The track's value at normalized time t (rotations as quaternions).
TrackValue sampleTrack(const AnimationTrack& track, float t);

// Blends two sampled values of a property: rotations turn the short way.
TrackValue blendTrackValues(TrackProperty property, const TrackValue& a, const TrackValue& b,
                            float w);

// One animated property of one object: where tracks write, and its value when no clip moves
// it.
struct AnimationBinding {
  Ref<GameObject> object;
  TrackProperty property = TrackProperty::LocalPosition;
  Ref<Component> component;  // the one with the colour, for "color" and "alpha"
  const FieldInfo* colorField = nullptr;
  TrackValue rest{};

  // Finds the object and component; false when the path or the colour is missing.
  bool bind(GameObject& owner, const std::string& path, TrackProperty p, std::string& error);
  TrackValue read() const;
  void write(const TrackValue& v) const;
  bool sameTarget(const AnimationBinding& o) const;
};

}  // namespace kostka
