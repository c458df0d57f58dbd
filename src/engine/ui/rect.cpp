/*
 * Turns anchors, pivots and the screen size into transform positions, and reads sizes, hit boxes
 * and combined group values back from the tree. A canvas layout centres and scales a screen
 * canvas, then walks down its objects, passing the parent rectangle along so that nobody has to
 * ask the ancestors again. The transform holds where an element is; a rectangle remembers just the
 * anchor point and parent it was last laid out against, and moves by the change of that point. The
 * first placement has to come before such shifts, so the layout calls place() on rectangles that
 * have not had it.
 */
#include "engine/ui/rect.h"

#include <algorithm>
#include <cmath>

#include "engine/game_object.h"
#include "engine/reflection.h"
#include "engine/type_test.h"
#include "engine/ui/widgets.h"
#include "engine/world.h"
#include "engine/world_part.h"

namespace kostka {

namespace {

// The rectangle that an element is laid out in.
struct ParentFrame {
  Vec2f size;
  Vec2f pivot{0.5f, 0.5f};
  bool exists = false;
};

Canvas* screenCanvasOn(const GameObject& o) {
  Canvas* c = o.component<Canvas>();
  return c && !c->worldSpace ? c : nullptr;
}

// Looks at the direct parent alone: a plain object in between gives no frame. A screen canvas wins
// over a rectangle on the same object, and its pivot is the centre whatever that rectangle says.
ParentFrame parentFrame(const Transform& t) {
  Transform* p = t.parent();
  if (!p) return {};
  GameObject& po = p->gameObject();
  if (Canvas* c = screenCanvasOn(po)) return {c->size(), {0.5f, 0.5f}, true};
  if (UiRect* r = po.component<UiRect>()) return {r->size(), r->pivot, true};
  return {};
}

// Plain pointers, entered by Canvas::activated and taken out by Canvas::deactivated; the list owns
// nothing.
struct CanvasList {
  std::vector<Canvas*> canvases;  // in activation order
};

std::vector<Canvas*>& canvasList(World& world) {
  return worldPart<CanvasList>(world).canvases;
}

// Keeps z, and skips the write when nothing changed.
void setXY(Transform& t, Vec2f p) {
  Vec3 l = t.localPosition();
  if (l.x != p.x || l.y != p.y) t.setLocalPosition({p.x, p.y, l.z});
}

}  // namespace

// --- UiRect

Vec2f UiRect::anchorReference() const {
  ParentFrame pf = parentFrame(transform());
  if (!pf.exists) return {};
  return anchorReferenceIn(pf.size, pf.pivot);
}

// Takes the point between the anchors at the element's own pivot fraction, measured from the
// parent's pivot. With both anchors at (1, 1) in a 1280 x 720 parent with a centred pivot this
// gives (640, 360), the top right corner.
Vec2f UiRect::anchorReferenceIn(Vec2f parentSize, Vec2f parentPivot) const {
  float ax = lerpf(anchorMin.x, anchorMax.x, pivot.x);
  float ay = lerpf(anchorMin.y, anchorMax.y, pivot.y);
  return {(ax - parentPivot.x) * parentSize.x, (ay - parentPivot.y) * parentSize.y};
}

Vec2f UiRect::size() const {
  if (Canvas* c = screenCanvasOn(gameObject())) return c->size();
  ParentFrame pf = parentFrame(transform());
  if (!pf.exists) return sizeDelta;
  return sizeWithin(pf.size);
}

// Anchors from 0 to 1 in a parent 1280 wide with a sizeDelta of -40 give 1240; equal anchors
// cancel the parent's part and leave sizeDelta alone.
Vec2f UiRect::sizeWithin(Vec2f parentSize) const {
  return {parentSize.x * (anchorMax.x - anchorMin.x) + sizeDelta.x,
          parentSize.y * (anchorMax.y - anchorMin.y) + sizeDelta.y};
}

// Adds the difference because sizeDelta is not the size under stretched anchors: going from 1240
// to 1000 in a parent 1280 wide turns -40 into -280.
void UiRect::setSize(Vec2f s) {
  Vec2f now = size();
  sizeDelta = sizeDelta + (s - now);
}

Vec2f UiRect::anchoredPosition() const {
  if (!placed_) return pendingAnchored_;
  Vec3 l = transform().localPosition();
  // The local position still belongs to the last laid out reference. If the parent was resized
  // since then, a fresh reference would report a false offset until the next layout.
  Vec2f ref = lastParent_ == transform().parent() ? lastRef_ : anchorReference();
  return Vec2f{l.x, l.y} - ref;
}

// Before the first placement the value just waits for place(). Afterwards the reference and parent
// are stored along with the move, so the next layout does not shift the element again.
void UiRect::setAnchoredPosition(Vec2f p) {
  pendingAnchored_ = p;
  anchoredSet_ = true;
  if (!placed_) return;
  Vec2f ref = anchorReference();
  lastRef_ = ref;
  lastParent_ = transform().parent();
  setXY(transform(), ref + p);
}

UiBox UiRect::localBox() const {
  Vec2f s = size();
  return {-pivot.x * s.x, -pivot.y * s.y, s.x, s.y};
}

// Takes all four corners because rotation can make a different one the outermost. The result is an
// upright box, so a 100 x 100 square turned by 45 degrees is about 141 wide, and contains() also
// accepts points in its empty corners.
UiBox UiRect::screenBox() const {
  UiBox b = localBox();
  const Transform& t = transform();
  Vec3 corners[4] = {
      t.transformPoint({b.minX(), b.minY(), 0}), t.transformPoint({b.maxX(), b.minY(), 0}),
      t.transformPoint({b.minX(), b.maxY(), 0}), t.transformPoint({b.maxX(), b.maxY(), 0})};
  float x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
  for (auto& c : corners) {
    x0 = std::min(x0, c.x);
    x1 = std::max(x1, c.x);
    y0 = std::min(y0, c.y);
    y1 = std::max(y1, c.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

bool UiRect::contains(Vec3 p) const {
  return screenBox().contains(p.x, p.y);
}

Canvas* UiRect::canvas() const {
  for (Transform* t = &transform(); t; t = t->parent())
    if (Canvas* c = t->gameObject().component<Canvas>()) return c;
  return nullptr;
}

const UiRect* UiRect::parentRect() const {
  Transform* p = transform().parent();
  return p ? p->gameObject().component<UiRect>() : nullptr;
}

void UiRect::place() {
  Vec2f ref = anchorReference();
  Vec3 l = transform().localPosition();
  // Without an anchored position a scene position (or the origin) stands as written.
  if (anchoredSet_ || (l.x == 0 && l.y == 0)) setXY(transform(), ref + pendingAnchored_);
  placed_ = true;
  lastRef_ = ref;
  lastParent_ = transform().parent();
}

void UiRect::relayout() {
  if (!placed_) {
    place();
    return;
  }
  relayoutAt(anchorReference());
}

// Reads the offset from the transform, so a move made by game code since the last layout is kept.
// An element at x 600 with its reference at 640 has offset -40; when the reference goes to 960 it
// lands at 920.
void UiRect::relayoutAt(Vec2f ref) {
  if (!placed_) {
    place();
    return;
  }
  const void* parent = transform().parent();
  if (parent != lastParent_) {
    // Moved to another parent: where it was put stands; later size changes keep that offset.
    lastParent_ = parent;
    lastRef_ = ref;
    return;
  }
  if (ref == lastRef_) return;
  Vec3 l = transform().localPosition();
  Vec2f anchored = Vec2f{l.x, l.y} - lastRef_;
  lastRef_ = ref;
  setXY(transform(), ref + anchored);
}

void UiRect::activated() {
  // Switching an element off and on again must not put it back to its first position.
  if (!placed_) place();
}

// --- Canvas

float Canvas::scale() const {
  if (worldSpace) return 1;
  if (!scaleWithScreen) return scaleFactor > 0 ? scaleFactor : 1;
  float rw = referenceWidth > 0 ? referenceWidth : 1;
  float rh = referenceHeight > 0 ? referenceHeight : 1;
  float lw = std::log2(screenWidth() / rw), lh = std::log2(screenHeight() / rh);
  // Mixing the logarithms makes doubling and halving cancel out. A 2560 x 720 screen against 1280
  // x 720 with match 0.5 gives 2^0.5, about 1.41, where a plain average would give 1.5.
  // setScreenSize keeps both sides at 1 or more, so the logarithms stay finite.
  return std::exp2(lerpf(lw, lh, clamp01(match)));
}

Vec2f Canvas::size() const {
  if (worldSpace) {
    if (UiRect* r = rect()) return r->sizeDelta;
    return {referenceWidth, referenceHeight};
  }
  float s = scale();
  return {screenWidth() / s, screenHeight() / s};
}

UiRect* Canvas::rect() const {
  return gameObject().component<UiRect>();
}

namespace {

// Lays out `o` in `outer`, the rectangle of its parent, and then its children in its own: each
// rectangle is worked out once on the way down rather than asked of every ancestor.
void layoutTree(GameObject& o, const ParentFrame& outer) {
  // The object's first live canvas, rectangle and grid, in one look at its components.
  Canvas* c = nullptr;
  UiRect* r = nullptr;
  GridLayout* g = nullptr;
  for (auto& own : o.components()) {
    if (own->isDestroyed()) continue;
    Component* p = own.get();
    if (!r && (r = castTo<UiRect>(p))) continue;
    if (!c && (c = castTo<Canvas>(p))) continue;
    if (!g) g = castTo<GridLayout>(p);
  }
  // From here on a world-space canvas counts as an ordinary rectangle, while a screen canvas keeps
  // the transform that Canvas::layout gave it.
  if (c && c->worldSpace) c = nullptr;
  if (r && !c)
    r->relayoutAt(outer.exists ? r->anchorReferenceIn(outer.size, outer.pivot) : Vec2f{});
  // Runs before the walk goes down, so a child sized to its cell lays out its own children in that
  // size.
  if (g && g->enabled()) g->arrange();
  ParentFrame inner;
  if (c)
    inner = {c->size(), {0.5f, 0.5f}, true};
  else if (r)
    inner = {outer.exists ? r->sizeWithin(outer.size) : r->sizeDelta, r->pivot, true};
  // Inactive children are laid out too; just destroyed ones are left out.
  for (Transform* t : o.transform().children())
    if (!t->gameObject().destroyed()) layoutTree(t->gameObject(), inner);
}

}  // namespace

void Canvas::layout() {
  if (!worldSpace) {
    Transform& t = transform();
    float s = scale();
    // The canvas frame has its pivot in the middle, so centring it, at (640, 360) on a 1280 x 720
    // screen, puts its bottom left corner on the pixel origin.
    Vec3 center{screenWidth() * 0.5f, screenHeight() * 0.5f, 0};
    if (t.parent()) {
      // Under a parent the world position is computed and may be off by rounding, so an exact
      // comparison could write again at each layout.
      if (distance(t.position(), center) > 1e-4f) t.setPosition(center);
    } else if (t.localPosition() != center) {
      t.setLocalPosition(center);
    }
    if (t.localScale() != Vec3{s, s, 1}) t.setLocalScale({s, s, 1});
    if (t.localRotation() != Quat::identity()) t.setLocalRotation(Quat::identity());
  }
  layoutTree(gameObject(), parentFrame(transform()));
}

void Canvas::activated() {
  auto& list = canvasList(world());
  // Guards against a second entry, which would lay out and hit-test the canvas twice.
  if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
  layout();
}

void Canvas::deactivated() {
  std::erase(canvasList(world()), this);
}

// Returns a copy, so a canvas that comes or goes while the caller loops does not upset the loop.
std::vector<Canvas*> Canvas::all(World& world) {
  std::vector<Canvas*> out;
  for (Canvas* c : canvasList(world))
    if (c->isActiveAndEnabled()) out.push_back(c);
  std::stable_sort(out.begin(), out.end(),
                   [](Canvas* a, Canvas* b) { return a->sortOrder < b->sortOrder; });
  return out;
}

// --- CanvasGroup

namespace {

// Visits enabled groups from the object upwards. A group that ignores its parents still counts
// itself, then ends the walk: alpha 0.5 under 0.8 gives 0.4, or 0.5 if the inner group ignores its
// parents.
template <class Fn>
void forGroupsAbove(const GameObject& o, Fn fn) {
  for (const Transform* t = &o.transform(); t; t = t->parent()) {
    for (CanvasGroup* g : t->gameObject().componentsOf<CanvasGroup>()) {
      if (!g->enabled()) continue;
      fn(*g);
      if (g->ignoreParentGroups) return;
    }
  }
}

}  // namespace

float CanvasGroup::alphaAt(const GameObject& o) {
  float a = 1;
  forGroupsAbove(o, [&](CanvasGroup& g) { a *= g.alpha; });
  return a;
}

bool CanvasGroup::interactableAt(const GameObject& o) {
  bool ok = true;
  forGroupsAbove(o, [&](CanvasGroup& g) { ok = ok && g.interactable; });
  return ok;
}

bool CanvasGroup::raysAllowedAt(const GameObject& o) {
  bool ok = true;
  forGroupsAbove(o, [&](CanvasGroup& g) { ok = ok && g.blocksRays; });
  return ok;
}

// --- GridLayout

void GridLayout::arrange() {
  UiRect* own = gameObject().component<UiRect>();
  Vec2f size = own ? own->size() : Vec2f{};
  Vec2f pv = own ? own->pivot : Vec2f{0.5f, 0.5f};
  if (Canvas* c = screenCanvasOn(gameObject())) size = c->size();
  int cols = columns;
  if (cols <= 0) {
    float step = cellSize.x + spacing.x;
    // n columns need n cells but n - 1 gaps, hence the one added spacing. Width 340, padding 10,
    // cells of 100 and spacing 10 give 330 / 110 = 3 columns.
    cols = step > 0 ? int(std::floor((size.x - 2 * padding + spacing.x) / step)) : 1;
    // Also keeps the division by cols below from dividing by zero.
    cols = std::max(cols, 1);
  }
  float left = -pv.x * size.x + padding;
  float top = (1 - pv.y) * size.y - padding;
  int k = 0;
  for (Transform* t : transform().children()) {
    GameObject& child = t->gameObject();
    // Skipped children use up no cell, so the ones after them close the gap.
    if (child.destroyed() || !child.activeSelf()) continue;
    int col = k % cols, row = k / cols;
    ++k;
    float cellMinX = left + float(col) * (cellSize.x + spacing.x);
    float cellMinY = top - float(row) * (cellSize.y + spacing.y) - cellSize.y;
    Vec2f childPivot{0.5f, 0.5f};
    if (UiRect* r = child.component<UiRect>()) {
      childPivot = r->pivot;
      // Under stretched anchors sizeDelta is an addition to the parent's size, so the cell size
      // would be wrong there.
      if (r->anchorMin == r->anchorMax) r->sizeDelta = cellSize;
    }
    setXY(*t, {cellMinX + childPivot.x * cellSize.x, cellMinY + childPivot.y * cellSize.y});
  }
}

KOSTKA_REGISTER(UiRect) {
  t.field("anchorMin", &UiRect::anchorMin);
  t.field("anchorMax", &UiRect::anchorMax);
  t.field("pivot", &UiRect::pivot);
  t.field("size", &UiRect::sizeDelta);
  // Goes through the setter, so a value that arrives before the first placement is kept for it.
  t.property("anchoredPosition", &UiRect::anchoredPosition, &UiRect::setAnchoredPosition);
  t.field("blocksRays", &UiRect::blocksRays);
}

KOSTKA_REGISTER(Canvas) {
  t.field("referenceWidth", &Canvas::referenceWidth);
  t.field("referenceHeight", &Canvas::referenceHeight);
  t.field("match", &Canvas::match);
  t.field("scaleWithScreen", &Canvas::scaleWithScreen);
  t.field("scaleFactor", &Canvas::scaleFactor);
  t.field("sortOrder", &Canvas::sortOrder);
  t.field("worldSpace", &Canvas::worldSpace);
}

KOSTKA_REGISTER(CanvasGroup) {
  t.field("alpha", &CanvasGroup::alpha);
  t.field("interactable", &CanvasGroup::interactable);
  t.field("blocksRays", &CanvasGroup::blocksRays);
  t.field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
}

KOSTKA_REGISTER(GridLayout) {
  t.field("cellSize", &GridLayout::cellSize);
  t.field("spacing", &GridLayout::spacing);
  t.field("padding", &GridLayout::padding);
  t.field("columns", &GridLayout::columns);
}

}  // namespace kostka
