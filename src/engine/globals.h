#pragma once
// Global targets: state that is not a component (the game's state a world owns, or a
// process-wide variable) made reachable by name, with fields to read and write and methods to
// call, the way the component registry makes components reachable. Tools (the scenario runner)
// read this registry, in the world they run, and know nothing of the game. The state registers
// itself beside its own definition:
//
//   KOSTKA_REGISTER_GLOBAL(dane) {
//     t.field("hpWartosc", &dane::hpWartosc);       // a field of dane::of(world)
//     t.field("monety", &dane::monety);             // Ref<Label>: queries follow it
//     t.method("hpGracza", &dane::hpGracza);        // a member function of dane::of(world)
//     t.method("zapisz", &zapisz);                  // a function, given the World& if it asks
//   }
//
// Also here: the sounds the game played, which tools read back (see noteGameSound below).
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/reflection.h"
#include "engine/value.h"

namespace kostka {

class World;

struct GlobalField {
  std::string name;
  TypeDesc desc;
  std::function<Value(World&)> get;
  // Converts and stores the value; false when it does not fit the field.
  std::function<bool(World&, const Value&)> set;
};

struct GlobalMethod {
  std::string name;
  std::vector<TypeDesc> params;
  // Converts the arguments (false when they do not fit) and calls the function.
  std::function<bool(World&, std::span<const Value>, Value* result)> invoke;
};

struct GlobalTarget {
  std::string name;
  std::vector<GlobalField> fields;
  std::vector<GlobalMethod> methods;

  const GlobalField* field(std::string_view n) const;
  const GlobalMethod* method(std::string_view n) const;
};

class GlobalTargets {
 public:
  static GlobalTargets& instance();
  // The target of that name, made empty on first use.
  GlobalTarget& add(std::string name);
  const GlobalTarget* find(std::string_view name) const;
  std::vector<const GlobalTarget*> all() const;

 private:
  std::vector<std::unique_ptr<GlobalTarget>> targets_;
};

class GlobalBuilder {
 public:
  explicit GlobalBuilder(GlobalTarget& target) : target_(target) {}

  // A variable that lives for the whole run (a static member or a namespace variable).
  template <class F>
  GlobalBuilder& field(std::string name, F* variable) {
    return property<F>(
        std::move(name), [variable](World&) { return *variable; },
        [variable](World&, const F& v) { *variable = v; });
  }

  // A field of the state a world owns: T::of(world) finds that world's T.
  template <class T, class F>
  requires requires(World& w) { T::of(w); }
  GlobalBuilder& field(std::string name, F T::*member) {
    return property<F>(
        std::move(name), [member](World& w) { return T::of(w).*member; },
        [member](World& w, const F& v) { T::of(w).*member = v; });
  }

  // A value read and written through functions of the world asked; a field without a setter
  // is read-only.
  template <class F>
  GlobalBuilder& property(std::string name, std::function<F(World&)> getter,
                          std::function<void(World&, const F&)> setter = {}) {
    GlobalField f;
    f.name = std::move(name);
    f.desc = ValueCodec<F>::desc();
    f.get = [getter](World& w) { return ValueCodec<F>::to(getter(w)); };
    if (setter)
      f.set = [setter](World& w, const Value& v) {
        F x{};
        if (!ValueCodec<F>::from(v, x)) return false;
        setter(w, x);
        return true;
      };
    target_.fields.push_back(std::move(f));
    return *this;
  }

  // A free or static member function that needs no world.
  template <class R, class... Args>
  GlobalBuilder& method(std::string name, R (*fn)(Args...)) {
    return add<R, Args...>(std::move(name),
                           [fn](World&, detail::Bare<Args>&... a) -> R { return fn(a...); });
  }

  // A free or static member function told the world it acts in.
  template <class R, class... Args>
  GlobalBuilder& method(std::string name, R (*fn)(World&, Args...)) {
    return add<R, Args...>(std::move(name),
                           [fn](World& w, detail::Bare<Args>&... a) -> R { return fn(w, a...); });
  }

  // A member function of the state a world owns: T::of(world) finds that world's T.
  template <class T, class R, class... Args>
  requires requires(World& w) { T::of(w); }
  GlobalBuilder& method(std::string name, R (T::*fn)(Args...)) {
    return add<R, Args...>(std::move(name), [fn](World& w, detail::Bare<Args>&... a) -> R {
      return (T::of(w).*fn)(a...);
    });
  }

 private:
  template <class R, class... Args>
  GlobalBuilder& add(std::string name, std::function<R(World&, detail::Bare<Args>&...)> fn) {
    static_assert(!std::is_same_v<R, Routine>, "routines belong to components");
    GlobalMethod m;
    m.name = std::move(name);
    (m.params.push_back(ValueCodec<detail::Bare<Args>>::desc()), ...);
    m.invoke = [fn](World& w, std::span<const Value> args, Value* result) {
      if (args.size() != sizeof...(Args)) return false;
      std::tuple<detail::Bare<Args>...> converted;
      if (!detail::convertArgs<Args...>(args, converted, std::index_sequence_for<Args...>{}))
        return false;
      if constexpr (std::is_void_v<R>) {
        std::apply([&](auto&... a) { fn(w, a...); }, converted);
      } else {
        R r = std::apply([&](auto&... a) { return fn(w, a...); }, converted);
        if (result) *result = ValueCodec<std::remove_cvref_t<R>>::to(r);
      }
      return true;
    };
    target_.methods.push_back(std::move(m));
    return *this;
  }

  GlobalTarget& target_;
};

inline bool registerGlobal(std::string name, void (*describe)(GlobalBuilder&)) {
  GlobalBuilder builder(GlobalTargets::instance().add(std::move(name)));
  describe(builder);
  return true;
}

// Sound numbers the game played in a world, oldest first, kept until a tool takes them. The
// game's sound player notes each one-shot sound here as it plays it.
void noteGameSound(World& world, int sound);
// The sounds noted in that world since the last call.
std::vector<int> takeGameSounds(World& world);

}  // namespace kostka

// Registers a global target under a name; the block that follows describes it through `t`.
#define KOSTKA_REGISTER_GLOBAL_AS(Id, Name)                                          \
  static void KOSTKA_CONCAT(kostkaDescribeGlobal_, Id)(::kostka::GlobalBuilder & t); \
  [[maybe_unused]] static const bool KOSTKA_CONCAT(kostkaRegisteredGlobal_, Id) =    \
      ::kostka::registerGlobal(Name, &KOSTKA_CONCAT(kostkaDescribeGlobal_, Id));     \
  static void KOSTKA_CONCAT(kostkaDescribeGlobal_, Id)([[maybe_unused]] ::kostka::GlobalBuilder & t)
#define KOSTKA_REGISTER_GLOBAL(Name) KOSTKA_REGISTER_GLOBAL_AS(Name, #Name)
