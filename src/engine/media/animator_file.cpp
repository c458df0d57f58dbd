// Reading animation controllers from scene and template files.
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

// These strings match the "type" words that AnimationParameters' fromJson accepts, so a kind added
// here needs the same word there.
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
  // Reached when k matches none of the cases, and gives the same answer as a parameter whose
  // "type" is absent.
  return "bool";
}

// Reads an optional number. An absent key counts as success and leaves out untouched, so the
// caller's default survives; false means the key is present but unusable.
bool readNumber(const json& j, const char* key, float& out, std::string& error) {
  if (!j.contains(key)) return true;
  if (!finiteFloat(j[key])) {
    error = fmt::format("\"{}\" must be a finite number", key);
    return false;
  }
  out = j[key].get<float>();
  return true;
}

// Rejects the first key outside the list, so a misspelling such as "lenght" stops the load instead
// of leaving a default in force. The key "comment" is accepted in any object checked here. The
// message has no context of its own; callers put the state, layer or parameter in front.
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

// Fills c from one condition object. The order of the checks decides when several keys are
// present: "trigger" wins over the rest, then "is", then the numeric tests. For example
// {"parameter": "speed", "greater": 2} gives the test Greater with value 2.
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
    // The comma expression stores the message and then returns false; the same form is used for
    // the short failures below.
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
  // Table order is priority: with both "greater" and "less" present, "greater" is taken and "less"
  // is not read.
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

// Finds the method an event calls among the object's components.
const MethodInfo* eventMethod(GameObject& o, std::string_view name) {
  // The first live component in the object's order that has the method wins, and its parameter
  // list is the one the event's arguments are checked against.
  for (auto& c : o.components())
    if (!c->isDestroyed())
      if (const MethodInfo* m = c->type().method(name)) return m;
  return nullptr;
}

// Fills a freshly made state: tracks and events are appended, so s must come in with both lists
// empty. The name is read before anything else because later messages quote it.
bool readState(const json& j, const JsonFieldContext& ctx, AnimationState& s, std::string& error) {
  if (!j.is_object() || !j.contains("name") || !j["name"].is_string())
    return error = "a state needs {\"name\": ..., \"length\": seconds}", false;
  s.name = j["name"].get<std::string>();
  // Each level adds its own prefix, so an error reaches the top as "layer 'Base': state 'walk':
  // event 0: ...". The inner text is gathered in err and error is written once, here.
  auto fail = [&](const std::string& what) {
    error = fmt::format("state '{}': {}", s.name, what);
    return false;
  };
  std::string err;
  if (!checkKeys(j, {"name", "length", "loop", "speed", "events", "tracks"}, err)) return fail(err);
  if (!readNumber(j, "length", s.length, err) || !readNumber(j, "speed", s.speed, err))
    return fail(err);
  // An absent "length" leaves the struct's initial value, which has to pass this check too.
  if (s.length <= 0) return fail("\"length\" must be above 0");
  if (j.contains("loop")) {
    if (!j["loop"].is_boolean()) return fail("\"loop\" must be true or false");
    s.loop = j["loop"].get<bool>();
  }
  if (j.contains("tracks")) {
    if (!j["tracks"].is_array()) return fail("\"tracks\" must be a list");
    // Tracks are read against the object that holds the component; with no component in the
    // context they get a null owner.
    GameObject* owner = ctx.component ? &ctx.component->gameObject() : nullptr;
    for (size_t i = 0; i < j["tracks"].size(); ++i) {
      AnimationTrack t;
      if (!readAnimationTrack(j["tracks"][i], owner, t, err))
        return fail(fmt::format("track {}: {}", i, err));
      s.tracks.push_back(std::move(t));
    }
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
    // The time is a fraction of the state's length: 0.5 in a 2 second state is the 1 second mark.
    if (ev.time < 0 || ev.time > 1)
      return fail(fmt::format("event {}: \"time\" is normalized, 0 to 1", i));
    ev.method = e["method"].get<std::string>();
    // The method is looked up while loading, so a wrong name fails here with its event number.
    // Without a component there is nothing to search, and a state with events is rejected.
    const MethodInfo* m =
        ctx.component ? eventMethod(ctx.component->gameObject(), ev.method) : nullptr;
    if (!m)
      return fail(
          fmt::format("event {}: no component of the object has a method '{}'", i, ev.method));
    // An event without "args" is treated as giving an empty list, which suits a method with no
    // parameters.
    const json args = e.contains("args") ? e["args"] : json::array();
    if (!args.is_array()) return fail(fmt::format("event {}: \"args\" must be a list", i));
    // The counts must agree before the loop below, which indexes m->params by argument position.
    if (args.size() != m->params.size())
      return fail(fmt::format("event {}: '{}' takes {} argument(s), the event gives {}", i,
                              ev.method, m->params.size(), args.size()));
    for (size_t a = 0; a < args.size(); ++a) {
      Value v;
      // Each argument is converted to the type the method declares at that position, so the stored
      // event already holds typed values.
      if (!jsonToValue(args[a], m->params[a], ctx.resolve, ctx.templateExists, v, err))
        return fail(fmt::format("event {}: argument {}: {}", i, a, err));
      ev.args.push_back(std::move(v));
    }
    s.events.push_back(std::move(ev));
  }
  // Events are left in time order, and the stable sort keeps file order for equal times: A at 0.5,
  // B at 0.2, C at 0.5 becomes B, A, C.
  std::stable_sort(
      s.events.begin(), s.events.end(),
      [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
  return true;
}

// Reads the states first, because "default" and the transitions are stored as indices into
// l.states. The list must not be reordered after that, or those indices would point at other
// states.
bool readLayer(const json& j, const JsonFieldContext& ctx, AnimationLayer& l, std::string& error) {
  if (!j.is_object()) return error = "a layer is {\"name\": ..., \"states\": [...]}", false;
  // A missing name, or one that is not a string, becomes "Base" rather than an error.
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
    // Checked before the state is added, so the new name is compared only with earlier ones.
    // Unique names make each later lookup by name unambiguous.
    if (animationStateIndex(l, s.name) >= 0)
      return fail(fmt::format("two states named '{}'", s.name));
    l.states.push_back(std::move(s));
  }
  if (j.contains("default")) {
    if (!j["default"].is_string()) return fail("\"default\" must be a state name");
    l.defaultState = animationStateIndex(l, j["default"].get<std::string>());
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
      if (!checkKeys(tj, {"from", "to", "when", "exitTime", "toSelf", "duration"}, err))
        return tfail(err);
      AnimationTransition t;
      // "from" is one state, "*", or a list of states (one transition from each).
      std::vector<std::string> froms;
      if (tj.contains("from") && tj["from"].is_array()) {
        for (auto& fj : tj["from"]) {
          if (!fj.is_string()) return tfail("\"from\" lists state names");
          froms.push_back(fj.get<std::string>());
        }
        if (froms.empty()) return tfail("\"from\" lists no state");
      } else if (tj.contains("from") && tj["from"].is_string()) {
        froms.push_back(tj["from"].get<std::string>());
      }
      if (froms.empty() || !tj.contains("to") || !tj["to"].is_string())
        return tfail("needs \"from\" (a state, \"*\" or a list of states) and \"to\"");
      std::string to = tj["to"].get<std::string>();
      // The result is tested only after the "from" names, so when both ends are unknown the
      // message names the "from" state.
      t.to = animationStateIndex(l, to);
      std::vector<int> fromIndices;
      for (const std::string& from : froms) {
        if (from == "*" && froms.size() > 1) return tfail("\"*\" stands alone in \"from\"");
        // -1 marks "any state", while a negative result from animationStateIndex means the name
        // was not found. The next line tells the two apart by the text, so a misspelled name can't
        // turn into a wildcard.
        int index = from == "*" ? -1 : animationStateIndex(l, from);
        if (from != "*" && index < 0) return tfail(fmt::format("no state '{}'", from));
        fromIndices.push_back(index);
      }
      if (t.to < 0) return tfail(fmt::format("no state '{}'", to));
      if (!readNumber(tj, "exitTime", t.exitTime, err) ||
          !readNumber(tj, "duration", t.duration, err))
        return tfail(err);
      if (t.duration < 0) return tfail("\"duration\" must be 0 or more seconds");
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
      // The transition is complete apart from its source by now, so it is copied once per source.
      // With idle at 0 and run at 1, "from": ["idle", "run"] appends two neighbours that differ
      // only in from.
      for (int from : fromIndices) {
        t.from = from;
        l.transitions.push_back(t);
      }
    }
  }
  return true;
}

}  // namespace

// Gives a summary rather than the format fromJson reads: each layer becomes its name and its state
// names, as in [["Base", ["idle", "run"]]]. Transitions, tracks and events are left out.
Value ValueCodec<AnimationLayers>::to(const AnimationLayers& l) {
  Value::List layers;
  for (auto& layer : l.layers) {
    Value::List states;
    for (auto& s : layer.states) states.push_back(Value(s.name));
    layers.push_back(Value(Value::List{Value(layer.name), Value(std::move(states))}));
  }
  return Value(std::move(layers));
}

// Reads into a local value and moves it to out at the end, so a failure in a later layer leaves
// out as it was. An empty list is accepted and gives no layers.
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

// Each parameter becomes a list of name, kind and number, such as ["speed", "float", 2]. The value
// is a float for all kinds.
Value ValueCodec<AnimationParameters>::to(const AnimationParameters& p) {
  Value::List list;
  for (auto& a : p.list)
    list.push_back(
        Value(Value::List{Value(a.name), Value(std::string(kindName(a.kind))), Value(a.value)}));
  return Value(std::move(list));
}

// As with layers, out changes only when the whole list has been read.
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
    // error is both input and target here: the format call builds a new string from the old text
    // before the assignment replaces it.
    if (!checkKeys(pj, {"name", "type", "value"}, error))
      return error = fmt::format("parameter '{}': {}", p.name, error), false;
    // A "type" that is missing or not a string means bool; a string outside the four words is an
    // error.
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
    // The value may be a boolean or a number whatever the kind is, with true stored as 1 and false
    // as 0. Without the key the struct's initial value stays.
    if (pj.contains("value")) {
      const json& v = pj["value"];
      if (v.is_boolean())
        p.value = v.get<bool>() ? 1.0f : 0.0f;
      else if (finiteFloat(v))
        p.value = v.get<float>();
      else
        return error = fmt::format("parameter '{}': bad value", p.name), false;
    }
    // Parameters are referred to by name, so a repeated name fails the whole list instead of
    // hiding one of the two.
    for (auto& other : read.list)
      if (other.name == p.name)
        return error = fmt::format("two parameters named '{}'", p.name), false;
    read.list.push_back(std::move(p));
  }
  out = std::move(read);
  return true;
}

}  // namespace kostka
