#pragma once
// The UI system: every frame, before the components' frame hooks, it lays out the canvases
// and turns the queued pointer input into events on the elements under the pointers.
//
// Hit testing: the topmost element that accepts rays wins. Canvases with a higher sortOrder
// are on top; inside a canvas, later objects in depth-first order are on top. An element
// accepts rays when it is active, lies under the point, no canvas group above it turns rays
// off, and it has an Image or Label with raycastTarget, a UiRect with blocksRays, or a
// component with pointer, click, drag or drop hooks.
//
// Events go to the nearest object, from the hit element up, that handles them: pointerDown
// and pointerUp to the pressed object, pointerClicked when the pointer is released over the
// object it pressed without dragging, dragBegan once it moves 5 pixels, then dragged; at
// release dropped goes to the drop handler under the pointer before dragEnded goes to the
// dragged object.
#include <map>
#include <vector>

#include "engine/object_ref.h"
#include "engine/system.h"
#include "engine/ui/input.h"
#include "engine/ui/ui_types.h"

namespace kostka {

class World;

class UiSystem : public System {
 public:
  static constexpr float kDragThreshold = 5;

  explicit UiSystem(World& world) : world_(world) {}
  void beforeFrame(float dt) override;
  void sceneLoaded() override;

  // Lays out every canvas now.
  void layout();
  // Handles pointer input queued in Input now (beforeFrame does it).
  void processPointers();
  // The topmost element accepting rays at a screen point, or nullptr.
  GameObject* hitTest(Vec3 screenPoint) const;
  // Every element accepting rays there, topmost first.
  std::vector<GameObject*> hitAll(Vec3 screenPoint) const;
  // True when a pointer is over an element (the game then ignores the touch for the world).
  bool pointerOverUi(int pointerId = 0) const;

 private:
  struct PointerState {
    bool down = false;
    int button = 0;
    Vec3 position, pressPosition;
    Ref<GameObject> pressed;      // got pointerDown
    Ref<GameObject> clickTarget;  // would get pointerClicked
    Ref<GameObject> dragTarget;   // would get the drag
    bool dragging = false;
    Ref<GameObject> under;
  };
  void down(const PointerInput& in);
  void move(const PointerInput& in);
  void up(const PointerInput& in);
  PointerEvent eventFor(const PointerState& s, int id, Vec3 delta) const;
  World& world_;
  std::map<int, PointerState> pointers_;
};

// Adds the UI system to a world once and returns it.
UiSystem& installUi(World& world);

}  // namespace kostka
