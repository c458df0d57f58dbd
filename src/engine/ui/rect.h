#pragma once
// The rectangle of a UI element and its canvas. A canvas covers the screen; its transform is
// placed so that world units under it are screen pixels (origin bottom left), scaled from a
// reference resolution. A rectangle is laid out inside its parent's rectangle by anchors and
// pivot; the object's transform holds where it is (so moving the transform moves the element,
// and local position zero puts its pivot on the parent's pivot). When the parent's size
// changes (a new screen size), each element keeps its offset from its anchors.
//
// Scene fields of UiRect: "anchorMin", "anchorMax", "pivot" ([x, y], 0 to 1 of the parent),
// "anchoredPosition" (offset of the pivot from the anchors), "size" (for stretched anchors:
// what is added to the stretched size), "blocksRays".
#include <vector>

#include "engine/component.h"
#include "engine/ui/ui_types.h"

namespace kostka {

class Canvas;

class UiRect : public Component {
 public:
  Vec2f anchorMin{0.5f, 0.5f};
  Vec2f anchorMax{0.5f, 0.5f};
  Vec2f pivot{0.5f, 0.5f};
  Vec2f sizeDelta{100, 100};
  // Catches pointer rays even without a picture (invisible touch areas).
  bool blocksRays = false;

  // Offset of the pivot from the anchors' reference point, in the parent's units.
  Vec2f anchoredPosition() const;
  void setAnchoredPosition(Vec2f p);
  // The actual width and height in own units.
  Vec2f size() const;
  void setSize(Vec2f s);
  // The rectangle around the pivot in own units (the pivot at the origin).
  UiBox localBox() const;
  // The bounds of the transformed rectangle in screen pixels (for a screen canvas).
  UiBox screenBox() const;
  bool contains(Vec3 screenPoint) const;
  // The canvas this element is drawn on, or nullptr.
  Canvas* canvas() const;
  // The rectangle of the parent element or canvas; nullptr at a root.
  const UiRect* parentRect() const;

  // Keeps the anchored position across a change of the parent's size (the layout pass).
  void relayout();
  // The same inside a parent rectangle the caller knows (the layout pass, on its way down):
  // the anchors' reference point there, the size there, and the layout at that point.
  Vec2f anchorReferenceIn(Vec2f parentSize, Vec2f parentPivot) const;
  Vec2f sizeWithin(Vec2f parentSize) const;
  void relayoutAt(Vec2f ref);

  void activated() override;

 private:
  friend class Canvas;
  Vec2f anchorReference() const;
  void place();
  Vec2f pendingAnchored_;
  bool anchoredSet_ = false;
  bool placed_ = false;
  Vec2f lastRef_;
  const void* lastParent_ = nullptr;
};

class Canvas : public Component {
 public:
  float referenceWidth = 1280;
  float referenceHeight = 720;
  // How the scale follows the screen: 0 by width, 1 by height, between: a mix.
  float match = 0.5f;
  bool scaleWithScreen = true;
  float scaleFactor = 1;  // when not scaling with the screen
  int sortOrder = 0;      // higher draws on top and takes pointers first
  // A canvas placed in the world (health bars over heads); it takes no pointers.
  bool worldSpace = false;

  float scale() const;
  // The canvas size in its own units (the screen divided by the scale).
  Vec2f size() const;
  // Places the canvas over the screen (screen canvases) and lays out its elements.
  void layout();

  void activated() override;
  void deactivated() override;
  // Live canvases, lowest sortOrder first, then in activation order.
  static std::vector<Canvas*> all(World& world);

 private:
  UiRect* rect() const;
};

// Fades and locks a part of the UI: alpha, whether its elements take input, and whether they
// catch pointer rays at all.
class CanvasGroup : public Component {
 public:
  float alpha = 1;
  bool interactable = true;
  bool blocksRays = true;
  bool ignoreParentGroups = false;

  // The combined values of the groups above an object (itself included).
  static float alphaAt(const GameObject& o);
  static bool interactableAt(const GameObject& o);
  static bool raysAllowedAt(const GameObject& o);
};

// Places its children in a grid: in child order, left to right, top to bottom.
class GridLayout : public Component {
 public:
  Vec2f cellSize{100, 100};
  Vec2f spacing;
  float padding = 0;
  int columns = 0;  // 0: as many as fit the width

  void arrange();
};

}  // namespace kostka
