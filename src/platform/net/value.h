#pragma once
// net::Value: a typed value that crosses the wire unchanged. A byte stays a byte, a float a
// float and a double a double, so a reader can insist on exactly the type the writer used.
// Kinds: nil, byte (8-bit unsigned), bool, int (32-bit signed), float, double, text, Vec3,
// Quat, array of values, and table (text keys, kept in key order).
//
// It is the network's own type, separate from the engine's Value (which has no byte, double
// or table); toEngine()/fromEngine() convert where the two overlap.
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "engine/math.h"
#include "engine/value.h"

namespace kostka::net {

enum class ValueKind : uint8_t {
  Nil,
  Byte,
  Bool,
  Int,
  Float,
  Double,
  Text,
  Vec3,
  Quat,
  Array,
  Table
};
const char* kindName(ValueKind kind);

class Value;
using Array = std::vector<Value>;
using Table = std::map<std::string, Value, std::less<>>;

class Value {
 public:
  using Storage = std::variant<std::monostate, uint8_t, bool, int32_t, float, double, std::string,
                               Vec3, Quat, Array, Table>;

  Value() = default;
  Value(uint8_t b) : v_(b) {}
  Value(bool b) : v_(b) {}
  Value(int32_t i) : v_(i) {}
  Value(float f) : v_(f) {}
  Value(double d) : v_(d) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(Vec3 v) : v_(v) {}
  Value(Quat q) : v_(q) {}
  Value(const Array& a) : v_(std::in_place_type<Array>, a) {}
  Value(Array&& a) : v_(std::in_place_type<Array>, std::move(a)) {}
  Value(const Table& t) : v_(std::in_place_type<Table>, t) {}
  Value(Table&& t) : v_(std::in_place_type<Table>, std::move(t)) {}

  ValueKind kind() const { return ValueKind(v_.index()); }
  bool isNil() const { return kind() == ValueKind::Nil; }
  template <class T>
  bool is() const {
    return std::holds_alternative<T>(v_);
  }
  // The value when it holds exactly T, else nullptr.
  template <class T>
  const T* as() const {
    return std::get_if<T>(&v_);
  }
  template <class T>
  T* as() {
    return std::get_if<T>(&v_);
  }
  const Storage& storage() const { return v_; }

  // Exact equality: kinds must match (the byte 1 is not the int 1).
  bool operator==(const Value& o) const;
  bool operator!=(const Value& o) const { return !(*this == o); }

  // A short readable form for logs: 3, 3b, 1.5f, 1.5d, "text", (1, 2, 3), [a, b], {k: v}.
  std::string describe() const;

 private:
  Storage v_;
};

// Shorthand for a byte value (a plain integer literal makes an int).
inline Value byteValue(uint8_t b) {
  return Value(b);
}

// No NaN or infinity in the value or anything it holds (floats, doubles, vectors, rotations).
bool finite(const Value& v);
bool finite(const Array& a);

// Conversion to and from the engine's Value: bool, int, float, text, Vec3, Quat and lists map
// one to one; a byte becomes an int and a double a float; a table, a template, an object or
// component reference has no counterpart (false).
bool toEngine(const Value& in, kostka::Value& out);
bool fromEngine(const kostka::Value& in, Value& out);

}  // namespace kostka::net
