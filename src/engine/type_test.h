#pragma once
// Casts of components and systems to the type asked for, as dynamic_cast does them, but with
// each answer kept per dynamic type: dynamic_cast compares type names character by character,
// and lookups by type run for every object, every frame.
#include <array>
#include <cstdint>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>

namespace kostka {

// `p` as a T, or nullptr when it is none (p may be nullptr).
template <class T, class B>
T* castTo(B* p) {
  if constexpr (std::is_base_of_v<B, T> && requires(B * b) { static_cast<T*>(b); }) {
    if (!p) return nullptr;
    thread_local std::unordered_map<const std::type_info*, bool> known;
    // The answers for the types met last, in front of the map: a look at an object's few
    // components asks about the same few types over and over.
    thread_local std::array<std::pair<const std::type_info*, bool>, 8> recent{};
    const std::type_info* type = &typeid(*p);
    auto& slot = recent[(reinterpret_cast<std::uintptr_t>(type) >> 4) % recent.size()];
    if (slot.first != type) {
      auto it = known.find(type);
      if (it == known.end()) it = known.emplace(type, dynamic_cast<T*>(p) != nullptr).first;
      slot = {type, it->second};
    }
    return slot.second ? static_cast<T*>(p) : nullptr;
  } else {
    return dynamic_cast<T*>(p);
  }
}

}  // namespace kostka
