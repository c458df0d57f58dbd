#pragma once
// The one registry of component types: the fields a scene may set and the methods that may be
// called by name (scheduled calls, routines, remote calls, UI bindings, animation events).
// Each component registers itself at the bottom of its own file:
//
//   KOSTKA_REGISTER(strzelajZbroni) {
//     t.field("predkosc", &strzelajZbroni::predkosc);
//     t.method("strzelaj", &strzelajZbroni::strzelaj);
//   }
#include <concepts>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/component.h"
#include "engine/value.h"

namespace kostka {

// What a field that reads its own JSON shape gets from the scene builder.
struct JsonFieldContext {
  Component* component = nullptr;  // the component being built (its object is set)
  // Looks up an object path in the file's scope (scene root or template root).
  std::function<GameObject*(std::string_view)> resolve;
  std::function<bool(std::string_view)> templateExists;
};

struct FieldInfo {
  std::string name;
  TypeDesc desc;
  std::function<bool(Component&, const Value&)> set;
  std::function<Value(const Component&)> get;
  // Set for field types whose codec has fromJson (bindings, animation graphs): scene loading
  // then reads the JSON through it instead of the generic conversion.
  std::function<bool(Component&, const nlohmann::json&, const JsonFieldContext&,
                     std::string& error)>
      setJson;
};

struct MethodInfo {
  std::string name;
  std::vector<TypeDesc> params;
  bool isRoutine = false;
  // Converts the arguments (false when they do not fit) and calls the method. A routine method
  // is started as a routine of the component under the method's name.
  std::function<bool(Component&, std::span<const Value>, Value* result)> invoke;
};

struct TypeInfo {
  std::string name;
  std::type_index cppType = typeid(void);
  std::function<std::unique_ptr<Component>()> create;
  std::vector<FieldInfo> fields;
  std::vector<MethodInfo> methods;
  bool hasFrame = false, hasPhysicsStep = false, hasAfterFrame = false, hasOverlay = false;
  // Which user interface hooks the type overrides, so pointer events find their handlers.
  bool handlesPointer = false;  // pointerDown / pointerUp
  bool handlesClick = false;    // pointerClicked
  bool handlesDrag = false;     // dragBegan / dragged / dragEnded
  bool handlesDrop = false;     // dropped
  // The registered base type whose fields and methods this type also has.
  std::type_index base = typeid(void);

  // Looks in this type, then in its base types.
  const FieldInfo* field(std::string_view n) const;
  const MethodInfo* method(std::string_view n) const;
  const TypeInfo* baseType() const;
  bool isA(const TypeInfo& other) const;
};

class TypeRegistry {
 public:
  static TypeRegistry& instance();
  TypeInfo& add(std::string name, std::type_index cppType);
  const TypeInfo* find(std::string_view name) const;
  const TypeInfo* find(std::type_index cppType) const;
  std::vector<const TypeInfo*> all() const;

 private:
  std::vector<std::unique_ptr<TypeInfo>> types_;
};

namespace detail {

template <class Arg>
using Bare = std::remove_cvref_t<Arg>;

template <class... Args, size_t... I>
bool convertArgs([[maybe_unused]] std::span<const Value> in, std::tuple<Bare<Args>...>& out,
                 std::index_sequence<I...>) {
  return (ValueCodec<Bare<Args>>::from(in[I], std::get<I>(out)) && ...);
}

}  // namespace detail

template <class T>
class TypeBuilder {
 public:
  explicit TypeBuilder(TypeInfo& info) : info_(info) {}

  template <class F>
  TypeBuilder& field(std::string name, F T::*member) {
    FieldInfo f;
    f.name = std::move(name);
    f.desc = ValueCodec<F>::desc();
    f.set = [member](Component& c, const Value& v) {
      return ValueCodec<F>::from(v, static_cast<T&>(c).*member);
    };
    f.get = [member](const Component& c) {
      return ValueCodec<F>::to(static_cast<const T&>(c).*member);
    };
    if constexpr (requires(const nlohmann::json& j, const JsonFieldContext& ctx, F& out,
                           std::string& e) {
                    { ValueCodec<F>::fromJson(j, ctx, out, e) } -> std::same_as<bool>;
                  }) {
      f.setJson = [member](Component& c, const nlohmann::json& j, const JsonFieldContext& ctx,
                           std::string& error) {
        return ValueCodec<F>::fromJson(j, ctx, static_cast<T&>(c).*member, error);
      };
    }
    info_.fields.push_back(std::move(f));
    return *this;
  }

  // A field whose reads and writes go through accessors.
  template <class F>
  TypeBuilder& property(std::string name, F (T::*getter)() const, void (T::*setter)(F)) {
    FieldInfo f;
    f.name = std::move(name);
    f.desc = ValueCodec<std::remove_cvref_t<F>>::desc();
    f.set = [setter](Component& c, const Value& v) {
      std::remove_cvref_t<F> x{};
      if (!ValueCodec<std::remove_cvref_t<F>>::from(v, x)) return false;
      (static_cast<T&>(c).*setter)(x);
      return true;
    };
    f.get = [getter](const Component& c) {
      return ValueCodec<std::remove_cvref_t<F>>::to((static_cast<const T&>(c).*getter)());
    };
    using Bare = std::remove_cvref_t<F>;
    if constexpr (requires(const nlohmann::json& j, const JsonFieldContext& ctx, Bare& out,
                           std::string& e) {
                    { ValueCodec<Bare>::fromJson(j, ctx, out, e) } -> std::same_as<bool>;
                  }) {
      f.setJson = [setter](Component& c, const nlohmann::json& j, const JsonFieldContext& ctx,
                           std::string& error) {
        Bare x{};
        if (!ValueCodec<Bare>::fromJson(j, ctx, x, error)) return false;
        (static_cast<T&>(c).*setter)(x);
        return true;
      };
    }
    info_.fields.push_back(std::move(f));
    return *this;
  }

  template <class R, class... Args>
  TypeBuilder& method(std::string name, R (T::*fn)(Args...)) {
    MethodInfo m;
    m.name = name;
    (m.params.push_back(ValueCodec<detail::Bare<Args>>::desc()), ...);
    m.isRoutine = std::is_same_v<R, Routine>;
    m.invoke = [fn, name](Component& c, std::span<const Value> args, Value* result) {
      if (args.size() != sizeof...(Args)) return false;
      std::tuple<detail::Bare<Args>...> converted;
      if (!detail::convertArgs<Args...>(args, converted, std::index_sequence_for<Args...>{}))
        return false;
      T& self = static_cast<T&>(c);
      if constexpr (std::is_same_v<R, Routine>) {
        Routine r = std::apply([&](auto&... a) { return (self.*fn)(a...); }, converted);
        c.startRoutine(std::move(r), name);
      } else if constexpr (std::is_void_v<R>) {
        std::apply([&](auto&... a) { (self.*fn)(a...); }, converted);
      } else {
        R r = std::apply([&](auto&... a) { return (self.*fn)(a...); }, converted);
        if (result) *result = ValueCodec<std::remove_cvref_t<R>>::to(r);
      }
      return true;
    };
    info_.methods.push_back(std::move(m));
    return *this;
  }

  // Takes over the fields and methods of a registered base type.
  template <class Base>
  TypeBuilder& inherits() {
    static_assert(std::is_base_of_v<Base, T>);
    info_.base = typeid(Base);
    return *this;
  }

 private:
  TypeInfo& info_;
};

template <class T>
bool registerType(std::string name, void (*describe)(TypeBuilder<T>&)) {
  TypeInfo& info = TypeRegistry::instance().add(std::move(name), typeid(T));
  info.create = [] { return std::unique_ptr<Component>(new T()); };
  info.hasFrame = !std::is_same_v<decltype(&T::frame), decltype(&Component::frame)>;
  info.hasPhysicsStep =
      !std::is_same_v<decltype(&T::physicsStep), decltype(&Component::physicsStep)>;
  info.hasAfterFrame = !std::is_same_v<decltype(&T::afterFrame), decltype(&Component::afterFrame)>;
  info.hasOverlay = !std::is_same_v<decltype(&T::overlay), decltype(&Component::overlay)>;
  info.handlesPointer =
      !std::is_same_v<decltype(&T::pointerDown), decltype(&Component::pointerDown)> ||
      !std::is_same_v<decltype(&T::pointerUp), decltype(&Component::pointerUp)>;
  info.handlesClick =
      !std::is_same_v<decltype(&T::pointerClicked), decltype(&Component::pointerClicked)>;
  info.handlesDrag = !std::is_same_v<decltype(&T::dragBegan), decltype(&Component::dragBegan)> ||
                     !std::is_same_v<decltype(&T::dragged), decltype(&Component::dragged)> ||
                     !std::is_same_v<decltype(&T::dragEnded), decltype(&Component::dragEnded)>;
  info.handlesDrop = !std::is_same_v<decltype(&T::dropped), decltype(&Component::dropped)>;
  TypeBuilder<T> builder(info);
  describe(builder);
  return true;
}

}  // namespace kostka

#define KOSTKA_CONCAT2(a, b) a##b
#define KOSTKA_CONCAT(a, b) KOSTKA_CONCAT2(a, b)
// Registers a component type under a name; the block that follows describes it through `t`.
#define KOSTKA_REGISTER_AS(Type, Name)                                                   \
  static void KOSTKA_CONCAT(kostkaDescribe_, __LINE__)(::kostka::TypeBuilder<Type> & t); \
  [[maybe_unused]] static const bool KOSTKA_CONCAT(kostkaRegistered_, __LINE__) =        \
      ::kostka::registerType<Type>(Name, &KOSTKA_CONCAT(kostkaDescribe_, __LINE__));     \
  static void KOSTKA_CONCAT(kostkaDescribe_,                                             \
                            __LINE__)([[maybe_unused]] ::kostka::TypeBuilder<Type> & t)
#define KOSTKA_REGISTER(Type) KOSTKA_REGISTER_AS(Type, #Type)
