#include "engine/media/animator.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/reflection.h"
#include "engine/scene_builder.h"
#include "engine/world.h"

namespace kostka {

using nlohmann::json;

namespace {

// Passes through a looping state handled in one step at most; more means a tiny clip.
constexpr int kMaxPassesPerStep = 64;

const char* kindName(ParameterKind k) {
  switch (k) {
    case ParameterKind::Bool:
      return "bool";
    case ParameterKind::Float:
      return "float";
    case ParameterKind::Int:
      return "int";
    case ParameterKind::Trigger:
      return "trigger";
  }
  return "bool";
}

bool readNumber(const json& j, const char* key, float& out, std::string& error) {
  if (!j.contains(key)) return true;
  if (!finiteFloat(j[key])) {
    error = fmt::format("\"{}\" must be a finite number", key);
    return false;
  }
  out = j[key].get<float>();
  return true;
}

bool checkKeys(const json& j, std::initializer_list<const char*> allowed, std::string& error) {
  for (auto& [key, v] : j.items()) {
    bool ok = key == "comment";
    for (const char* a : allowed) ok = ok || key == a;
    if (!ok) {
      error = fmt::format("unknown key \"{}\"", key);
      return false;
    }
  }
  return true;
}

bool readCondition(const json& j, AnimationCondition& c, std::string& error) {
  using T = AnimationCondition::Test;
  if (!j.is_object()) {
    error = "a condition is {\"parameter\": name, \"is\": true} or {\"trigger\": name}";
    return false;
  }
  if (!checkKeys(j, {"parameter", "trigger", "is", "greater", "less", "equals", "notEquals"},
                 error))
    return false;
  if (j.contains("trigger")) {
    if (!j["trigger"].is_string()) return error = "\"trigger\" must be a name", false;
    c.parameter = j["trigger"].get<std::string>();
    c.test = T::Trigger;
    return true;
  }
  if (!j.contains("parameter") || !j["parameter"].is_string())
    return error = "a condition needs \"parameter\" or \"trigger\"", false;
  c.parameter = j["parameter"].get<std::string>();
  if (j.contains("is")) {
    if (!j["is"].is_boolean()) return error = "\"is\" must be true or false", false;
    c.test = j["is"].get<bool>() ? T::IsTrue : T::IsFalse;
    return true;
  }
  const std::pair<const char*, T> tests[] = {{"greater", T::Greater},
                                             {"less", T::Less},
                                             {"equals", T::Equals},
                                             {"notEquals", T::NotEquals}};
  for (auto& [key, test] : tests)
    if (j.contains(key)) {
      c.test = test;
      return readNumber(j, key, c.value, error);
    }
  error = fmt::format(
      "condition on '{}' needs \"is\", \"greater\", \"less\", \"equals\" or "
      "\"notEquals\"",
      c.parameter);
  return false;
}

int stateIndex(const AnimationLayer& l, std::string_view name) {
  for (size_t i = 0; i < l.states.size(); ++i)
    if (l.states[i].name == name) return int(i);
  return -1;
}

// Finds the method an event calls among the object's components.
const MethodInfo* eventMethod(GameObject& o, std::string_view name) {
  for (auto& c : o.components())
    if (!c->isDestroyed())
      if (const MethodInfo* m = c->type().method(name)) return m;
  return nullptr;
}

bool readState(const json& j, const JsonFieldContext& ctx, AnimationState& s, std::string& error) {
  if (!j.is_object() || !j.contains("name") || !j["name"].is_string())
    return error = "a state needs {\"name\": ..., \"length\": seconds}", false;
  s.name = j["name"].get<std::string>();
  auto fail = [&](const std::string& what) {
    error = fmt::format("state '{}': {}", s.name, what);
    return false;
  };
  std::string err;
  if (!checkKeys(j, {"name", "length", "loop", "speed", "events"}, err)) return fail(err);
  if (!readNumber(j, "length", s.length, err) || !readNumber(j, "speed", s.speed, err))
    return fail(err);
  if (s.length <= 0) return fail("\"length\" must be above 0");
  if (j.contains("loop")) {
    if (!j["loop"].is_boolean()) return fail("\"loop\" must be true or false");
    s.loop = j["loop"].get<bool>();
  }
  if (!j.contains("events")) return true;
  if (!j["events"].is_array()) return fail("\"events\" must be a list");
  for (size_t i = 0; i < j["events"].size(); ++i) {
    const json& e = j["events"][i];
    AnimationEvent ev;
    if (!e.is_object() || !e.contains("method") || !e["method"].is_string())
      return fail(fmt::format("event {}: needs {{\"time\": t, \"method\": name}}", i));
    if (!checkKeys(e, {"time", "method", "args"}, err) || !readNumber(e, "time", ev.time, err))
      return fail(fmt::format("event {}: {}", i, err));
    if (ev.time < 0 || ev.time > 1)
      return fail(fmt::format("event {}: \"time\" is normalized, 0 to 1", i));
    ev.method = e["method"].get<std::string>();
    const MethodInfo* m =
        ctx.component ? eventMethod(ctx.component->gameObject(), ev.method) : nullptr;
    if (!m)
      return fail(
          fmt::format("event {}: no component of the object has a method '{}'", i, ev.method));
    const json args = e.contains("args") ? e["args"] : json::array();
    if (!args.is_array()) return fail(fmt::format("event {}: \"args\" must be a list", i));
    if (args.size() != m->params.size())
      return fail(fmt::format("event {}: '{}' takes {} argument(s), the event gives {}", i,
                              ev.method, m->params.size(), args.size()));
    for (size_t a = 0; a < args.size(); ++a) {
      Value v;
      if (!jsonToValue(args[a], m->params[a], ctx.resolve, ctx.templateExists, v, err))
        return fail(fmt::format("event {}: argument {}: {}", i, a, err));
      ev.args.push_back(std::move(v));
    }
    s.events.push_back(std::move(ev));
  }
  std::stable_sort(
      s.events.begin(), s.events.end(),
      [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
  return true;
}

bool readLayer(const json& j, const JsonFieldContext& ctx, AnimationLayer& l, std::string& error) {
  if (!j.is_object()) return error = "a layer is {\"name\": ..., \"states\": [...]}", false;
  l.name = j.contains("name") && j["name"].is_string() ? j["name"].get<std::string>() : "Base";
  auto fail = [&](const std::string& what) {
    error = fmt::format("layer '{}': {}", l.name, what);
    return false;
  };
  std::string err;
  if (!checkKeys(j, {"name", "weight", "default", "states", "transitions"}, err)) return fail(err);
  if (!readNumber(j, "weight", l.weight, err)) return fail(err);
  if (!j.contains("states") || !j["states"].is_array() || j["states"].empty())
    return fail("needs \"states\": [...]");
  for (auto& sj : j["states"]) {
    AnimationState s;
    if (!readState(sj, ctx, s, err)) return fail(err);
    if (stateIndex(l, s.name) >= 0) return fail(fmt::format("two states named '{}'", s.name));
    l.states.push_back(std::move(s));
  }
  if (j.contains("default")) {
    if (!j["default"].is_string()) return fail("\"default\" must be a state name");
    l.defaultState = stateIndex(l, j["default"].get<std::string>());
    if (l.defaultState < 0)
      return fail(fmt::format("no state '{}' to start in", j["default"].get<std::string>()));
  }
  if (j.contains("transitions")) {
    if (!j["transitions"].is_array()) return fail("\"transitions\" must be a list");
    for (size_t i = 0; i < j["transitions"].size(); ++i) {
      const json& tj = j["transitions"][i];
      auto tfail = [&](const std::string& what) {
        return fail(fmt::format("transition {}: {}", i, what));
      };
      if (!tj.is_object()) return tfail("expected {\"from\": ..., \"to\": ...}");
      if (!checkKeys(tj, {"from", "to", "when", "exitTime", "toSelf"}, err)) return tfail(err);
      AnimationTransition t;
      if (!tj.contains("from") || !tj["from"].is_string() || !tj.contains("to") ||
          !tj["to"].is_string())
        return tfail("needs \"from\" (a state or \"*\") and \"to\"");
      std::string from = tj["from"].get<std::string>(), to = tj["to"].get<std::string>();
      t.from = from == "*" ? -1 : stateIndex(l, from);
      t.to = stateIndex(l, to);
      if (from != "*" && t.from < 0) return tfail(fmt::format("no state '{}'", from));
      if (t.to < 0) return tfail(fmt::format("no state '{}'", to));
      if (!readNumber(tj, "exitTime", t.exitTime, err)) return tfail(err);
      if (tj.contains("toSelf")) {
        if (!tj["toSelf"].is_boolean()) return tfail("\"toSelf\" must be true or false");
        t.toSelf = tj["toSelf"].get<bool>();
      }
      if (tj.contains("when")) {
        if (!tj["when"].is_array()) return tfail("\"when\" must be a list of conditions");
        for (auto& cj : tj["when"]) {
          AnimationCondition c;
          if (!readCondition(cj, c, err)) return tfail(err);
          t.conditions.push_back(std::move(c));
        }
      }
      // With nothing to wait for, a transition leaves when the clip ends.
      if (t.conditions.empty() && t.exitTime < 0) t.exitTime = 1;
      l.transitions.push_back(std::move(t));
    }
  }
  return true;
}

}  // namespace

Value ValueCodec<AnimationLayers>::to(const AnimationLayers& l) {
  Value::List layers;
  for (auto& layer : l.layers) {
    Value::List states;
    for (auto& s : layer.states) states.push_back(Value(s.name));
    layers.push_back(Value(Value::List{Value(layer.name), Value(std::move(states))}));
  }
  return Value(std::move(layers));
}

bool ValueCodec<AnimationLayers>::fromJson(const json& j, const JsonFieldContext& ctx,
                                           AnimationLayers& out, std::string& error) {
  if (!j.is_array()) return error = "expected a list of layers", false;
  AnimationLayers read;
  for (auto& lj : j) {
    AnimationLayer l;
    if (!readLayer(lj, ctx, l, error)) return false;
    read.layers.push_back(std::move(l));
  }
  out = std::move(read);
  return true;
}

Value ValueCodec<AnimationParameters>::to(const AnimationParameters& p) {
  Value::List list;
  for (auto& a : p.list)
    list.push_back(
        Value(Value::List{Value(a.name), Value(std::string(kindName(a.kind))), Value(a.value)}));
  return Value(std::move(list));
}

bool ValueCodec<AnimationParameters>::fromJson(const json& j, const JsonFieldContext&,
                                               AnimationParameters& out, std::string& error) {
  if (!j.is_array()) return error = "expected a list of parameters", false;
  AnimationParameters read;
  for (size_t i = 0; i < j.size(); ++i) {
    const json& pj = j[i];
    AnimationParameter p;
    if (!pj.is_object() || !pj.contains("name") || !pj["name"].is_string())
      return error = fmt::format("parameter {}: needs {{\"name\": ..., \"type\": ...}}", i), false;
    p.name = pj["name"].get<std::string>();
    if (!checkKeys(pj, {"name", "type", "value"}, error))
      return error = fmt::format("parameter '{}': {}", p.name, error), false;
    std::string type = pj.contains("type") && pj["type"].is_string() ? pj["type"].get<std::string>()
                                                                     : std::string("bool");
    if (type == "bool")
      p.kind = ParameterKind::Bool;
    else if (type == "float")
      p.kind = ParameterKind::Float;
    else if (type == "int")
      p.kind = ParameterKind::Int;
    else if (type == "trigger")
      p.kind = ParameterKind::Trigger;
    else
      return error = fmt::format("parameter '{}': type is bool, float, int or trigger", p.name),
             false;
    if (pj.contains("value")) {
      const json& v = pj["value"];
      if (v.is_boolean())
        p.value = v.get<bool>() ? 1.0f : 0.0f;
      else if (finiteFloat(v))
        p.value = v.get<float>();
      else
        return error = fmt::format("parameter '{}': bad value", p.name), false;
    }
    for (auto& other : read.list)
      if (other.name == p.name)
        return error = fmt::format("two parameters named '{}'", p.name), false;
    read.list.push_back(std::move(p));
  }
  out = std::move(read);
  return true;
}

// --- AnimationController

AnimationParameter* AnimationController::param(std::string_view name, ParameterKind kindIfNew) {
  for (auto& p : parameters.list)
    if (p.name == name) return &p;
  parameters.list.push_back({std::string(name), kindIfNew, 0});
  return &parameters.list.back();
}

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

void AnimationController::setLayerWeight(int layer, float weight) {
  if (layer >= 0 && layer < layerCount()) graph.layers[size_t(layer)].weight = weight;
}

float AnimationController::layerWeight(int layer) const {
  return layer >= 0 && layer < layerCount() ? graph.layers[size_t(layer)].weight : 0;
}

const std::string& AnimationController::currentState(int layer) const {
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

float AnimationController::currentLength(int layer) const {
  if (layer < 0 || layer >= layerCount()) return 0;
  const AnimationLayer& l = graph.layers[size_t(layer)];
  return l.states.empty() ? 0 : l.states[size_t(l.current)].length;
}

void AnimationController::enter(AnimationLayer& l, int state, float time) {
  l.current = state;
  l.time = std::max(0.0f, time);
  l.pass = l.states[size_t(state)].loop ? int(std::floor(l.time)) : 0;
  const auto& events = l.states[size_t(state)].events;
  l.fired.assign(events.size(), false);
  // Starting part-way through skips the events before that point.
  float local = l.states[size_t(state)].loop ? l.time - float(l.pass) : std::min(l.time, 1.0f);
  if (time > 0)
    for (size_t i = 0; i < events.size(); ++i) l.fired[i] = events[i].time < local;
}

void AnimationController::play(std::string_view state, bool fromStart, int layer) {
  for (int i = 0; i < layerCount(); ++i) {
    if (layer >= 0 && i != layer) continue;
    AnimationLayer& l = graph.layers[size_t(i)];
    int s = stateIndex(l, state);
    if (s < 0) continue;
    if (!fromStart && l.current == s) return;
    enter(l, s, 0);
    return;
  }
  log::once(log::Level::Warning,
            fmt::format("{}: no animation state '{}'", objectPath(gameObject()), state));
}

void AnimationController::play(std::string_view state, int layer, float normalizedTime) {
  for (int i = 0; i < layerCount(); ++i) {
    if (layer >= 0 && i != layer) continue;
    AnimationLayer& l = graph.layers[size_t(i)];
    int s = stateIndex(l, state);
    if (s < 0) continue;
    enter(l, s, normalizedTime);
    return;
  }
  log::once(log::Level::Warning,
            fmt::format("{}: no animation state '{}'", objectPath(gameObject()), state));
}

void AnimationController::fireEvents(AnimationLayer& l, float upTo) {
  const AnimationState& s = l.states[size_t(l.current)];
  Ref<GameObject> self(&gameObject());
  for (size_t i = 0; i < s.events.size(); ++i) {
    if (l.fired[i] || s.events[i].time > upTo) continue;
    l.fired[i] = true;
    const AnimationEvent& e = s.events[i];
    std::vector<Ref<Component>> targets;
    for (auto& c : gameObject().components())
      if (!c->isDestroyed() && c->type().method(e.method)) targets.emplace_back(c.get());
    for (auto& t : targets)
      if (Component* c = t.get()) c->call(e.method, e.args);
    if (!self || self->destroyed()) return;
  }
}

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
    l.time += dt * speed * s.speed / s.length;
    // Events of every pass completed in this step, then of the pass now running.
    for (int guard = 0; s.loop && l.time >= float(l.pass + 1) && guard < kMaxPassesPerStep;
         ++guard) {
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
    for (int pass = 0; pass < 2 && !chosen; ++pass)
      for (auto& t : l.transitions) {
        if ((pass == 0) != (t.from < 0)) continue;
        if (t.from >= 0 && t.from != l.current) continue;
        if (t.from < 0 && t.to == l.current && !t.toSelf) continue;
        if (t.exitTime >= 0 && l.time < t.exitTime) continue;
        if (!conditionsHold(t)) continue;
        chosen = &t;
        break;
      }
    if (!chosen) continue;
    for (auto& c : chosen->conditions)
      if (c.test == AnimationCondition::Test::Trigger)
        if (auto* p = param(c.parameter, ParameterKind::Trigger)) p->value = 0;
    enter(l, chosen->to, 0);
  }
}

void AnimationController::rewind() {
  parameters.list = initial_;
  for (auto& l : graph.layers)
    if (!l.states.empty()) enter(l, std::clamp(l.defaultState, 0, int(l.states.size()) - 1), 0);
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
        if (!param(c.parameter)) param(c.parameter, k);
      }
  initial_ = parameters.list;
  rewind();
}

void AnimationController::activated() {
  rewind();
}

void AnimationController::afterFrame() {
  if (World::exists()) advance(world().clock().frameDelta);
}

KOSTKA_REGISTER(AnimationController) {
  t.field("layers", &AnimationController::graph);
  t.field("parameters", &AnimationController::parameters);
  t.field("speed", &AnimationController::speed);
}

}  // namespace kostka
