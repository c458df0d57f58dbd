#pragma once
// Casts of components and systems to the type asked for, as dynamic_cast does them, but with
// each answer kept per dynamic type: dynamic_cast compares type names character by character,
// and lookups by type run for every object, every frame.
#include <type_traits>
#include <typeinfo>
#include <unordered_map>

namespace kostka {

// `p` as a T, or nullptr when it is none (p may be nullptr).
template <class T, class B>
T* castTo(B* p) {
  if constexpr (std::is_base_of_v<B, T> && requires(B * b) { static_cast<T*>(b); }) {
    if (!p) return nullptr;
    thread_local std::unordered_map<const std::type_info*, bool> known;
    const std::type_info* type = &typeid(*p);
    auto it = known.find(type);
    if (it == known.end()) it = known.emplace(type, dynamic_cast<T*>(p) != nullptr).first;
    return it->second ? static_cast<T*>(p) : nullptr;
  } else {
    return dynamic_cast<T*>(p);
  }
}

}  // namespace kostka
