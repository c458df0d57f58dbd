#pragma once
// What a component writes on its object's replication stream, and how the other clients read it
// back: one description per component type, used by both the writer and the reader, so the two
// cannot drift apart. Registered beside the component:
//
//   KOSTKA_REGISTER_STREAM(mainCharacterCtrlMulti) {
//     s.value("mojaTex", &mainCharacterCtrlMulti::mojaTex, &mainCharacterCtrlMulti::odebranoTex);
//     s.value("nicknameStr", &mainCharacterCtrlMulti::nicknameStr);
//   }
//
// Each entry has an exact wire type; a reader that meets another type drops the rest of the
// stream for that tick.
//
// Values added later go in as optional entries (s.optional(...), the same forms as value()):
// a view writes all its observed components' required entries first and their optional ones
// after them, so an older reader, which stops after the last entry it knows, never meets
// them, and a reader takes an optional entry only when the writer sent it.
#include <functional>
#include <string>
#include <typeindex>
#include <vector>

#include "bridge/wire_types.h"
#include "engine/component.h"
#include "engine/reflection.h"
#include "platform/net/value.h"

namespace kostka {

struct StreamEntry {
  std::string name;
  net::ValueKind kind = net::ValueKind::Nil;
  // A value readers may go without (one added after clients that do not know it were out).
  bool optional = false;
  std::function<net::Value(Component&)> write;
  std::function<void(Component&, const net::Value&)> read;  // the value has `kind`
};

struct StreamDescription {
  std::vector<StreamEntry> entries;
};

// The description of a component's type (or of its nearest registered base), or nullptr.
const StreamDescription* streamDescriptionOf(const Component& c);
// The same by registered type, for tools that lay out a stream without the objects.
const StreamDescription* streamDescriptionOf(const TypeInfo& type);
void addStreamDescription(std::type_index type, StreamDescription d);

template <class T>
class StreamBuilder {
 public:
  // A field written as it is; the reader stores the value, or hands it to `onRead`.
  template <class F>
  StreamBuilder& value(std::string name, F T::*member) {
    return add<F>(
        std::move(name), [member](T& c) { return c.*member; },
        [member](T& c, const F& v) { c.*member = v; });
  }
  template <class F, class G>
  StreamBuilder& value(std::string name, F T::*member, void (T::*onRead)(G)) {
    return add<F>(
        std::move(name), [member](T& c) { return c.*member; },
        [onRead](T& c, const F& v) { (c.*onRead)(v); });
  }
  // A value the writer computes.
  template <class F, class G>
  StreamBuilder& computed(std::string name, F (T::*onWrite)(), void (T::*onRead)(G)) {
    return add<F>(
        std::move(name), [onWrite](T& c) { return (c.*onWrite)(); },
        [onRead](T& c, const F& v) { (c.*onRead)(v); });
  }
  // A field that readers may go without (see the top of this file).
  template <class F>
  StreamBuilder& optional(std::string name, F T::*member) {
    value(std::move(name), member);
    description.entries.back().optional = true;
    return *this;
  }
  template <class F, class G>
  StreamBuilder& optional(std::string name, F T::*member, void (T::*onRead)(G)) {
    value(std::move(name), member, onRead);
    description.entries.back().optional = true;
    return *this;
  }

  StreamDescription description;

 private:
  template <class F>
  StreamBuilder& add(std::string name, std::function<F(T&)> write,
                     std::function<void(T&, const F&)> read) {
    StreamEntry e;
    e.name = std::move(name);
    e.kind = wireKind<F>();
    e.write = [write](Component& c) { return net::Value(write(static_cast<T&>(c))); };
    e.read = [read](Component& c, const net::Value& v) {
      if (const F* x = v.as<F>()) read(static_cast<T&>(c), *x);
    };
    description.entries.push_back(std::move(e));
    return *this;
  }
};

template <class T>
bool registerStream(void (*describe)(StreamBuilder<T>&)) {
  StreamBuilder<T> b;
  describe(b);
  addStreamDescription(typeid(T), std::move(b.description));
  return true;
}

}  // namespace kostka

#define KOSTKA_REGISTER_STREAM(Type)                                                     \
  static void KOSTKA_CONCAT(kostkaStream_, __LINE__)(::kostka::StreamBuilder<Type> & s); \
  [[maybe_unused]] static const bool KOSTKA_CONCAT(kostkaStreamRegistered_, __LINE__) =  \
      ::kostka::registerStream<Type>(&KOSTKA_CONCAT(kostkaStream_, __LINE__));           \
  static void KOSTKA_CONCAT(kostkaStream_,                                               \
                            __LINE__)([[maybe_unused]] ::kostka::StreamBuilder<Type> & s)
