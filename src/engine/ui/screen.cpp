/*
 * Holds the screen size; the setter turns anything not above 1, even NaN, into 1 to keep divisors
 * positive.
 */
#include "engine/ui/gui.h"
#include "engine/ui/ui.h"

namespace kostka {

namespace {
float gScreenWidth = 1280, gScreenHeight = 720;
}

float screenWidth() {
  return gScreenWidth;
}
float screenHeight() {
  return gScreenHeight;
}
void setScreenSize(float width, float height) {
  gScreenWidth = width > 1 ? width : 1;
  gScreenHeight = height > 1 ? height : 1;
}

}  // namespace kostka
