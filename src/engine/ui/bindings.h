#pragma once
// Bindings: what a UI element calls when it is clicked, pressed, switched or submitted. A
// binding names a target object, a component type on it, a registered method and its
// arguments; scene files write them as
//
//   "onClick": [{"target": "Gracz", "type": "strzelajZbroni", "method": "strzelaj",
//                "args": [true]}]
//
// and they are checked when the scene loads: a missing object, component or method, or
// arguments that do not fit the method, fail the load naming the binding. Without "args", a
// method taking the event's own value (a toggle's state, a field's text) receives it. Game
// code may also add plain C++ listeners at run time.
#include <array>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/object_ref.h"
#include "engine/reflection.h"
#include "engine/value.h"

namespace kostka {

struct UiBinding {
  Ref<GameObject> target;
  std::string type;    // registered component type name
  std::string method;  // registered method name
  std::vector<Value> args;
  bool passEventValue = false;  // no "args": the method takes the event's values
  Ref<Component> component;     // resolved when the binding was made
  const MethodInfo* info = nullptr;
  // "Target/Path:type.method", for messages.
  std::string describe() const;
};

class UiEventBase {
 public:
  using Listener = std::function<void(std::span<const Value>)>;

  const std::vector<UiBinding>& bindings() const { return bindings_; }
  // Binds a registered method of a component; false (and logged) when the method is unknown
  // or the arguments do not fit it.
  bool bind(Component& target, std::string_view method, std::vector<Value> args = {});
  // A C++ listener, given the event's values; returns an id for unlisten().
  int listenValues(Listener fn);
  void unlisten(int id);
  // Removes every binding and listener.
  void clear();
  bool empty() const { return bindings_.empty() && listeners_.empty(); }
  size_t size() const { return bindings_.size() + listeners_.size(); }

  // Reads the scene-file form; `eventParams` are the values the event hands out.
  static bool readJson(const nlohmann::json& j, const JsonFieldContext& ctx,
                       std::span<const TypeDesc> eventParams, UiEventBase& out, std::string& error);
  // The Value form: a list of [target object, type, method, [args...]].
  Value toValue() const;
  static bool fromValue(const Value& v, std::span<const TypeDesc> eventParams, UiEventBase& out);

 protected:
  // Calls every binding, then every listener. Safe when a callee changes this list.
  void invokeValues(std::span<const Value> eventValues) const;
  static bool resolve(UiBinding& b, GameObject& target, std::span<const TypeDesc> eventParams,
                      bool argsGiven, std::string& error);

 private:
  std::vector<UiBinding> bindings_;
  struct Entry {
    int id;
    Listener fn;
  };
  std::vector<Entry> listeners_;
  int nextId_ = 1;
};

template <class... EventArgs>
class UiEventOf : public UiEventBase {
 public:
  void invoke(const EventArgs&... a) const {
    std::array<Value, sizeof...(EventArgs)> values{ValueCodec<EventArgs>::to(a)...};
    invokeValues(values);
  }
  int listen(std::function<void(const EventArgs&...)> fn) {
    return listenValues([fn = std::move(fn)](std::span<const Value> v) {
      call(fn, v, std::index_sequence_for<EventArgs...>{});
    });
  }
  static std::vector<TypeDesc> params() { return {ValueCodec<EventArgs>::desc()...}; }

 private:
  template <size_t... I>
  static void call(const std::function<void(const EventArgs&...)>& fn, std::span<const Value> v,
                   std::index_sequence<I...>) {
    std::tuple<EventArgs...> args;
    if (v.size() != sizeof...(EventArgs)) return;
    if ((ValueCodec<EventArgs>::from(v[I], std::get<I>(args)) && ...)) std::apply(fn, args);
  }
};

using UiEvent = UiEventOf<>;
using BoolEvent = UiEventOf<bool>;
using TextEvent = UiEventOf<std::string>;

template <class... EventArgs>
struct ValueCodec<UiEventOf<EventArgs...>> {
  using E = UiEventOf<EventArgs...>;
  static TypeDesc desc() {
    TypeDesc d{Kind::List};
    d.element = std::make_shared<TypeDesc>(TypeDesc{Kind::List});
    return d;
  }
  static Value to(const E& e) { return e.toValue(); }
  static bool from(const Value& v, E& out) {
    auto p = E::params();
    return UiEventBase::fromValue(v, p, out);
  }
  static bool fromJson(const nlohmann::json& j, const JsonFieldContext& ctx, E& out,
                       std::string& error) {
    auto p = E::params();
    return UiEventBase::readJson(j, ctx, p, out, error);
  }
};

}  // namespace kostka
