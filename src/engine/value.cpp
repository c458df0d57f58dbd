/*
 * Reads numbers and object references out of a Value with the few conversions allowed, and puts
 * values and expected types into words. A conversion that fails returns false and leaves the
 * output untouched, so a caller can keep its old value. Value::describe tells what is held,
 * TypeDesc::describe what is wanted.
 */
#include "engine/value.h"

#include <fmt/format.h>

#include <cmath>

#include "engine/game_object.h"

namespace kostka {

// A float 3.0 gives 3, while 2.5 is refused. NaN fails because it is unequal to itself, infinities
// fail the range test, and a bool is refused since as<int>() matches the held type exactly.
bool Value::toInt(int& out) const {
  if (auto i = as<int>()) return out = *i, true;
  if (auto f = as<float>()) {
    // Whole numbers only, and only those an int holds (converting others is undefined).
    if (std::floor(*f) != *f || *f < -2147483648.0f || *f >= 2147483648.0f) return false;
    out = int(*f);
    return true;
  }
  return false;
}

bool Value::toFloat(float& out) const {
  if (auto f = as<float>()) return out = *f, true;
  // Large integers may be rounded: 16777217 becomes 16777216.
  if (auto i = as<int>()) return out = float(*i), true;
  return false;
}

std::string Value::describe() const {
  // One overload for each alternative of Storage; a type added there needs one here too.
  struct V {
    std::string operator()(std::monostate) { return "null"; }
    std::string operator()(bool b) { return b ? "true" : "false"; }
    std::string operator()(int i) { return std::to_string(i); }
    std::string operator()(float f) { return fmt::format("{}", f); }
    std::string operator()(const std::string& s) { return "\"" + s + "\""; }
    std::string operator()(Vec3 v) { return fmt::format("({}, {}, {})", v.x, v.y, v.z); }
    std::string operator()(Quat q) { return fmt::format("({}, {}, {}, {})", q.x, q.y, q.z, q.w); }
    std::string operator()(Color c) {
      return fmt::format("rgba({}, {}, {}, {})", c.r, c.g, c.b, c.a);
    }
    std::string operator()(const Ref<GameObject>& o) {
      return o ? "object " + o->name : std::string("null");
    }
    std::string operator()(const Ref<Component>& c) {
      return c ? "component on " + c->gameObject().name : std::string("null");
    }
    std::string operator()(const TemplateRef& t) { return "template " + t.path; }
    std::string operator()(const List& l) {
      std::string s = "[";
      for (size_t i = 0; i < l.size(); ++i) s += (i ? ", " : "") + l[i].describe();
      return s + "]";
    }
  };
  return std::visit(V{}, v_);
}

std::string TypeDesc::describe() const {
  switch (kind) {
    case Kind::Bool:
      return "a boolean";
    case Kind::Int:
      return "an integer";
    case Kind::Float:
      return "a number";
    case Kind::String:
      return "a text";
    case Kind::Vec3:
      return "a vector [x, y, z]";
    case Kind::Quat:
      return "a rotation [x, y, z, w] or {\"euler\": [x, y, z]}";
    case Kind::Color:
      return "a colour [r, g, b(, a)] or \"#rrggbb\"";
    case Kind::Object:
      return "an object path";
    case Kind::Component:
      return "a path to an object with the component";
    case Kind::Template:
      return "a template resource path";
    case Kind::Enum: {
      std::string s = "one of";
      for (auto& n : enumNames) s += " \"" + n + "\"";
      // Three names end in "(or 0 to 2)", the range ValueCodec takes. The empty case comes first,
      // so size() - 1 can't wrap round.
      return enumNames.empty() ? "an enumeration number"
             : enumAnyNumber   ? s + " (or any number)"
                               : s + fmt::format(" (or 0 to {})", enumNames.size() - 1);
    }
    case Kind::List:
      return "a list of " + (element ? element->describe() : std::string("values"));
  }
  return "a value";
}

bool ValueCodec<Ref<GameObject>>::from(const Value& v, Ref<GameObject>& out) {
  if (v.isNull()) return out = {}, true;
  if (auto o = v.as<Ref<GameObject>>()) return out = *o, true;
  if (auto c = v.as<Ref<Component>>()) {
    // A component stands for the object it sits on. If it is gone, the result is an empty
    // reference and still a success.
    out = c->get() ? Ref<GameObject>(&c->get()->gameObject()) : Ref<GameObject>();
    return true;
  }
  return false;
}

}  // namespace kostka
