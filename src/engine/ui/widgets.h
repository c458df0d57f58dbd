#pragma once
// The UI elements: labels, images, buttons, toggles and their groups, input fields, scroll
// views and plain pointer-event lists. Each sits on an object with a UiRect; the renderer
// draws them from these fields and the UI system feeds them pointer events.
#include <functional>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/ui/bindings.h"
#include "engine/ui/ui_types.h"

namespace kostka {

class UiRect;

// What a user's tap on an interactable button or toggle does besides its work (the game's
// click sound), for the taps in that world; empty: nothing.
void setTapFeedback(World& world, std::function<void(GameObject&)> feedback);
void tapFeedback(GameObject& tapped);

class Label : public Component {
 public:
  std::string text;
  Color color{1, 1, 1, 1};
  float fontSize = 14;
  TextAlign align = TextAlign::Center;
  bool raycastTarget = false;

  UiRect* rect() const;
};

class Image : public Component {
 public:
  std::string picture;  // sprite resource name; empty: a plain box
  Color color{1, 1, 1, 1};
  ImageShape shape = ImageShape::Box;  // Circle: the disc inside the rectangle
  float fillAmount = 1;                // 0 to 1, filled from the left
  bool raycastTarget = true;

  UiRect* rect() const;
};

class Button : public Component {
 public:
  bool interactable = true;
  UiEvent onClick;

  // Interactable here and in the canvas groups above.
  bool isInteractable() const;
  // Held down by a pointer right now (for drawing).
  bool isPressed() const { return pressedBy_ > 0; }
  // What a tap does: the click bindings, when interactable.
  void click();

  void pointerDown(const PointerEvent&) override;
  void pointerUp(const PointerEvent&) override;
  void pointerClicked(const PointerEvent&) override;

 private:
  int pressedBy_ = 0;
};

class ToggleGroup;

class Toggle : public Component {
 public:
  bool interactable = true;
  Ref<ToggleGroup> group;
  // Shown while on (the check mark).
  Ref<GameObject> graphic;
  BoolEvent onValueChanged;

  bool isOn() const { return on_; }
  // Switches and tells the bindings; in a group, switching one on switches the others off.
  void setIsOn(bool on);
  // Switches without telling anyone.
  void setIsOnSilently(bool on);
  bool isInteractable() const;
  // Shows the graphic while on (the UI system does it every frame).
  void syncGraphic();

  void created() override;
  void activated() override;
  void destroyed() override;
  void pointerClicked(const PointerEvent&) override;

 private:
  friend class ToggleGroup;
  void apply(bool on, bool notify);
  void joinGroup();
  bool on_ = false;
  bool created_ = false;
  Ref<ToggleGroup> registeredIn_;
};

// Toggles of which at most one is on (exactly one unless switching off is allowed).
class ToggleGroup : public Component {
 public:
  bool allowSwitchOff = false;

  bool anyOn() const;
  Toggle* firstOn() const;
  // The toggles of the group in the order they joined (scene order).
  std::vector<Toggle*> toggles() const;
  void switchAllOff();

  void started() override;

 private:
  friend class Toggle;
  void add(Toggle& t);
  void remove(Toggle& t);
  void turnedOn(Toggle& t);
  std::vector<Ref<Toggle>> toggles_;
};

class InputField : public Component {
 public:
  std::string text;
  int characterLimit = 0;  // 0: no limit
  bool interactable = true;
  Ref<Label> textLabel;    // shows the text
  Ref<Label> placeholder;  // shown while the text is empty
  TextEvent onValueChanged;
  TextEvent onSubmit;

  void setText(std::string t);
  // Typing while focused: appends within the limit.
  void type(std::string_view utf8);
  void backspace();
  // Calls the submit bindings with the text.
  void submit();
  void focus();
  void unfocus();
  bool focused() const;
  static InputField* focusedField(World& world);
  // Copies the text into its labels (the UI system does it every frame).
  void refreshLabels();

  void created() override;
  void pointerClicked(const PointerEvent&) override;
  void deactivated() override;
  void destroyed() override;
};

// The toggles and input fields of a world, as they are made and destroyed: the UI system syncs
// these every frame instead of looking for them in every element.
struct UiWidgets {
  std::vector<Toggle*> toggles;
  std::vector<InputField*> fields;
};
UiWidgets& uiWidgets(World& world);
// True when `o` is `root` or below it, with nothing destroyed on the way.
bool liveUnder(const GameObject& o, const GameObject& root);

// A viewport over a larger content rectangle. Normalized position (0, 0) shows the content's
// bottom left, (1, 1) its top right.
class ScrollView : public Component {
 public:
  Ref<GameObject> content;
  Ref<GameObject> viewport;  // empty: this object
  bool horizontal = false;
  bool vertical = true;

  Vec2f normalizedPosition() const;
  void setNormalizedPosition(Vec2f p);
  float verticalPosition() const { return normalizedPosition().y; }
  void setVerticalPosition(float y);

  void started() override;
  void dragged(const PointerEvent&) override;

 private:
  // A position set from the scene file waits until the layout has placed the content.
  bool hasPending_ = false;
  bool started_ = false;
  Vec2f pending_;
};

// Bindings for the plain pointer events of any element (a fire button binds press and
// release). Game code may clear them and add its own listeners.
class PointerEvents : public Component {
 public:
  UiEvent onDown;
  UiEvent onUp;
  UiEvent onClick;

  void pointerDown(const PointerEvent&) override;
  void pointerUp(const PointerEvent&) override;
  void pointerClicked(const PointerEvent&) override;
};

}  // namespace kostka
