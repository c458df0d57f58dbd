#pragma once
// The wire type of each C++ type a stream value or a remote call's argument may have, and the
// way back from a wire value to the C++ parameter of a handler.
#include <cstdint>
#include <string>
#include <type_traits>

#include "engine/math.h"
#include "platform/net/value.h"

namespace kostka {

template <class F>
constexpr net::ValueKind wireKind() {
  if constexpr (std::is_same_v<F, uint8_t>)
    return net::ValueKind::Byte;
  else if constexpr (std::is_same_v<F, bool>)
    return net::ValueKind::Bool;
  else if constexpr (std::is_same_v<F, int32_t>)
    return net::ValueKind::Int;
  else if constexpr (std::is_same_v<F, float>)
    return net::ValueKind::Float;
  else if constexpr (std::is_same_v<F, double>)
    return net::ValueKind::Double;
  else if constexpr (std::is_same_v<F, std::string>)
    return net::ValueKind::Text;
  else if constexpr (std::is_same_v<F, Vec3>)
    return net::ValueKind::Vec3;
  else if constexpr (std::is_same_v<F, Quat>)
    return net::ValueKind::Quat;
  else
    static_assert(sizeof(F) == 0, "no wire type for this type");
}

// A handler's parameter from a value of wire type `Wire` (checked before): a byte or an integer
// feeds an int parameter, and so on for the types above.
template <class Param, class Wire>
Param fromWire(const net::Value& v) {
  static_assert(std::is_convertible_v<Wire, std::decay_t<Param>>,
                "the handler's parameter cannot take the call's wire type");
  const Wire* w = v.as<Wire>();
  return w ? std::decay_t<Param>(*w) : std::decay_t<Param>{};
}

}  // namespace kostka
