/*
 * Builds layer masks as 32-bit sets, one bit for each layer, from an index or from names, and
 * works out which bits a default mask stands for.
 */
#include "engine/physics/layer_mask.h"

#include "engine/log.h"
#include "engine/resources.h"

namespace kostka {

LayerMask LayerMask::layer(int index) {
  if (index < 0 || index >= 32) return nothing();
  return fromBits(1u << index);
}

LayerMask LayerMask::fromNames(std::initializer_list<std::string_view> names,
                               Resources& resources) {
  uint32_t bits = 0;
  for (std::string_view n : names) {
    if (auto l = resources.layer(n))
      bits |= 1u << *l;
    else
      log::once(log::Level::Warning, fmt::format("no layer named '{}'", n));
  }
  return fromBits(bits);
}

uint32_t LayerMask::defaultBits(Resources& resources) {
  auto ignore = resources.layer("IgnoreRay");
  // With "IgnoreRay" at layer 2 this gives 0xfffffffb; without such a layer, all 32 bits are set.
  return ignore ? ~(1u << *ignore) : 0xffffffffu;
}

uint32_t LayerMask::bits() const {
  if (!isDefault_) return bits_;
  // Layer names are the content's, the same for every world of the process.
  static const uint32_t contentDefault = [] {
    Resources content;
    return defaultBits(content);
  }();
  return contentDefault;
}

}  // namespace kostka
