/*
 * Connects UI events to component methods. Bindings come from scene files (readJson), from values
 * (fromValue) or from code (bind), and each goes through resolve, which finds the component and
 * method and checks the arguments before the binding is kept. resolve also decides whether a call
 * passes the binding's fixed arguments or the event's own values. invokeValues later makes the
 * calls from what resolve stored, without looking up names again, and then runs the plain
 * listeners.
 */
#include "engine/ui/bindings.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/scene_builder.h"
#include "engine/ui/ui_types.h"
#include "engine/world.h"

namespace kostka {

using nlohmann::json;

// The z of a Vec3 is dropped.
bool ValueCodec<Vec2f>::from(const Value& v, Vec2f& out) {
  if (auto p = v.as<Vec3>()) return out = {p->x, p->y}, true;
  return false;
}

bool ValueCodec<Vec2f>::fromJson(const json& j, const JsonFieldContext&, Vec2f& out,
                                 std::string& error) {
  // A third number is accepted and dropped, though it must be finite too: [1, 2, 9] gives (1, 2).
  if (j.is_array() && (j.size() == 2 || j.size() == 3)) {
    bool numbers = true;
    for (auto& e : j) numbers = numbers && finiteFloat(e);
    if (numbers) {
      out = {j[0].get<float>(), j[1].get<float>()};
      return true;
    }
  }
  error = fmt::format("expected [x, y], got {}", j.dump());
  return false;
}

namespace {

std::string paramList(const std::vector<TypeDesc>& params) {
  std::string s;
  for (size_t i = 0; i < params.size(); ++i) s += (i ? ", " : "") + params[i].describe();
  return s;
}

// Int, Float and Enum stand in for one another; other kinds must be equal. Only the kind is
// compared, not which component type or enum it is.
bool kindsFit(const TypeDesc& want, const TypeDesc& have) {
  if (want.kind == have.kind) return true;
  auto numeric = [](Kind k) { return k == Kind::Int || k == Kind::Float || k == Kind::Enum; };
  return numeric(want.kind) && numeric(have.kind);
}

// Whether a Value can go where a parameter of this description is expected.
bool valueFits(const Value& v, const TypeDesc& d) {
  switch (d.kind) {
    case Kind::Bool:
      return v.is<bool>();
    case Kind::Int:
    // An enum passes when the value converts to an int; whether that number is one of the enum's
    // values is not checked here.
    case Kind::Enum: {
      int i;
      return v.toInt(i);
    }
    case Kind::Float: {
      float f;
      return v.toFloat(f);
    }
    case Kind::String:
      return v.is<std::string>();
    case Kind::Vec3:
      return v.is<Vec3>();
    case Kind::Quat:
      return v.is<Quat>();
    case Kind::Color:
      return v.is<Color>();
    case Kind::Object:
      // A component reference also passes for an object parameter, and null passes for objects and
      // components, though not for templates.
      return v.isNull() || v.is<Ref<GameObject>>() || v.is<Ref<Component>>();
    case Kind::Component:
      return v.isNull() || v.is<Ref<Component>>();
    case Kind::Template:
      return v.is<TemplateRef>();
    case Kind::List:
      return v.is<Value::List>();
  }
  return false;
}

// The first live match in the object's component order wins, so with two components of one type
// the second is never chosen here.
Component* findComponent(GameObject& o, const TypeInfo& type) {
  for (auto& c : o.components())
    if (!c->isDestroyed() && c->type().isA(type)) return c.get();
  return nullptr;
}

}  // namespace

// Works for half-filled bindings too, since warnings print ones that failed to resolve: a missing
// target shows as "?", a missing type as "*".
std::string UiBinding::describe() const {
  std::string path = target ? objectPath(*target) : std::string("?");
  return fmt::format("{}:{}.{}", path, type.empty() ? std::string("*") : type, method);
}

// Fills `b` step by step and leaves what it has found in place on failure. readJson relies on
// this: a set info tells it that the method exists and only the arguments did not fit.
bool UiEventBase::resolve(UiBinding& b, GameObject& target, std::span<const TypeDesc> eventParams,
                          bool argsGiven, std::string& error) {
  b.target = &target;
  Component* c = nullptr;
  if (!b.type.empty()) {
    const TypeInfo* t = TypeRegistry::instance().find(b.type);
    if (!t) {
      error = fmt::format("unknown component type '{}'", b.type);
      return false;
    }
    c = findComponent(target, *t);
    if (!c) {
      error = fmt::format("object '{}' has no {} component", target.name, b.type);
      return false;
    }
    // Looked up on the type of the component found, which may be more specific than the type the
    // binding names.
    b.info = c->type().method(b.method);
    if (!b.info) {
      error = fmt::format("{} has no method '{}'", b.type, b.method);
      return false;
    }
  } else {
    // With no type given, the first live component that has the method is taken, and its type name
    // is written into the binding for later messages.
    for (auto& comp : target.components()) {
      if (comp->isDestroyed()) continue;
      if (const MethodInfo* m = comp->type().method(b.method)) {
        c = comp.get();
        b.info = m;
        b.type = comp->typeName();
        break;
      }
    }
    if (!c) {
      error = fmt::format("no component of '{}' has a method '{}'", target.name, b.method);
      return false;
    }
  }
  b.component = c;
  const auto& params = b.info->params;
  if (argsGiven) {
    // The count must match exactly before the values are compared by position below.
    if (params.size() != b.args.size()) {
      error = fmt::format("{}.{} takes {} argument(s) ({}), the binding gives {}", b.type, b.method,
                          params.size(), paramList(params), b.args.size());
      return false;
    }
    for (size_t i = 0; i < params.size(); ++i)
      if (!valueFits(b.args[i], params[i])) {
        error = fmt::format("{}.{} argument {}: expected {}, got {}", b.type, b.method, i,
                            params[i].describe(), b.args[i].describe());
        return false;
      }
    b.passEventValue = false;
    return true;
  }
  // A method without parameters fits any event; the event's values are then left out.
  if (params.empty()) {
    b.passEventValue = false;
    return true;
  }
  // Without fixed arguments, the event's parameters must match in number and kind: a Float event
  // fits a method taking one Int, but not one taking a String or two Ints.
  bool fits = params.size() == eventParams.size();
  for (size_t i = 0; fits && i < params.size(); ++i) fits = kindsFit(params[i], eventParams[i]);
  if (!fits) {
    error = fmt::format("{}.{} takes {} argument(s) ({}); give them in \"args\"", b.type, b.method,
                        params.size(), paramList(params));
    return false;
  }
  b.passEventValue = true;
  return true;
}

// Clears `out` first and stops at the first bad entry, so after a failure `out` still holds the
// bindings read before it. Null means no bindings.
bool UiEventBase::readJson(const json& j, const JsonFieldContext& ctx,
                           std::span<const TypeDesc> eventParams, UiEventBase& out,
                           std::string& error) {
  out.bindings_.clear();
  if (j.is_null()) return true;
  if (!j.is_array()) {
    error = "expected a list of bindings [{\"target\": ..., \"method\": ...}]";
    return false;
  }
  for (size_t i = 0; i < j.size(); ++i) {
    const json& b = j[i];
    // May run before the keys have been checked, so it tests each one before using it. A message
    // looks like "binding 0 (Menu:*.open): ...". It returns false so that callers can return its
    // result directly.
    auto bad = [&](const std::string& what) {
      std::string label;
      if (b.is_object()) {
        std::string target = b.contains("target") && b["target"].is_string()
                                 ? b["target"].get<std::string>()
                                 : std::string(".");
        std::string type = b.contains("type") && b["type"].is_string()
                               ? b["type"].get<std::string>()
                               : std::string("*");
        std::string method = b.contains("method") && b["method"].is_string()
                                 ? b["method"].get<std::string>()
                                 : std::string("?");
        label = fmt::format(" ({}:{}.{})", target, type, method);
      }
      error = fmt::format("binding {}{}: {}", i, label, what);
      return false;
    };
    if (!b.is_object()) return bad("expected {\"target\": ..., \"method\": ...}");
    // Unknown keys are refused so that a misspelt "args" does not go unnoticed; "comment" is
    // allowed and has no effect.
    for (auto& [key, v] : b.items())
      if (key != "target" && key != "type" && key != "method" && key != "args" && key != "comment")
        return bad(fmt::format("unknown key \"{}\"", key));
    if (!b.contains("method") || !b["method"].is_string()) return bad("needs \"method\": name");
    if (b.contains("type") && !b["type"].is_string()) return bad("\"type\" must be a text");
    if (b.contains("target") && !b["target"].is_string())
      return bad("\"target\" must be an object path");
    if (b.contains("args") && !b["args"].is_array()) return bad("\"args\" must be a list");

    GameObject* target = nullptr;
    std::string path = b.contains("target") ? b["target"].get<std::string>() : std::string();
    if (path.empty() || path == ".") {
      // No target: the element's own object.
      target = ctx.component ? &ctx.component->gameObject() : nullptr;
      // An explicit "." goes to the resolver when there is one, while a missing or empty target
      // stays with the element's own object.
      if (!path.empty() && ctx.resolve) target = ctx.resolve(path);
    } else if (ctx.resolve) {
      target = ctx.resolve(path);
    }
    if (!target) return bad(fmt::format("no object at path '{}'", path));

    UiBinding binding;
    binding.type = b.contains("type") ? b["type"].get<std::string>() : std::string();
    binding.method = b["method"].get<std::string>();
    bool argsGiven = b.contains("args");
    std::string err;
    // Find the method first so that the arguments are read as its parameters.
    UiBinding probe = binding;
    // This trial run gives no arguments, so it may fail just because the method wants some. That
    // is no error yet: only a missing method stops here, and the call below checks the rest. It
    // runs on a copy because resolve writes into its binding.
    if (!resolve(probe, *target, eventParams, false, err) && probe.info == nullptr) return bad(err);
    if (argsGiven) {
      const json& args = b["args"];
      const auto& params = probe.info->params;
      // Checked before the loop, which indexes params by argument number.
      if (args.size() != params.size())
        return bad(fmt::format("{}.{} takes {} argument(s) ({}), the binding gives {}", probe.type,
                               binding.method, params.size(), paramList(params), args.size()));
      for (size_t a = 0; a < args.size(); ++a) {
        Value v;
        // The parameter's description decides how the JSON is read, so object paths become
        // references here and the call needs no lookup later.
        if (!jsonToValue(args[a], params[a], ctx.resolve, ctx.templateExists, v, err))
          return bad(fmt::format("{}.{} argument {}: {}", probe.type, binding.method, a, err));
        binding.args.push_back(std::move(v));
      }
    }
    if (!resolve(binding, *target, eventParams, argsGiven, err)) return bad(err);
    out.bindings_.push_back(std::move(binding));
  }
  return true;
}

Value UiEventBase::toValue() const {
  Value::List list;
  for (auto& b : bindings_) {
    Value::List args(b.args.begin(), b.args.end());
    list.push_back(Value(
        Value::List{Value(b.target), Value(b.type), Value(b.method), Value(std::move(args))}));
  }
  return Value(std::move(list));
}

// Takes a list of bindings, each a list of target, type, method and optionally arguments. Three
// parts leave the arguments to the event; four make them fixed, even when that fourth list is
// empty. The result is gathered in `made`, so a refused value leaves `out` unchanged.
bool UiEventBase::fromValue(const Value& v, std::span<const TypeDesc> eventParams,
                            UiEventBase& out) {
  if (v.isNull()) {
    out.bindings_.clear();
    return true;
  }
  auto list = v.as<Value::List>();
  if (!list) return false;
  std::vector<UiBinding> made;
  for (auto& e : *list) {
    auto parts = e.as<Value::List>();
    if (!parts || parts->size() < 3 || parts->size() > 4) return false;
    GameObject* target = nullptr;
    if (auto o = (*parts)[0].as<Ref<GameObject>>()) target = o->get();
    auto type = (*parts)[1].as<std::string>();
    auto method = (*parts)[2].as<std::string>();
    // One binding without a target, type or method refuses the whole value.
    if (!target || !type || !method) return false;
    UiBinding b;
    b.type = *type;
    b.method = *method;
    bool argsGiven = parts->size() == 4;
    if (argsGiven) {
      auto args = (*parts)[3].as<Value::List>();
      if (!args) return false;
      b.args = *args;
    }
    std::string err;
    if (!resolve(b, *target, eventParams, argsGiven, err)) {
      log::warning("binding {}: {}", b.describe(), err);
      return false;
    }
    made.push_back(std::move(b));
  }
  out.bindings_ = std::move(made);
  return true;
}

// The event's own values are never passed to a method bound this way: one with parameters needs
// exactly that many in `args`, and an empty `args` fits only a method without parameters.
bool UiEventBase::bind(Component& target, std::string_view method, std::vector<Value> args) {
  UiBinding b;
  b.type = target.typeName();
  b.method = std::string(method);
  b.args = std::move(args);
  std::string err;
  // Bound from code: the arguments are always the given ones.
  if (!resolve(b, target.gameObject(), {}, true, err)) {
    log::warning("binding {}: {}", b.describe(), err);
    return false;
  }
  // resolve picks the first component of that type on the object; this points the binding at the
  // one the caller gave.
  b.component = &target;
  bindings_.push_back(std::move(b));
  return true;
}

// The returned id is what unlisten takes. clear does not reset the counter, so an id from before
// it cannot remove a later listener.
int UiEventBase::listenValues(Listener fn) {
  int id = nextId_++;
  listeners_.push_back({id, std::move(fn)});
  return id;
}

// An unknown id does nothing. Removal during invokeValues takes effect from the next event, since
// the running one works on its copy.
void UiEventBase::unlisten(int id) {
  std::erase_if(listeners_, [id](const Entry& e) { return e.id == id; });
}

void UiEventBase::clear() {
  bindings_.clear();
  listeners_.clear();
}

void UiEventBase::invokeValues(std::span<const Value> eventValues) const {
  // Copies: a callee may rewire this very list.
  std::vector<UiBinding> bindings = bindings_;
  std::vector<Entry> listeners = listeners_;
  for (auto& b : bindings) {
    // Asked just before each call, because an earlier callee in this pass may have removed the
    // component; a binding left without one is skipped silently.
    Component* c = b.component.get();
    if (!c || !b.info) continue;
    bool ok = b.passEventValue ? b.info->invoke(*c, eventValues, nullptr)
                               : b.info->invoke(*c, b.args, nullptr);
    // Logged once per message, so an event that fires often does not fill the log. The remaining
    // bindings and listeners still run.
    if (!ok) log::once(log::Level::Warning, fmt::format("binding {}: call failed", b.describe()));
  }
  for (auto& l : listeners) l.fn(eventValues);
}

}  // namespace kostka
