#pragma once
// A set of object layers (GameObject::layer, 0 to 31) that a query or a collision test looks
// at. Layer names come from the content's layer list (Resources::layerNames).
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "engine/value.h"

namespace kostka {

class Resources;

class LayerMask {
 public:
  // The default mask: every layer but the one named "IgnoreRay".
  LayerMask() = default;
  static LayerMask defaults() { return LayerMask(); }
  static LayerMask everything() { return fromBits(0xffffffffu); }
  static LayerMask nothing() { return fromBits(0); }
  static LayerMask fromBits(uint32_t bits) {
    LayerMask m;
    m.bits_ = bits;
    m.isDefault_ = false;
    return m;
  }
  static LayerMask layer(int index);
  // Layers by name, looked up in a world's layer list; unknown names are logged once and left
  // out.
  static LayerMask fromNames(std::initializer_list<std::string_view> names, Resources& resources);

  bool contains(int layer) const { return layer >= 0 && layer < 32 && (bits() >> layer) & 1u; }
  // The layer bits; the default mask is worked out from the content's layer names (queries
  // resolve it with their own world's, see bits(uint32_t)).
  uint32_t bits() const;
  uint32_t bits(uint32_t defaultBits) const { return isDefault_ ? defaultBits : bits_; }
  bool isDefault() const { return isDefault_; }

  LayerMask operator~() const { return fromBits(~bits()); }
  LayerMask operator|(LayerMask o) const { return fromBits(bits() | o.bits()); }
  LayerMask operator&(LayerMask o) const { return fromBits(bits() & o.bits()); }
  bool operator==(const LayerMask& o) const { return bits() == o.bits(); }

  // Every layer but "IgnoreRay" in the given layer list.
  static uint32_t defaultBits(Resources& resources);

 private:
  uint32_t bits_ = 0;
  bool isDefault_ = true;
};

// Scene files give a layer mask as its bits: 1024 for layer 10 alone, -1 for every layer.
template <>
struct ValueCodec<LayerMask> {
  static TypeDesc desc() { return TypeDesc{Kind::Int}; }
  static Value to(const LayerMask& m) { return Value(int(m.bits())); }
  static bool from(const Value& v, LayerMask& out) {
    int i;
    if (!v.toInt(i)) return false;
    out = LayerMask::fromBits(uint32_t(i));
    return true;
  }
};

}  // namespace kostka
