#pragma once
// Value: the one dynamic value type of the engine. Fields set from scene files, arguments of
// methods called by name, and values read by tools all travel as Values.
#include <string>
#include <type_traits>
#include <typeindex>
#include <variant>
#include <vector>

#include "engine/math.h"
#include "engine/object_ref.h"

namespace kostka {

class GameObject;
class Component;
struct TypeInfo;

// The resource path of an object template, e.g. "szesciany/c_trawa_klocek".
struct TemplateRef {
  std::string path;
  bool empty() const { return path.empty(); }
  bool operator==(const TemplateRef&) const = default;
};

class Value {
 public:
  using List = std::vector<Value>;
  using Storage = std::variant<std::monostate, bool, int, float, std::string, Vec3, Quat, Color,
                               Ref<GameObject>, Ref<Component>, TemplateRef, List>;

  Value() = default;
  template <class T, class = std::enable_if_t<std::is_constructible_v<Storage, T>>>
  Value(T v) : v_(std::move(v)) {}
  Value(double d) : v_(float(d)) {}
  Value(const char* s) : v_(std::string(s)) {}

  bool isNull() const { return std::holds_alternative<std::monostate>(v_); }
  template <class T>
  bool is() const {
    return std::holds_alternative<T>(v_);
  }
  template <class T>
  const T* as() const {
    return std::get_if<T>(&v_);
  }
  const Storage& storage() const { return v_; }

  // Numbers convert between int and float; everything else must match.
  bool toInt(int& out) const;
  bool toFloat(float& out) const;

  // A short readable form for logs and error messages.
  std::string describe() const;

 private:
  Storage v_;
};

// What a field or a parameter holds, so that text (scene files, scripts) can be turned into
// the right Value.
enum class Kind {
  Bool,
  Int,
  Float,
  String,
  Vec3,
  Quat,
  Color,
  Object,
  Component,
  Template,
  Enum,
  List
};

struct TypeDesc {
  Kind kind = Kind::Int;
  // For lists: the element's description.
  std::shared_ptr<const TypeDesc> element;
  // For component references: the component on an object that the reference means.
  Component* (*pickComponent)(GameObject&) = nullptr;
  std::type_index componentType = typeid(void);
  // For enumerations: the names of the values in order (may be empty: numbers only).
  std::vector<std::string> enumNames;
  // For enumerations whose code gives numbers past the names a meaning of their own.
  bool enumAnyNumber = false;

  std::string describe() const;
};

template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {
  using Target = T;
};
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {
  using Element = T;
};

// Conversion between C++ field and parameter types and Values.
template <class T>
struct ValueCodec;

#define KOSTKA_SIMPLE_CODEC(T, K)                        \
  template <>                                            \
  struct ValueCodec<T> {                                 \
    static TypeDesc desc() { return TypeDesc{Kind::K}; } \
    static Value to(const T& v) { return Value(v); }     \
    static bool from(const Value& v, T& out) {           \
      if (auto p = v.as<T>()) return out = *p, true;     \
      return false;                                      \
    }                                                    \
  };
KOSTKA_SIMPLE_CODEC(bool, Bool)
KOSTKA_SIMPLE_CODEC(std::string, String)
KOSTKA_SIMPLE_CODEC(Vec3, Vec3)
KOSTKA_SIMPLE_CODEC(Quat, Quat)
KOSTKA_SIMPLE_CODEC(Color, Color)
KOSTKA_SIMPLE_CODEC(TemplateRef, Template)
#undef KOSTKA_SIMPLE_CODEC

template <>
struct ValueCodec<int> {
  static TypeDesc desc() { return TypeDesc{Kind::Int}; }
  static Value to(int v) { return Value(v); }
  static bool from(const Value& v, int& out) { return v.toInt(out); }
};
template <>
struct ValueCodec<float> {
  static TypeDesc desc() { return TypeDesc{Kind::Float}; }
  static Value to(float v) { return Value(v); }
  static bool from(const Value& v, float& out) { return v.toFloat(out); }
};
template <>
struct ValueCodec<double> {
  static TypeDesc desc() { return TypeDesc{Kind::Float}; }
  static Value to(double v) { return Value(float(v)); }
  static bool from(const Value& v, double& out) {
    float f;
    if (!v.toFloat(f)) return false;
    out = f;
    return true;
  }
};

// Enumerations travel as ints; a type may name its values with EnumNames. Only the named
// values' numbers are taken, unless EnumNames also says `static constexpr bool anyNumber =
// true` (the code handles any number).
template <class E>
struct EnumNames {
  static std::vector<std::string> names() { return {}; }
};

template <>
struct ValueCodec<Ref<GameObject>> {
  static TypeDesc desc() { return TypeDesc{Kind::Object}; }
  static Value to(const Ref<GameObject>& v) { return Value(v); }
  static bool from(const Value& v, Ref<GameObject>& out);
};

template <class T>
struct ValueCodec {
  static TypeDesc desc() {
    if constexpr (std::is_enum_v<T>) {
      TypeDesc d{Kind::Enum};
      d.enumNames = EnumNames<T>::names();
      if constexpr (requires { EnumNames<T>::anyNumber; })
        d.enumAnyNumber = EnumNames<T>::anyNumber;
      return d;
    } else if constexpr (IsRef<T>::value) {
      using C = typename IsRef<T>::Target;
      static_assert(std::is_base_of_v<Component, C>, "Ref fields hold objects or components");
      TypeDesc d{Kind::Component};
      d.pickComponent = &pick<C>;
      d.componentType = typeid(C);
      return d;
    } else if constexpr (IsVector<T>::value) {
      TypeDesc d{Kind::List};
      d.element = std::make_shared<TypeDesc>(ValueCodec<typename IsVector<T>::Element>::desc());
      return d;
    } else {
      static_assert(sizeof(T) == 0, "no Value conversion for this type");
    }
  }
  static Value to(const T& v) {
    if constexpr (std::is_enum_v<T>) {
      return Value(int(v));
    } else if constexpr (IsRef<T>::value) {
      return Value(Ref<Component>(v.get()));
    } else {
      Value::List list;
      for (const auto& e : v) list.push_back(ValueCodec<typename IsVector<T>::Element>::to(e));
      return Value(std::move(list));
    }
  }
  static bool from(const Value& v, T& out) {
    if constexpr (std::is_enum_v<T>) {
      int i;
      if (!v.toInt(i)) return false;
      // A number past the named values would index past the tables kept per value.
      static const TypeDesc d = desc();
      if (!d.enumAnyNumber && !d.enumNames.empty() && (i < 0 || i >= int(d.enumNames.size())))
        return false;
      out = T(i);
      return true;
    } else if constexpr (IsRef<T>::value) {
      using C = typename IsRef<T>::Target;
      if (v.isNull()) return out = T(), true;
      if (auto c = v.as<Ref<Component>>()) {
        if (!c->get()) return out = T(), true;
        auto* t = dynamic_cast<C*>(c->get());
        if (!t) return false;
        out = T(t);
        return true;
      }
      return false;
    } else {
      auto list = v.as<Value::List>();
      if (!list) return false;
      T result;
      for (const auto& e : *list) {
        typename IsVector<T>::Element x{};
        if (!ValueCodec<typename IsVector<T>::Element>::from(e, x)) return false;
        result.push_back(std::move(x));
      }
      out = std::move(result);
      return true;
    }
  }

 private:
  template <class C>
  static Component* pick(GameObject& o);
};

}  // namespace kostka
