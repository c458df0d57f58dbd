/*
 * Names, compares, prints and converts wire values. Comparison, printing and toEngine() first
 * settle the kind and then dereference as<T>(), which is non-null only because the kind was just
 * checked; finite() visits the variant instead. Arrays and tables are handled by recursion, so the
 * call depth follows the nesting of the value. Both conversions can fail, and a failure anywhere
 * inside a list fails the whole conversion.
 */
#include "platform/net/value.h"

#include <cmath>
#include <type_traits>

#include <fmt/format.h>

namespace kostka::net {

const char* kindName(ValueKind kind) {
  switch (kind) {
    case ValueKind::Nil:
      return "nil";
    case ValueKind::Byte:
      return "byte";
    case ValueKind::Bool:
      return "bool";
    case ValueKind::Int:
      return "int";
    case ValueKind::Float:
      return "float";
    case ValueKind::Double:
      return "double";
    case ValueKind::Text:
      return "text";
    case ValueKind::Vec3:
      return "vec3";
    case ValueKind::Quat:
      return "quat";
    case ValueKind::Array:
      return "array";
    case ValueKind::Table:
      return "table";
  }
  // Reached only by a number outside the enum, such as one cast from a raw byte. With no default
  // label above, a compiler can still warn about a new kind that has no name.
  return "?";
}

// Floats, doubles and rotations compare by the language's ==, so a value holding NaN is not equal
// even to itself, while 0.0 equals -0.0.
bool Value::operator==(const Value& o) const {
  if (kind() != o.kind()) return false;
  switch (kind()) {
    case ValueKind::Nil:
      return true;
    case ValueKind::Byte:
      return *as<uint8_t>() == *o.as<uint8_t>();
    case ValueKind::Bool:
      return *as<bool>() == *o.as<bool>();
    case ValueKind::Int:
      return *as<int32_t>() == *o.as<int32_t>();
    case ValueKind::Float:
      return *as<float>() == *o.as<float>();
    case ValueKind::Double:
      return *as<double>() == *o.as<double>();
    case ValueKind::Text:
      return *as<std::string>() == *o.as<std::string>();
    case ValueKind::Vec3:
      return *as<Vec3>() == *o.as<Vec3>();
    // Component by component, not as rotations: q and -q turn a vector the same way but are
    // unequal here.
    case ValueKind::Quat: {
      const Quat &a = *as<Quat>(), &b = *o.as<Quat>();
      return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
    }
    // The container's == compares sizes and then elements, which comes back to this operator: [1b]
    // and [1] differ because their elements' kinds do.
    case ValueKind::Array:
      return *as<Array>() == *o.as<Array>();
    case ValueKind::Table:
      return *as<Table>() == *o.as<Table>();
  }
  return false;
}

std::string Value::describe() const {
  switch (kind()) {
    case ValueKind::Nil:
      return "nil";
    case ValueKind::Byte:
      return fmt::format("{}b", *as<uint8_t>());
    case ValueKind::Bool:
      return *as<bool>() ? "true" : "false";
    case ValueKind::Int:
      return fmt::format("{}", *as<int32_t>());
    case ValueKind::Float:
      return fmt::format("{}f", *as<float>());
    case ValueKind::Double:
      return fmt::format("{}d", *as<double>());
    case ValueKind::Text:
      // The text is not escaped, so a quote inside it appears as it is; the result is for reading,
      // not for parsing back.
      return fmt::format("\"{}\"", *as<std::string>());
    case ValueKind::Vec3: {
      Vec3 v = *as<Vec3>();
      return fmt::format("({}, {}, {})", v.x, v.y, v.z);
    }
    case ValueKind::Quat: {
      Quat q = *as<Quat>();
      return fmt::format("({}, {}, {}, {})", q.x, q.y, q.z, q.w);
    }
    case ValueKind::Array: {
      std::string s = "[";
      // A length above 1 means an element is already there, since s starts as the bracket alone:
      // "[", then "[1b", then "[1b, 2".
      for (const Value& e : *as<Array>()) s += (s.size() > 1 ? ", " : "") + e.describe();
      return s + "]";
    }
    case ValueKind::Table: {
      std::string s = "{";
      for (const auto& [k, e] : *as<Table>())
        s += (s.size() > 1 ? ", " : "") + k + ": " + e.describe();
      return s + "}";
    }
  }
  return "?";
}

bool finite(const Value& v) {
  return std::visit(
      [](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        // if constexpr compiles just the branch that fits the held type; with a plain if, x.x
        // would not compile for a string. Types not named here, such as ints and text, count as
        // finite.
        if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>)
          return bool(std::isfinite(x));
        else if constexpr (std::is_same_v<T, Vec3>)
          return std::isfinite(x.x) && std::isfinite(x.y) && std::isfinite(x.z);
        else if constexpr (std::is_same_v<T, Quat>)
          return std::isfinite(x.x) && std::isfinite(x.y) && std::isfinite(x.z) &&
                 std::isfinite(x.w);
        else if constexpr (std::is_same_v<T, Array>)
          return finite(x);
        else if constexpr (std::is_same_v<T, Table>) {
          for (const auto& [k, e] : x)
            if (!finite(e)) return false;
          return true;
        } else
          return true;
      },
      v.storage());
}

// Stops at the first bad element; an empty array is finite. Nested arrays come back here through
// the overload for a single value.
bool finite(const Array& a) {
  for (const Value& e : a)
    if (!finite(e)) return false;
  return true;
}

// On false, out keeps what it held before, because nested results are built in locals and assigned
// last.
bool toEngine(const Value& in, kostka::Value& out) {
  switch (in.kind()) {
    case ValueKind::Nil:
      out = kostka::Value();
      return true;
    case ValueKind::Byte:
      // The byte kind is lost here: 3b becomes the int 3, and fromEngine() gives back an int.
      out = kostka::Value(int(*in.as<uint8_t>()));
      return true;
    case ValueKind::Bool:
      out = kostka::Value(*in.as<bool>());
      return true;
    case ValueKind::Int:
      out = kostka::Value(int(*in.as<int32_t>()));
      return true;
    case ValueKind::Float:
      out = kostka::Value(*in.as<float>());
      return true;
    case ValueKind::Double:
      // Narrowing keeps about seven significant digits, and the way back yields a float, so a
      // double does not survive a round trip as an equal value.
      out = kostka::Value(float(*in.as<double>()));
      return true;
    case ValueKind::Text:
      out = kostka::Value(*in.as<std::string>());
      return true;
    case ValueKind::Vec3:
      out = kostka::Value(*in.as<Vec3>());
      return true;
    case ValueKind::Quat:
      out = kostka::Value(*in.as<Quat>());
      return true;
    case ValueKind::Array: {
      kostka::Value::List list;
      for (const Value& e : *in.as<Array>()) {
        kostka::Value x;
        // One table anywhere inside is enough to refuse the list: [1, {k: 2}] gives false although
        // the 1 converted.
        if (!toEngine(e, x)) return false;
        list.push_back(std::move(x));
      }
      out = kostka::Value(std::move(list));
      return true;
    }
    case ValueKind::Table:
      return false;
  }
  return false;
}

// Probes the engine value one type at a time; the first that answers decides the kind. Each return
// uses the comma operator: out is assigned first, then true is returned.
bool fromEngine(const kostka::Value& in, Value& out) {
  if (in.isNull()) return out = Value(), true;
  if (auto b = in.as<bool>()) return out = Value(*b), true;
  if (auto i = in.as<int>()) return out = Value(int32_t(*i)), true;
  if (auto f = in.as<float>()) return out = Value(*f), true;
  if (auto s = in.as<std::string>()) return out = Value(*s), true;
  if (auto v = in.as<Vec3>()) return out = Value(*v), true;
  if (auto q = in.as<Quat>()) return out = Value(*q), true;
  if (auto l = in.as<kostka::Value::List>()) {
    Array a;
    for (const kostka::Value& e : *l) {
      Value x;
      if (!fromEngine(e, x)) return false;
      a.push_back(std::move(x));
    }
    // Assigned after the whole list has converted, so a failing element leaves out untouched.
    return out = Value(std::move(a)), true;
  }
  return false;
}

}  // namespace kostka::net
