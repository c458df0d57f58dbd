#pragma once
// The animation controller: layers of states with a current state and its normalized time,
// parameters (bool, float, int, trigger), transitions, layer weights and animation events
// that call component methods by name. There is no skinning here: states are named clips
// with lengths, which is what the game logic sees. A template describes it:
//
//   {"type": "AnimationController",
//    "parameters": [{"name": "Fire", "type": "bool"}, {"name": "Die", "type": "trigger"}],
//    "layers": [{"name": "Base", "weight": 1, "default": "Idle",
//      "states": [{"name": "Idle", "length": 1, "loop": true},
//                 {"name": "Fire", "length": 0.5,
//                  "events": [{"time": 0.2, "method": "PlayFireSound"}],
//                  "tracks": [{"path": "Model", "property": "localPosition",
//                              "keys": [[0, [0, 0, 0]], [0.3, [0, 0, -0.1]], [1, [0, 0, 0]]]}]}],
//      "transitions": [{"from": "Idle", "to": "Fire", "duration": 0.1,
//                       "when": [{"parameter": "Fire", "is": true}]},
//                      {"from": "Fire", "to": "Idle", "exitTime": 1},
//                      {"from": "*", "to": "Dead", "when": [{"trigger": "Die"}]}]}]}
//
// Conditions: {"parameter": p, "is": bool}, {"parameter": p, "greater": x}, "less", "equals",
// "notEquals", {"trigger": t}. A transition fires when all its conditions hold and, with
// "exitTime", once the state's normalized time reaches it; a transition with no condition
// waits for the end of the clip. "duration" (seconds) blends the clips' poses from the old
// state to the new one over that time. An event calls its method on every component of the
// object that has it, once per pass through the state; a method no component has fails the
// load.
//
// Poses: each step the current states' tracks are sampled; layers above 0 blend over the ones
// below by their weight. A property no current state animates holds the value it had when
// the controller was created (written back once when a clip stops moving it).
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/component.h"
#include "engine/media/animation_track.h"
#include "engine/reflection.h"
#include "engine/value.h"

namespace kostka {

enum class ParameterKind { Bool, Float, Int, Trigger };

struct AnimationParameter {
  std::string name;
  ParameterKind kind = ParameterKind::Bool;
  float value = 0;  // bools and triggers 0 or 1
};

struct AnimationEvent {
  float time = 0;  // normalized, 0 to 1
  std::string method;
  std::vector<Value> args;
};

struct AnimationState {
  std::string name;
  float length = 1;  // seconds
  bool loop = false;
  float speed = 1;
  std::vector<AnimationEvent> events;
  std::vector<AnimationTrack> tracks;
};

struct AnimationCondition {
  enum class Test { IsTrue, IsFalse, Greater, Less, Equals, NotEquals, Trigger };
  std::string parameter;
  Test test = Test::IsTrue;
  float value = 0;
};

struct AnimationTransition {
  int from = -1;  // state index; -1: from any state
  int to = 0;
  std::vector<AnimationCondition> conditions;
  float exitTime = -1;  // normalized; below 0: none
  bool toSelf = false;  // a from-any transition may restart its own target
  float duration = 0;   // seconds of blending from the old state's pose to the new one
};

struct AnimationLayer {
  std::string name;
  float weight = 1;
  int defaultState = 0;
  std::vector<AnimationState> states;
  std::vector<AnimationTransition> transitions;
  // Running state.
  int current = 0;
  float time = 0;           // normalized time in the current state; grows past 1
  std::vector<bool> fired;  // events fired in the current pass
  int pass = 0;
  // The state being blended out after a transition with a duration; -1 when none.
  int blendFrom = -1;
  float blendFromTime = 0;  // its normalized time, still running
  float blendElapsed = 0, blendDuration = 0;
};

// The scene-file forms.
struct AnimationLayers {
  std::vector<AnimationLayer> layers;
};
struct AnimationParameters {
  std::vector<AnimationParameter> list;
};
template <>
struct ValueCodec<AnimationLayers> {
  static TypeDesc desc() { return TypeDesc{Kind::List}; }
  static Value to(const AnimationLayers& l);
  static bool from(const Value&, AnimationLayers&) { return false; }
  static bool fromJson(const nlohmann::json& j, const JsonFieldContext& ctx, AnimationLayers& out,
                       std::string& error);
};
template <>
struct ValueCodec<AnimationParameters> {
  static TypeDesc desc() { return TypeDesc{Kind::List}; }
  static Value to(const AnimationParameters& p);
  static bool from(const Value&, AnimationParameters&) { return false; }
  static bool fromJson(const nlohmann::json& j, const JsonFieldContext& ctx,
                       AnimationParameters& out, std::string& error);
};

// The index of a state of the layer by name, -1 when there is none.
int animationStateIndex(const AnimationLayer& l, std::string_view name);

class AnimationController : public Component {
 public:
  AnimationLayers graph;
  AnimationParameters parameters;
  float speed = 1;
  // false: states change only when play() or crossFade() says so; transitions are not taken.
  // A copy that shows what another client's controller plays keeps to what it is told.
  bool transitionsEnabled = true;

  // Plays a state: from the start, or (fromStart false) carrying on when it is already the
  // current one. layer -1 looks in every layer for the name. Unknown names are logged once.
  void play(std::string_view state, bool fromStart = false, int layer = -1);
  void play(std::string_view state, int layer, float normalizedTime);
  // Plays a state from its start, blending the pose from the current one over `seconds`.
  void crossFade(std::string_view state, float seconds, int layer = -1);

  void setBool(std::string_view name, bool v);
  bool getBool(std::string_view name) const;
  void setFloat(std::string_view name, float v);
  float getFloat(std::string_view name) const;
  void setInteger(std::string_view name, int v);
  int getInteger(std::string_view name) const;
  void setTrigger(std::string_view name);
  void resetTrigger(std::string_view name);
  bool hasParameter(std::string_view name) const;

  int layerCount() const { return int(graph.layers.size()); }
  void setLayerWeight(int layer, float weight);
  float layerWeight(int layer) const;
  // The current state's name and normalized time ("" and 0 for a missing layer).
  const std::string& currentState(int layer = 0) const;
  float normalizedTime(int layer = 0) const;
  bool isInState(std::string_view state, int layer = 0) const;
  // Length in seconds of the current state.
  float currentLength(int layer = 0) const;

  // Moves time on: events, then transitions, then the pose. The controller does it after
  // every frame.
  void advance(float dt);
  // Writes the current states' pose to the animated objects (advance does it).
  void applyPose();
  // Back to every layer's default state and the parameters' initial values.
  void rewind();

  void created() override;
  void activated() override;
  void afterFrame() override;

 private:
  AnimationParameter* param(std::string_view name, ParameterKind kindIfNew);
  const AnimationParameter* param(std::string_view name) const;
  // The layer holding the state (its index in `index`); logs once when there is none.
  AnimationLayer* findState(std::string_view state, int layer, int& index);
  void enter(AnimationLayer& l, int state, float time, float blendSeconds = 0);
  void bindTracks();
  void sampleState(const AnimationLayer& l, int state, float time, std::vector<TrackValue>& out,
                   std::vector<char>& has) const;
  void fireEvents(AnimationLayer& l, float upTo);
  bool conditionsHold(const AnimationTransition& t) const;
  std::vector<AnimationParameter> initial_;
  std::vector<AnimationBinding> bindings_;
  std::vector<char> animated_;  // moved by a clip at the last pose
  // Scratch space of applyPose, kept to spare allocations.
  std::vector<TrackValue> pose_, layerPose_, fromPose_;
  std::vector<char> posed_, layerPosed_, fromPosed_;
};

}  // namespace kostka
