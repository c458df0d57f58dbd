/*
 * Runs a layered state machine and writes the pose it yields to the animated objects. created()
 * completes the parameters, saves them as initial values, binds the tracks and rewinds. After that
 * advance() moves each layer's time, fires events, takes at most one transition per layer and ends
 * in applyPose(). play(), crossFade(), rewind() and transitions all change state through enter(),
 * which resets the layer's running data. Event methods can switch states or destroy the object, so
 * advance() looks for both after firing.
 */
#include "engine/media/animator.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/reflection.h"
#include "engine/scene_builder.h"
#include "engine/world.h"

namespace kostka {

namespace {

// Passes through a looping state handled in one step at most; more means a tiny clip.
constexpr int kMaxPassesPerStep = 64;

}  // namespace

int animationStateIndex(const AnimationLayer& l, std::string_view name) {
  for (size_t i = 0; i < l.states.size(); ++i)
    if (l.states[i].name == name) return int(i);
  return -1;
}

// --- AnimationController

AnimationParameter* AnimationController::param(std::string_view name, ParameterKind kindIfNew) {
  for (auto& p : parameters.list)
    if (p.name == name) return &p;
  // Adding can move the list, so a pointer returned earlier must not be used after this; the
  // setters use theirs at once.
  parameters.list.push_back({std::string(name), kindIfNew, 0});
  return &parameters.list.back();
}

// Looks without adding: an unknown name gives null, which the getters read as false or 0.
const AnimationParameter* AnimationController::param(std::string_view name) const {
  for (auto& p : parameters.list)
    if (p.name == name) return &p;
  return nullptr;
}

void AnimationController::setBool(std::string_view n, bool v) {
  param(n, ParameterKind::Bool)->value = v ? 1.0f : 0.0f;
}
bool AnimationController::getBool(std::string_view n) const {
  auto p = param(n);
  return p && p->value != 0;
}
void AnimationController::setFloat(std::string_view n, float v) {
  param(n, ParameterKind::Float)->value = v;
}
float AnimationController::getFloat(std::string_view n) const {
  auto p = param(n);
  return p ? p->value : 0;
}
void AnimationController::setInteger(std::string_view n, int v) {
  param(n, ParameterKind::Int)->value = float(v);
}
int AnimationController::getInteger(std::string_view n) const {
  auto p = param(n);
  return p ? int(std::lround(p->value)) : 0;
}
void AnimationController::setTrigger(std::string_view n) {
  param(n, ParameterKind::Trigger)->value = 1;
}
void AnimationController::resetTrigger(std::string_view n) {
  param(n, ParameterKind::Trigger)->value = 0;
}
bool AnimationController::hasParameter(std::string_view n) const {
  return param(n) != nullptr;
}

// The weight is stored as given; applyPose() clamps it to 0 to 1 and ignores it for layer 0.
void AnimationController::setLayerWeight(int layer, float weight) {
  if (layer >= 0 && layer < layerCount()) graph.layers[size_t(layer)].weight = weight;
}

float AnimationController::layerWeight(int layer) const {
  return layer >= 0 && layer < layerCount() ? graph.layers[size_t(layer)].weight : 0;
}

const std::string& AnimationController::currentState(int layer) const {
  // Static, so that the returned reference outlives the call.
  static const std::string none;
  if (layer < 0 || layer >= layerCount()) return none;
  const AnimationLayer& l = graph.layers[size_t(layer)];
  return l.states.empty() ? none : l.states[size_t(l.current)].name;
}

float AnimationController::normalizedTime(int layer) const {
  return layer >= 0 && layer < layerCount() ? graph.layers[size_t(layer)].time : 0;
}

bool AnimationController::isInState(std::string_view state, int layer) const {
  return currentState(layer) == state;
}

// The length as listed: neither the state's speed nor the controller's is applied.
float AnimationController::currentLength(int layer) const {
  if (layer < 0 || layer >= layerCount()) return 0;
  const AnimationLayer& l = graph.layers[size_t(layer)];
  return l.states.empty() ? 0 : l.states[size_t(l.current)].length;
}

// Switches the layer to a state. The old state and time are saved for the blend before they are
// overwritten. A blend still running is dropped: going to C halfway from A to B blends from B
// alone.
void AnimationController::enter(AnimationLayer& l, int state, float time, float blendSeconds) {
  l.blendFrom = -1;
  if (blendSeconds > 0) {
    l.blendFrom = l.current;
    l.blendFromTime = l.time;
    l.blendElapsed = 0;
    l.blendDuration = blendSeconds;
  }
  l.current = state;
  l.time = std::max(0.0f, time);
  // A looping state entered at 2.4 starts in pass 2 at local time 0.4: events before 0.4 count as
  // fired, one at exactly 0.4 still fires.
  l.pass = l.states[size_t(state)].loop ? int(std::floor(l.time)) : 0;
  const auto& events = l.states[size_t(state)].events;
  l.fired.assign(events.size(), false);
  // Starting part-way through skips the events before that point.
  float local = l.states[size_t(state)].loop ? l.time - float(l.pass) : std::min(l.time, 1.0f);
  if (time > 0)
    for (size_t i = 0; i < events.size(); ++i) l.fired[i] = events[i].time < local;
}

// With layer -1 the first layer that has the name wins, so a name used in two layers is found only
// in the lower one.
AnimationLayer* AnimationController::findState(std::string_view state, int layer, int& index) {
  for (int i = 0; i < layerCount(); ++i) {
    if (layer >= 0 && i != layer) continue;
    AnimationLayer& l = graph.layers[size_t(i)];
    index = animationStateIndex(l, state);
    if (index >= 0) return &l;
  }
  log::once(log::Level::Warning,
            fmt::format("{}: no animation state '{}'", objectPath(gameObject()), state));
  return nullptr;
}

void AnimationController::play(std::string_view state, bool fromStart, int layer) {
  int s = 0;
  AnimationLayer* l = findState(state, layer, s);
  if (!l || (!fromStart && l->current == s)) return;
  enter(*l, s, 0);
}

// Unlike play() with fromStart false, this enters the state again even when it is already current,
// and cuts any blend.
void AnimationController::play(std::string_view state, int layer, float normalizedTime) {
  int s = 0;
  if (AnimationLayer* l = findState(state, layer, s)) enter(*l, s, normalizedTime);
}

void AnimationController::crossFade(std::string_view state, float seconds, int layer) {
  int s = 0;
  if (AnimationLayer* l = findState(state, layer, s)) enter(*l, s, 0, seconds);
}

void AnimationController::fireEvents(AnimationLayer& l, float upTo) {
  const AnimationState& s = l.states[size_t(l.current)];
  Ref<GameObject> self(&gameObject());
  for (size_t i = 0; i < s.events.size(); ++i) {
    if (l.fired[i] || s.events[i].time > upTo) continue;
    l.fired[i] = true;
    const AnimationEvent& e = s.events[i];
    // Targets are collected before any is called, because a called method may change the component
    // list being walked.
    std::vector<Ref<Component>> targets;
    for (auto& c : gameObject().components())
      if (!c->isDestroyed() && c->type().method(e.method)) targets.emplace_back(c.get());
    for (auto& t : targets)
      if (Component* c = t.get()) c->call(e.method, e.args);
    if (!self || self->destroyed()) return;
  }
}

// Only reads; advance() resets the triggers once a transition is chosen. An empty list holds, and
// an unknown parameter counts as 0, so IsFalse holds for it.
bool AnimationController::conditionsHold(const AnimationTransition& t) const {
  using T = AnimationCondition::Test;
  for (auto& c : t.conditions) {
    const AnimationParameter* p = param(c.parameter);
    float v = p ? p->value : 0;
    bool ok = false;
    switch (c.test) {
      case T::IsTrue:
      case T::Trigger:
        ok = v != 0;
        break;
      case T::IsFalse:
        ok = v == 0;
        break;
      case T::Greater:
        ok = v > c.value;
        break;
      case T::Less:
        ok = v < c.value;
        break;
      case T::Equals:
        // Parameters are floats, so both sides are rounded: 2.4 equals 2, but 2.6 does not.
        ok = std::lround(v) == std::lround(c.value);
        break;
      case T::NotEquals:
        ok = std::lround(v) != std::lround(c.value);
        break;
    }
    if (!ok) return false;
  }
  return true;
}

void AnimationController::advance(float dt) {
  Ref<GameObject> self(&gameObject());
  for (size_t li = 0; li < graph.layers.size(); ++li) {
    AnimationLayer& l = graph.layers[li];
    if (l.states.empty()) continue;
    int entered = l.current;
    const AnimationState& s = l.states[size_t(l.current)];
    // Time counts in clip lengths: 0.1 s of a 0.5 s clip at normal speed adds 0.2. It isn't capped
    // at 1, so exit times beyond the first pass can be reached.
    l.time += dt * speed * s.speed / s.length;
    if (l.blendFrom >= 0) {
      const AnimationState& from = l.states[size_t(l.blendFrom)];
      l.blendFromTime += dt * speed * from.speed / from.length;
      // Blend time follows the controller's speed but not the state's: at speed 2 a 0.5 s blend is
      // over in 0.25 s.
      l.blendElapsed += dt * speed;
      if (l.blendElapsed >= l.blendDuration) l.blendFrom = -1;
    }
    // Events of every pass completed in this step, then of the pass now running.
    for (int guard = 0; s.loop && l.time >= float(l.pass + 1) && guard < kMaxPassesPerStep;
         ++guard) {
      // With pass 0 and time 2.3, passes 0 and 1 fire all their events here, then the call after
      // the loop fires pass 2 up to 0.3.
      fireEvents(l, 1);
      if (!self || self->destroyed() || l.current != entered) break;
      ++l.pass;
      l.fired.assign(s.events.size(), false);
    }
    if (!self || self->destroyed()) return;
    if (l.current != entered) continue;  // an event played another state
    fireEvents(l, s.loop ? l.time - float(l.pass) : std::min(l.time, 1.0f));
    if (!self || self->destroyed()) return;
    if (l.current != entered) continue;

    // One transition per layer and step; transitions from any state come first.
    const AnimationTransition* chosen = nullptr;
    for (int pass = 0; pass < 2 && !chosen && transitionsEnabled; ++pass)
      for (auto& t : l.transitions) {
        if ((pass == 0) != (t.from < 0)) continue;
        if (t.from >= 0 && t.from != l.current) continue;
        // Without this, a from-any transition whose bool stays true would restart its target on
        // every step.
        if (t.from < 0 && t.to == l.current && !t.toSelf) continue;
        if (t.exitTime >= 0 && l.time < t.exitTime) continue;
        if (!conditionsHold(t)) continue;
        chosen = &t;
        break;
      }
    if (!chosen) continue;
    // Only Trigger tests use up a parameter; an IsTrue test leaves it set. Layers are handled in
    // order, so a later layer already sees the trigger as 0 in this step.
    for (auto& c : chosen->conditions)
      if (c.test == AnimationCondition::Test::Trigger)
        if (auto* p = param(c.parameter, ParameterKind::Trigger)) p->value = 0;
    enter(l, chosen->to, 0, chosen->duration);
  }
  if (self && !self->destroyed()) applyPose();
}

// Gives each distinct target one binding, shared by the tracks of all states and layers, so that
// applyPose() can blend them by index.
void AnimationController::bindTracks() {
  bindings_.clear();
  for (auto& l : graph.layers)
    for (auto& s : l.states)
      for (auto& t : s.tracks) {
        AnimationBinding b;
        std::string error;
        t.binding = -1;
        if (!b.bind(gameObject(), t.path, t.property, error)) {
          log::once(log::Level::Warning,
                    fmt::format("{}: state '{}': {}", objectPath(gameObject()), s.name, error));
          // The track keeps binding -1 and sampleState() skips it; the state's other tracks still
          // play.
          continue;
        }
        auto same = std::find_if(bindings_.begin(), bindings_.end(),
                                 [&](const AnimationBinding& o) { return o.sameTarget(b); });
        // Taken before push_back, which can invalidate the iterator. For a new target it is the
        // index about to be filled: 3 when there are three bindings.
        t.binding = int(same - bindings_.begin());
        if (same == bindings_.end()) bindings_.push_back(std::move(b));
      }
  animated_.assign(bindings_.size(), 0);
}

// Only entries marked in has are valid; the others in out may be left over from an earlier call.
// If two tracks of the state share a binding, the later one wins.
void AnimationController::sampleState(const AnimationLayer& l, int state, float time,
                                      std::vector<TrackValue>& out, std::vector<char>& has) const {
  out.resize(bindings_.size());
  has.assign(bindings_.size(), 0);
  const AnimationState& s = l.states[size_t(state)];
  float local = s.loop ? time - std::floor(time) : std::min(time, 1.0f);
  for (auto& t : s.tracks) {
    if (t.binding < 0) continue;
    out[size_t(t.binding)] = sampleTrack(t, local);
    has[size_t(t.binding)] = 1;
  }
}

// Builds the pose from layer 0 up, each layer blending over the result so far, or over the rest
// value where no lower layer has written.
void AnimationController::applyPose() {
  if (bindings_.empty()) return;
  size_t n = bindings_.size();
  pose_.resize(n);
  posed_.assign(n, 0);
  for (size_t li = 0; li < graph.layers.size(); ++li) {
    const AnimationLayer& l = graph.layers[li];
    float weight = li == 0 ? 1.0f : std::clamp(l.weight, 0.0f, 1.0f);
    if (l.states.empty() || weight <= 0) continue;
    sampleState(l, l.current, l.time, layerPose_, layerPosed_);
    if (l.blendFrom >= 0 && l.blendDuration > 0) {
      float w = std::clamp(l.blendElapsed / l.blendDuration, 0.0f, 1.0f);
      sampleState(l, l.blendFrom, l.blendFromTime, fromPose_, fromPosed_);
      for (size_t b = 0; b < n; ++b) {
        if (!fromPosed_[b] && !layerPosed_[b]) continue;
        // A property that only one of the two states drives fades from or to what lies below
        // instead of jumping. With 0.1 s of a 0.4 s blend gone, w is 0.25.
        const TrackValue& below = posed_[b] ? pose_[b] : bindings_[b].rest;
        const TrackValue& a = fromPosed_[b] ? fromPose_[b] : below;
        const TrackValue& c = layerPosed_[b] ? layerPose_[b] : below;
        layerPose_[b] = blendTrackValues(bindings_[b].property, a, c, w);
        layerPosed_[b] = 1;
      }
    }
    for (size_t b = 0; b < n; ++b) {
      if (!layerPosed_[b]) continue;
      const TrackValue& below = posed_[b] ? pose_[b] : bindings_[b].rest;
      pose_[b] = blendTrackValues(bindings_[b].property, below, layerPose_[b], weight);
      posed_[b] = 1;
    }
  }
  Ref<GameObject> self(&gameObject());
  for (size_t b = 0; b < n && self && !self->destroyed(); ++b) {
    // The rest value is written only in the first pose after clips let go of a property; from then
    // on other code can set it undisturbed.
    if (posed_[b])
      bindings_[b].write(pose_[b]);
    else if (animated_[b])
      bindings_[b].write(bindings_[b].rest);
    animated_[b] = posed_[b];
  }
}

// Needs created() to have filled initial_. Parameters added since then by a setter vanish with the
// old list; layer weights and speed stay as they are.
void AnimationController::rewind() {
  parameters.list = initial_;
  for (auto& l : graph.layers)
    if (!l.states.empty()) enter(l, std::clamp(l.defaultState, 0, int(l.states.size()) - 1), 0);
  applyPose();
}

void AnimationController::created() {
  // Parameters that transitions test but the file does not list start at 0.
  for (auto& l : graph.layers)
    for (auto& t : l.transitions)
      for (auto& c : t.conditions) {
        using T = AnimationCondition::Test;
        ParameterKind k = c.test == T::Trigger                            ? ParameterKind::Trigger
                          : (c.test == T::IsTrue || c.test == T::IsFalse) ? ParameterKind::Bool
                                                                          : ParameterKind::Float;
        // This param() only looks; the other overload adds the parameter.
        if (!param(c.parameter)) param(c.parameter, k);
      }
  // Saved after the missing parameters are added, since rewind() replaces the whole list with this
  // copy; the bindings must also exist before rewind() applies the pose.
  initial_ = parameters.list;
  bindTracks();
  rewind();
}

void AnimationController::activated() {
  rewind();
}

void AnimationController::afterFrame() {
  advance(world().clock().frameDelta);
}

// These names are the keys templates use, so renaming one breaks existing files; "layers" fills
// graph.
KOSTKA_REGISTER(AnimationController) {
  t.field("layers", &AnimationController::graph);
  t.field("parameters", &AnimationController::parameters);
  t.field("speed", &AnimationController::speed);
  t.field("transitionsEnabled", &AnimationController::transitionsEnabled);
}

}  // namespace kostka
