/*
 * Keeps one process-wide factory pointer in a function-local static, so it exists whenever static
 * initialisation first registers one.
 */
#include "engine/offscreen.h"

namespace kostka {
namespace {
OffscreenFactory& factorySlot() {
  static OffscreenFactory f = nullptr;
  return f;
}
}  // namespace

bool setOffscreenFactory(OffscreenFactory factory) {
  factorySlot() = factory;
  return true;
}

OffscreenFactory offscreenFactory() {
  return factorySlot();
}

}  // namespace kostka
