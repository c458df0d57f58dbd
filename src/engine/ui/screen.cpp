#include "engine/ui/gui.h"
#include "engine/ui/ui.h"

namespace kostka {

namespace {
// Each thread's own, as the current world is: a game run on a thread of its own has its own
// screen.
thread_local float gScreenWidth = 1280, gScreenHeight = 720;
}  // namespace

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
