/*
 * Keeps the state of the widgets and turns pointer hooks, typed text and calls from game code into
 * that state and into calls of the bindings. A change goes through one path per widget,
 * Toggle::apply or InputField::setText, which returns early when nothing changes and updates the
 * visuals before the bindings run. Tap feedback, the focused field and the lists of toggles and
 * fields are kept per world. Toggles and groups hold references to each other, which joinGroup
 * brings in line with the public group field. Scroll views keep no offset: they work it out from
 * the screen boxes of content and viewport, so positions set before started() are held back.
 */
#include "engine/ui/widgets.h"

#include <algorithm>

#include "engine/game_object.h"
#include "engine/reflection.h"
#include "engine/ui/rect.h"
#include "engine/world.h"
#include "engine/world_part.h"

namespace kostka {

namespace {

// On a canvas the UI system lays out and syncs.
bool onLiveCanvas(const GameObject& o) {
  for (Canvas* c : Canvas::all(o.world()))
    if (liveUnder(o, c->gameObject())) return true;
  return false;
}

struct TapHook {
  std::function<void(GameObject&)> feedback;
};
}  // namespace

void setTapFeedback(World& world, std::function<void(GameObject&)> feedback) {
  worldPart<TapHook>(world).feedback = std::move(feedback);
}

void tapFeedback(GameObject& tapped) {
  // An empty std::function throws when called, so a world without feedback is skipped.
  if (auto& f = worldPart<TapHook>(tapped.world()).feedback) f(tapped);
}

UiRect* Label::rect() const {
  return gameObject().component<UiRect>();
}
UiRect* Image::rect() const {
  return gameObject().component<UiRect>();
}

// --- Button

bool Button::isInteractable() const {
  return interactable && isActiveAndEnabled() && CanvasGroup::interactableAt(gameObject());
}

void Button::click() {
  if (isInteractable()) onClick.invoke();
}

void Button::pointerDown(const PointerEvent&) {
  // A count, not a flag: with two touches on the button, lifting one leaves 1 and it still shows
  // as pressed.
  ++pressedBy_;
}

void Button::pointerUp(const PointerEvent&) {
  // Stops at 0, as a count of -1 after an unmatched release would make the next press read as not
  // pressed.
  pressedBy_ = std::max(0, pressedBy_ - 1);
}

void Button::pointerClicked(const PointerEvent&) {
  // Feedback belongs to the tap alone: click() called from code or by name runs the bindings
  // without it.
  if (isInteractable()) tapFeedback(gameObject());
  click();
}

// --- Toggle

bool Toggle::isInteractable() const {
  return interactable && isActiveAndEnabled() && CanvasGroup::interactableAt(gameObject());
}

void Toggle::joinGroup() {
  // The group field is public and can change at any time, so the group actually joined is
  // remembered apart and compared here.
  if (registeredIn_.get() == group.get()) return;
  if (ToggleGroup* old = registeredIn_.get()) old->remove(*this);
  // Also drops a reference to a group that no longer exists, for which remove() was not called.
  registeredIn_.reset();
  if (ToggleGroup* g = group.get()) g->add(*this);
}

// The early return for an unchanged state also ends the recursion through ToggleGroup::turnedOn.
// Switching B on while A is on runs in this order: B is marked on, A goes off and tells its
// bindings, then B shows its graphic and tells its own.
void Toggle::apply(bool on, bool notify) {
  joinGroup();
  if (on_ == on) return;
  on_ = on;
  if (on)
    if (ToggleGroup* g = registeredIn_.get()) g->turnedOn(*this);
  syncGraphic();
  if (notify) onValueChanged.invoke(on);
}

void Toggle::setIsOn(bool on) {
  apply(on, true);
}

void Toggle::setIsOnSilently(bool on) {
  // While the scene is being read the group is not joined yet.
  if (!created_) {
    // Only the state is stored: created() joins the group later, and add() then settles which
    // toggle stays on.
    on_ = on;
    return;
  }
  apply(on, false);
}

void Toggle::syncGraphic() {
  if (GameObject* g = graphic.get(); g && g->activeSelf() != on_) g->setActive(on_);
}

void Toggle::created() {
  created_ = true;
  // The list holds raw pointers, so destroyed() has to take this one out again.
  uiWidgets(world()).toggles.push_back(this);
  joinGroup();
  // The UI system syncs only widgets that have been active: one shown during a frame (a
  // panel opened) shows its state at once, as it is drawn before the next sync.
  if (world().inFrame() && onLiveCanvas(gameObject())) syncGraphic();
}

void Toggle::activated() {
  joinGroup();
}

void Toggle::destroyed() {
  std::erase(uiWidgets(world()).toggles, this);
  if (ToggleGroup* g = registeredIn_.get()) g->remove(*this);
}

void Toggle::pointerClicked(const PointerEvent&) {
  if (!isInteractable()) return;
  // Comes before the group test, so tapping the toggle already chosen still gives feedback though
  // nothing switches.
  tapFeedback(gameObject());
  // In a group that needs one choice, the chosen toggle stays on.
  if (ToggleGroup* g = registeredIn_.get(); g && on_ && !g->allowSwitchOff) return;
  setIsOn(!on_);
}

// --- ToggleGroup

void ToggleGroup::add(Toggle& t) {
  // Joining again keeps the first place in the order, which decides what firstOn() and started()
  // pick.
  for (auto& r : toggles_)
    if (r.get() == &t) return;
  // Two toggles on in one group: the one already there keeps it.
  if (t.on_ && anyOn()) t.on_ = false;
  // Added only after the anyOn() test, so that the toggle does not count itself as the one already
  // on.
  toggles_.push_back(&t);
  t.registeredIn_ = this;
}

void ToggleGroup::remove(Toggle& t) {
  // Dead references are swept out along the way.
  std::erase_if(toggles_, [&](const Ref<Toggle>& r) { return !r || r.get() == &t; });
  if (t.registeredIn_.get() == this) t.registeredIn_.reset();
}

void ToggleGroup::turnedOn(Toggle& t) {
  // Loops over the copy toggles() returns, because apply() can make a toggle leave toggles_
  // through joinGroup, and so can the bindings it calls.
  for (Toggle* o : toggles())
    if (o != &t && o->on_) o->apply(false, true);
}

std::vector<Toggle*> ToggleGroup::toggles() const {
  std::vector<Toggle*> out;
  for (auto& r : toggles_)
    if (Toggle* t = r.get()) out.push_back(t);
  return out;
}

bool ToggleGroup::anyOn() const {
  return firstOn() != nullptr;
}

Toggle* ToggleGroup::firstOn() const {
  for (auto& r : toggles_)
    if (Toggle* t = r.get(); t && t->on_) return t;
  return nullptr;
}

void ToggleGroup::switchAllOff() {
  // Ignores allowSwitchOff, so a group that needs a choice can be left without one.
  for (Toggle* t : toggles()) t->apply(false, true);
}

void ToggleGroup::started() {
  // When a choice is needed and none is on, the toggle that joined first goes on without telling
  // its bindings.
  auto list = toggles();
  if (!allowSwitchOff && !anyOn() && !list.empty()) list.front()->apply(true, false);
}

// --- InputField

namespace {

// One reference per world, so focusing a field takes the focus from the one before.
struct FocusedField {
  Ref<InputField> field;
};

Ref<InputField>& focusedRef(World& world) {
  return worldPart<FocusedField>(world).field;
}

// Counts UTF-8 bytes other than continuation bytes (10xxxxxx): "aż" is three bytes but two code
// points.
size_t codePoints(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// The first `limit` code points of a text.
std::string firstCodePoints(std::string_view s, size_t limit) {
  size_t n = 0, i = 0;
  for (; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      // Stops at the first byte of the code point past the limit, so the last one kept stays
      // whole: "ażb" with limit 2 stops at i = 3 and keeps "aż".
      if (n == limit) break;
      ++n;
    }
  }
  return std::string(s.substr(0, i));
}

}  // namespace

void InputField::setText(std::string t) {
  if (characterLimit > 0 && codePoints(t) > size_t(characterLimit))
    t = firstCodePoints(t, size_t(characterLimit));
  // Compared after the cut, so typing into a full field calls no bindings.
  if (t == text) return;
  text = std::move(t);
  refreshLabels();
  onValueChanged.invoke(text);
}

void InputField::type(std::string_view utf8) {
  // Only user editing is held back by interactable; setText() from code still works.
  if (utf8.empty() || !interactable) return;
  setText(text + std::string(utf8));
}

void InputField::backspace() {
  if (text.empty() || !interactable) return;
  // Steps back to the first byte of the last code point: in "aż" i goes from 2 to 1 and "a"
  // remains.
  size_t i = text.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
  setText(text.substr(0, i));
}

void InputField::submit() {
  onSubmit.invoke(text);
}

void InputField::focus() {
  if (interactable) focusedRef(world()) = this;
}

void InputField::unfocus() {
  // Called whenever a field is deactivated, so it must leave another field's focus alone.
  if (focusedRef(world()).get() == this) focusedRef(world()).reset();
}

bool InputField::focused() const {
  return focusedRef(world()).get() == this;
}

InputField* InputField::focusedField(World& world) {
  InputField* f = focusedRef(world).get();
  // The reference may name a disabled field; callers then get nullptr, though focused() on that
  // field is still true.
  return f && f->isActiveAndEnabled() ? f : nullptr;
}

void InputField::refreshLabels() {
  if (Label* l = textLabel.get(); l && l->text != text) l->text = text;
  if (Label* p = placeholder.get()) {
    bool show = text.empty();
    if (p->gameObject().activeSelf() != show) p->gameObject().setActive(show);
  }
}

void InputField::pointerClicked(const PointerEvent&) {
  if (interactable && CanvasGroup::interactableAt(gameObject())) focus();
}

void InputField::created() {
  uiWidgets(world()).fields.push_back(this);
  if (world().inFrame() && onLiveCanvas(gameObject())) refreshLabels();
}

void InputField::deactivated() {
  unfocus();
}

void InputField::destroyed() {
  std::erase(uiWidgets(world()).fields, this);
}

UiWidgets& uiWidgets(World& world) {
  return worldPart<UiWidgets>(world);
}

bool liveUnder(const GameObject& o, const GameObject& root) {
  // The destroyed test comes first, so a destroyed root gives false even for itself.
  for (const GameObject* at = &o;; at = &at->transform().parent()->gameObject()) {
    if (at->destroyed()) return false;
    if (at == &root) return true;
    if (!at->transform().parent()) return false;
  }
}

// --- ScrollView

namespace {

UiRect* rectOf(const Ref<GameObject>& o) {
  return o ? o->component<UiRect>() : nullptr;
}

// Moves an element by a screen offset.
void moveByScreen(Transform& t, float dx, float dy) {
  Vec3 local = t.localPosition();
  if (Transform* p = t.parent()) {
    // Transforming two points and subtracting cancels the parent's position and leaves its
    // rotation and scale. Under a parent at x = 100 with scale 2, dx = 10 gives -45 - (-50) = 5
    // local units.
    Vec3 a = p->inverseTransformPoint(Vec3{0, 0, 0});
    Vec3 b = p->inverseTransformPoint(Vec3{dx, dy, 0});
    local += b - a;
  } else {
    local += Vec3{dx, dy, 0};
  }
  t.setLocalPosition(local);
}

}  // namespace

Vec2f ScrollView::normalizedPosition() const {
  if (hasPending_) return pending_;
  UiRect* c = rectOf(content);
  UiRect* v = viewport ? rectOf(viewport) : gameObject().component<UiRect>();
  if (!c || !v) return {};
  UiBox cb = c->screenBox(), vb = v->screenBox();
  // The position is the share of the hidden length lying below or left of the view. Content 300
  // high starting 50 below a view of 100 gives 50 / 200 = 0.25.
  float hiddenX = cb.width - vb.width, hiddenY = cb.height - vb.height;
  Vec2f p;
  // Content that fits reports 0, which also avoids dividing by nearly zero.
  p.x = hiddenX > 1e-3f ? clamp01((vb.minX() - cb.minX()) / hiddenX) : 0;
  p.y = hiddenY > 1e-3f ? clamp01((vb.minY() - cb.minY()) / hiddenY) : 0;
  return p;
}

void ScrollView::started() {
  // Must be set first, or the call below would only store the position again.
  started_ = true;
  if (hasPending_) setNormalizedPosition(pending_);
  hasPending_ = false;
}

void ScrollView::setNormalizedPosition(Vec2f p) {
  if (!started_) {
    pending_ = p;
    hasPending_ = true;
    return;
  }
  UiRect* c = rectOf(content);
  UiRect* v = viewport ? rectOf(viewport) : gameObject().component<UiRect>();
  if (!c || !v) return;
  UiBox cb = c->screenBox(), vb = v->screenBox();
  float dx = 0, dy = 0;
  if (horizontal) {
    // Content narrower than the view has nothing hidden and lines up with the left edge.
    float hidden = std::max(0.0f, cb.width - vb.width);
    dx = (vb.minX() - clamp01(p.x) * hidden) - cb.minX();
  }
  if (vertical) {
    float hidden = cb.height - vb.height;
    // Content shorter than the view sits at its top.
    float wantMinY = hidden > 0 ? vb.minY() - clamp01(p.y) * hidden : vb.maxY() - cb.height;
    // Example: view from 0 to 100, content 300 high. Position 0.25 wants its bottom at -50,
    // position 1 at -200, which puts its top at 100. Content 60 high goes to 40.
    dy = wantMinY - cb.minY();
  }
  if (dx != 0 || dy != 0) moveByScreen(c->transform(), dx, dy);
}

void ScrollView::setVerticalPosition(float y) {
  // Both axes are set together, so the current x is passed back in; before started() that is the
  // pending one.
  setNormalizedPosition({normalizedPosition().x, y});
}

void ScrollView::dragged(const PointerEvent& e) {
  UiRect* c = rectOf(content);
  UiRect* v = viewport ? rectOf(viewport) : gameObject().component<UiRect>();
  if (!c || !v) return;
  UiBox cb = c->screenBox(), vb = v->screenBox();
  float dx = 0, dy = 0;
  // The limits keep the content covering the view. With a view from 0 to 100 and content 300 wide,
  // minX stays within -200 to 0, so a drag of -30 from -190 moves only -10. For smaller content
  // the limits would cross, hence the size test.
  if (horizontal && cb.width > vb.width)
    dx = clamp(cb.minX() + e.delta.x, vb.maxX() - cb.width, vb.minX()) - cb.minX();
  if (vertical && cb.height > vb.height)
    dy = clamp(cb.minY() + e.delta.y, vb.maxY() - cb.height, vb.minY()) - cb.minY();
  if (dx != 0 || dy != 0) moveByScreen(c->transform(), dx, dy);
}

// --- PointerEvents

void PointerEvents::pointerDown(const PointerEvent&) {
  onDown.invoke();
}
void PointerEvents::pointerUp(const PointerEvent&) {
  onUp.invoke();
}
void PointerEvents::pointerClicked(const PointerEvent&) {
  onClick.invoke();
}

KOSTKA_REGISTER(Label) {
  t.field("text", &Label::text);
  t.field("color", &Label::color);
  t.field("fontSize", &Label::fontSize);
  t.field("align", &Label::align);
  t.field("raycastTarget", &Label::raycastTarget);
}

KOSTKA_REGISTER(Image) {
  t.field("picture", &Image::picture);
  t.field("color", &Image::color);
  t.field("shape", &Image::shape);
  t.field("fillAmount", &Image::fillAmount);
  t.field("raycastTarget", &Image::raycastTarget);
}

KOSTKA_REGISTER(Button) {
  t.field("interactable", &Button::interactable);
  t.field("onClick", &Button::onClick);
  t.method("click", &Button::click);
}

KOSTKA_REGISTER(Toggle) {
  // Setting the property uses the silent setter, so loading a scene calls no bindings; the setIsOn
  // method does call them.
  t.property("isOn", &Toggle::isOn, &Toggle::setIsOnSilently);
  t.field("interactable", &Toggle::interactable);
  t.field("group", &Toggle::group);
  t.field("graphic", &Toggle::graphic);
  t.field("onValueChanged", &Toggle::onValueChanged);
  t.method("setIsOn", &Toggle::setIsOn);
}

KOSTKA_REGISTER(ToggleGroup) {
  t.field("allowSwitchOff", &ToggleGroup::allowSwitchOff);
}

KOSTKA_REGISTER(InputField) {
  t.field("text", &InputField::text);
  t.field("characterLimit", &InputField::characterLimit);
  t.field("interactable", &InputField::interactable);
  t.field("textLabel", &InputField::textLabel);
  t.field("placeholder", &InputField::placeholder);
  t.field("onValueChanged", &InputField::onValueChanged);
  t.field("onSubmit", &InputField::onSubmit);
  t.method("setText", &InputField::setText);
  t.method("submit", &InputField::submit);
}

KOSTKA_REGISTER(ScrollView) {
  t.field("content", &ScrollView::content);
  t.field("viewport", &ScrollView::viewport);
  t.field("horizontal", &ScrollView::horizontal);
  t.field("vertical", &ScrollView::vertical);
  // A property, so that a value read from a scene passes through the setter and waits for
  // started().
  t.property("normalizedPosition", &ScrollView::normalizedPosition,
             &ScrollView::setNormalizedPosition);
}

KOSTKA_REGISTER(PointerEvents) {
  t.field("onDown", &PointerEvents::onDown);
  t.field("onUp", &PointerEvents::onUp);
  t.field("onClick", &PointerEvents::onClick);
}

}  // namespace kostka
