/*
 * Turns queued pointer changes and typed text into calls on components. Each frame it brings the
 * input up to date, lays out the canvases, feeds the focused field and then handles the pointers,
 * so hits are tested against current rectangles. A press finds the topmost element and looks
 * upwards from it for objects that take presses, clicks and drags; these targets stay in the
 * pointer's state and receive the later moves and the release. Hooks may destroy objects, so the
 * targets are held as references that are looked up again before each use.
 */
#include "engine/ui/ui_system.h"

#include <algorithm>

#include "engine/game_object.h"
#include "engine/reflection.h"
#include "engine/ui/rect.h"
#include "engine/ui/widgets.h"
#include "engine/world.h"

namespace kostka {

namespace {

// A handler type is enough by itself: an enabled component that handles pointers catches rays even
// if the object has no picture.
bool acceptsRays(const GameObject& o) {
  for (auto& c : o.components()) {
    if (c->isDestroyed() || !c->enabled()) continue;
    const TypeInfo& t = c->type();
    if (t.handlesPointer || t.handlesClick || t.handlesDrag || t.handlesDrop) return true;
    if (auto* i = dynamic_cast<const Image*>(c.get()); i && i->raycastTarget) return true;
    if (auto* l = dynamic_cast<const Label*>(c.get()); l && l->raycastTarget) return true;
    if (auto* r = dynamic_cast<const UiRect*>(c.get()); r && r->blocksRays) return true;
  }
  return false;
}

// Depth-first, parents before children: later entries are drawn on top.
void collect(GameObject& o, Vec3 p, bool raysAllowed, std::vector<GameObject*>& out) {
  if (o.destroyed() || !o.activeSelf()) return;
  for (CanvasGroup* g : o.componentsOf<CanvasGroup>()) {
    if (!g->enabled()) continue;
    // Lifts a block from the groups above, after which the group's own blocksRays still applies.
    // The flag is passed by value, so siblings are not affected.
    if (g->ignoreParentGroups) raysAllowed = true;
    raysAllowed = raysAllowed && g->blocksRays;
  }
  if (raysAllowed)
    if (UiRect* r = o.component<UiRect>(); r && r->enabled() && acceptsRays(o) && r->contains(p))
      out.push_back(&o);
  // Children are tested even when the parent was missed, since they may reach outside its
  // rectangle.
  for (Transform* t : o.transform().children()) collect(t->gameObject(), p, raysAllowed, out);
}

bool handles(const GameObject& o, bool TypeInfo::*flag) {
  for (auto& c : o.components())
    if (!c->isDestroyed() && c->isActiveAndEnabled() && c->type().*flag) return true;
  return false;
}

// The nearest object from `from` up that handles an event.
GameObject* handlerFor(GameObject* from, bool TypeInfo::*flag) {
  for (GameObject* o = from; o;
       o = o->transform().parent() ? &o->transform().parent()->gameObject() : nullptr)
    if (!o->destroyed() && handles(*o, flag)) return o;
  return nullptr;
}

// Collects references first because a hook may add or destroy components while the loop runs, then
// checks again before each call that the component is still there and active.
void deliver(GameObject* o, void (Component::*hook)(const PointerEvent&), const PointerEvent& e) {
  if (!o || o->destroyed()) return;
  std::vector<Ref<Component>> list;
  for (auto& c : o->components())
    if (c->isActiveAndEnabled()) list.emplace_back(c.get());
  for (auto& r : list)
    if (Component* c = r.get(); c && c->isActiveAndEnabled()) (c->*hook)(e);
}

// Syncs the toggles and input fields drawn on a canvas (the first of each on an object, in
// inactive parts too) with their state.
void refreshWidgets(World& world, const GameObject& canvas) {
  UiWidgets& w = uiWidgets(world);
  // By index: a graphic switched on or off may make or destroy widgets.
  for (size_t i = 0; i < w.toggles.size(); ++i) {
    Toggle* t = w.toggles[i];
    if (t->gameObject().component<Toggle>() == t && liveUnder(t->gameObject(), canvas))
      t->syncGraphic();
  }
  for (size_t i = 0; i < w.fields.size(); ++i) {
    InputField* f = w.fields[i];
    if (f->gameObject().component<InputField>() == f && liveUnder(f->gameObject(), canvas))
      f->refreshLabels();
  }
}

}  // namespace

void UiSystem::beforeFrame(float) {
  Input& in = input(world_);
  // Has to come first: the typed text and key presses read below belong to the frame that this
  // starts.
  in.sync();
  layout();
  if (InputField* f = InputField::focusedField(world_)) {
    f->type(in.typedText());
    if (in.keyPressed("Backspace")) f->backspace();
    if (in.keyPressed("Return")) {
      // Focus goes before the submit, so a handler that focuses a field again is not undone here.
      f->unfocus();
      f->submit();
    }
  }
  processPointers();
}

void UiSystem::sceneLoaded() {
  // Drops presses that began before the load; their later moves and releases find no state and are
  // ignored.
  pointers_.clear();
  layout();
}

void UiSystem::layout() {
  for (Canvas* c : Canvas::all(world_)) {
    c->layout();
    refreshWidgets(world_, c->gameObject());
  }
}

std::vector<GameObject*> UiSystem::hitAll(Vec3 p) const {
  std::vector<GameObject*> out;
  auto canvases = Canvas::all(world_);
  // Highest sort order first; among equals the later canvas is on top.
  for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) {
    if ((*it)->worldSpace) continue;
    std::vector<GameObject*> found;
    collect((*it)->gameObject(), p, true, found);
    // collect() lists in drawing order, so reversing it puts the topmost element first, where
    // hitTest picks it.
    out.insert(out.end(), found.rbegin(), found.rend());
  }
  return out;
}

GameObject* UiSystem::hitTest(Vec3 p) const {
  auto all = hitAll(p);
  return all.empty() ? nullptr : all.front();
}

// A held pointer answers from what its last press or move found. Otherwise the shared pointer
// position is tested, whatever the id.
bool UiSystem::pointerOverUi(int pointerId) const {
  auto it = pointers_.find(pointerId);
  if (it != pointers_.end() && it->second.down) return it->second.under.get() != nullptr;
  return hitTest(input(world_).pointerPosition()) != nullptr;
}

// Works through the changes in the order they were fed, so a press and release within one frame
// still make a click.
void UiSystem::processPointers() {
  for (const PointerInput& in : input(world_).takePointerEvents()) {
    switch (in.kind) {
      case PointerInput::Kind::Down:
        down(in);
        break;
      case PointerInput::Kind::Move:
        move(in);
        break;
      case PointerInput::Kind::Up:
        up(in);
        break;
    }
  }
}

PointerEvent UiSystem::eventFor(const PointerState& s, int id, Vec3 delta) const {
  PointerEvent e;
  e.position = s.position;
  e.delta = delta;
  e.pressPosition = s.pressPosition;
  e.button = s.button;
  e.pointerId = id;
  e.pressed = s.pressed.get();
  // Stays null until the drag has really begun, though the target is known from the press on.
  e.dragged = s.dragging ? s.dragTarget.get() : nullptr;
  e.under = s.under.get();
  return e;
}

void UiSystem::down(const PointerInput& in) {
  PointerState& s = pointers_[in.id];
  // The mouse reuses its id, so nothing from an earlier press may remain.
  s = PointerState{};
  s.down = true;
  s.button = in.button;
  s.position = s.pressPosition = in.position;
  GameObject* hit = hitTest(in.position);
  s.under = hit;
  // A press elsewhere ends typing in a field.
  if (InputField* f = InputField::focusedField(world_);
      f && (!hit || !hit->transform().isChildOf(f->transform())) && hit != &f->gameObject())
    f->unfocus();
  // The state stays marked as down without targets, so pointerOverUi goes on answering from it for
  // a press that began outside the UI.
  if (!hit) return;
  GameObject* downTarget = handlerFor(hit, &TypeInfo::handlesPointer);
  GameObject* clickTarget = handlerFor(hit, &TypeInfo::handlesClick);
  // The nearest press handler comes first; without one, the click handler gets the press. The two
  // can differ, as with a press handler inside a clickable parent.
  s.pressed = downTarget ? downTarget : clickTarget;
  s.clickTarget = clickTarget;
  s.dragTarget = handlerFor(hit, &TypeInfo::handlesDrag);
  deliver(s.pressed.get(), &Component::pointerDown, eventFor(s, in.id, {}));
}

void UiSystem::move(const PointerInput& in) {
  auto it = pointers_.find(in.id);
  if (it == pointers_.end() || !it->second.down) return;
  PointerState& s = it->second;
  Vec3 delta = in.position - s.position;
  s.position = in.position;
  s.under = hitTest(in.position);
  // Moves below the threshold update the position but send nothing. With a press at x 100, a small
  // move to 103 and then one to 112 that starts the drag, the first step reports 12 and not 9.
  if (!s.dragging) {
    if (!s.dragTarget || distance(s.position, s.pressPosition) < kDragThreshold) return;
    s.dragging = true;
    // A drag of another object than the pressed one takes the press away from it.
    if (s.pressed.get() != s.dragTarget.get()) {
      deliver(s.pressed.get(), &Component::pointerUp, eventFor(s, in.id, {}));
      s.pressed.reset();
      s.clickTarget.reset();
    }
    deliver(s.dragTarget.get(), &Component::dragBegan, eventFor(s, in.id, {}));
    // The first drag step carries the whole way from the press.
    delta = s.position - s.pressPosition;
  }
  deliver(s.dragTarget.get(), &Component::dragged, eventFor(s, in.id, delta));
}

void UiSystem::up(const PointerInput& in) {
  auto it = pointers_.find(in.id);
  if (it == pointers_.end() || !it->second.down) return;
  PointerState s = it->second;
  // Removed before any hook runs, so hooks already see the pointer as up; the copy carries the
  // rest of the release.
  pointers_.erase(it);
  s.position = in.position;
  GameObject* hit = hitTest(in.position);
  s.under = hit;
  PointerEvent e = eventFor(s, in.id, {});
  deliver(s.pressed.get(), &Component::pointerUp, e);
  // A click needs the release to lead to the same click handler as the press. A drag cancels it
  // unless the clicked object is the one being dragged.
  if (GameObject* c = s.clickTarget.get(); c && handlerFor(hit, &TypeInfo::handlesClick) == c &&
                                           (!s.dragging || s.dragTarget.get() == c))
    deliver(c, &Component::pointerClicked, e);
  if (s.dragging) {
    // The drop reaches the element under the pointer before the drag ends.
    deliver(handlerFor(hit, &TypeInfo::handlesDrop), &Component::dropped, e);
    deliver(s.dragTarget.get(), &Component::dragEnded, e);
  }
}

UiSystem& installUi(World& world) {
  // A repeated call returns the system already there, so pointers are not handled by two of them.
  if (UiSystem* s = world.system<UiSystem>()) return *s;
  return world.addSystem(std::make_unique<UiSystem>(world));
}

}  // namespace kostka
