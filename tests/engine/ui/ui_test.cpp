#include <gtest/gtest.h>

#include "engine/reflection.h"
#include "engine/render/camera.h"
#include "engine/ui/gui.h"
#include "engine/ui/ui.h"
#include "engine/world.h"

using namespace kostka;

namespace {

// Outlives the single test, so UiTest empties it in its constructor, and tests clear it again
// between their own steps.
std::vector<std::string>& events() {
  static std::vector<std::string> list;
  return list;
}

// Stands in for game components that buttons and toggles call.
class Target : public Component {
 public:
  // Takes two arguments of different types, so a binding must supply an integer and a string: args
  // [3, "abc"] log "hit 3 abc".
  void hit(int n, std::string what) { events().push_back("hit " + std::to_string(n) + " " + what); }
  void press() { events().push_back("press"); }
  void release() { events().push_back("release"); }
  void switched(bool on) { events().push_back(on ? "on" : "off"); }
  void sent(std::string text) { events().push_back("sent " + text); }
};
// Bindings in the scenes find methods by these strings. One that is not registered here makes the
// load fail.
KOSTKA_REGISTER(Target) {
  t.method("hit", &Target::hit);
  t.method("press", &Target::press);
  t.method("release", &Target::release);
  t.method("switched", &Target::switched);
  t.method("sent", &Target::sent);
}

// An inventory slot: takes an icon dropped on it while it is empty.
class Slot : public Component {
 public:
  void dropped(const PointerEvent& e) override {
    events().push_back("drop " + gameObject().name);
    // A slot that already has a child logs the drop but leaves the icon alone, and
    // Icon::dragEnded() then takes it home.
    if (transform().childCount() == 0 && e.dragged) {
      e.dragged->transform().setParent(&transform());
      e.dragged->transform().setLocalPosition({});
      // Besides making the icon hittable again, this is the sign that a slot accepted it, which
      // Icon::dragEnded() reads. It works because the drop is delivered before the drag's end.
      e.dragged->component<CanvasGroup>()->blocksRays = true;
      placed = true;
    }
  }
  bool placed = false;
};
// Registers no fields or methods, but makes the type name usable in scene files.
KOSTKA_REGISTER(Slot) {}

// An icon dragged between slots; it goes back where it came from when no slot takes it.
class Icon : public Component {
 public:
  // The parent the icon had when the drag began, or null if it had none, in which case there is
  // nothing to return to.
  Ref<GameObject> home;
  void dragBegan(const PointerEvent&) override {
    events().push_back("begin");
    // Must be noted before the next line changes the parent, or home would be the canvas.
    home = transform().parent() ? &transform().parent()->gameObject() : nullptr;
    transform().setParent(&transform().root());
    // Lets the hit test pass through the icon to the slot below. Otherwise the icon, which follows
    // the pointer, would itself be in the way of the drop.
    gameObject().component<CanvasGroup>()->blocksRays = false;
  }
  void dragged(const PointerEvent& e) override { transform().setPosition(e.position); }
  void dragEnded(const PointerEvent&) override {
    events().push_back("end");
    // Rays still off means that no slot took the icon. When one did, the parent it set must be
    // left as it is.
    if (!gameObject().component<CanvasGroup>()->blocksRays && home) {
      transform().setParent(&home->transform());
      transform().setLocalPosition({});
      gameObject().component<CanvasGroup>()->blocksRays = true;
    }
  }
};
KOSTKA_REGISTER(Icon) {}

struct UiTest : ::testing::Test {
  World world;
  UiSystem& ui = installUi(world);
  UiTest() {
    setScreenSize(1280, 720);
    input(world).reset();
    events().clear();
  }
  ~UiTest() override {
    world.clear();
    input(world).reset();
  }
  std::string load(const std::string& objects) {
    std::string err;
    if (!world.loadSceneFromJson("T", R"({"objects": [)" + objects + "]}", "scenes/T.json", &err))
      return err;
    world.step(1.0f / 60);
    return {};
  }
  void tap(float x, float y) {
    input(world).pointerDown(x, y);
    world.step(1.0f / 60);
    input(world).pointerUp(x, y);
    world.step(1.0f / 60);
  }
  GameObject* obj(const char* path) { return world.find(path); }
};

// A box element centred at (x, y) in a 1280 x 720 canvas, extra JSON appended.
std::string box(const std::string& name, float x, float y, float w, float h,
                const std::string& extra = R"({"type": "Image"})") {
  // Anchored positions are counted from the canvas centre here, so x = 200 becomes 200 - 640 =
  // -440. The extra text lands inside the components list after the UiRect and may hold several
  // components separated by commas.
  return R"({"name": ")" + name + R"(", "components": [{"type": "UiRect", "anchoredPosition": [)" +
         std::to_string(x - 640) + ", " + std::to_string(y - 360) + R"(], "size": [)" +
         std::to_string(w) + ", " + std::to_string(h) + "]}, " + extra + "]}";
}

TEST_F(UiTest, TopmostElementTakesThePointerAndCanvasGroupsLetRaysThrough) {
  // On both axes Under covers 100 to 300, Over 150 to 350 and Pane 0 to 400. The point (330, 330)
  // is therefore inside Over and Pane but outside Under, which makes it the one that tells whether
  // the pane lets rays through.
  ASSERT_EQ(load(R"({"name": "Back", "components": [{"type": "Canvas"}], "children": [)" +
                 box("Under", 200, 200, 200, 200) + "," + box("Over", 250, 250, 200, 200) + "," +
                 box("Text", 260, 260, 50, 50, R"({"type": "Label", "text": "x"})") + "," +
                 R"({"name": "Glass", "components": [{"type": "CanvasGroup", "blocksRays": false}],
                     "children": [)" +
                 box("Pane", 200, 200, 400, 400) + "]}]}," +
                 R"({"name": "Front", "components": [{"type": "Canvas", "sortOrder": 5}],
                     "children": [)" +
                 box("Popup", 900, 500, 100, 100) + "]}"),
            "");
  struct Case {
    Vec3 at;
    // A path to the expected element, or null when nothing should be hit.
    const char* want;
  };
  const Case cases[] = {
      {{120, 120, 0}, "Back/Under"},  // only the lower box is there
      {{260, 260, 0}, "Back/Over"},   // the later sibling is on top; the label takes no rays
      {{330, 330, 0}, "Back/Over"},   // under the see-through pane
      {{500, 500, 0}, nullptr},       // only the pane, whose group lets rays through
      {{900, 500, 0}, "Front/Popup"},
  };
  for (auto& c : cases) {
    GameObject* hit = ui.hitTest(c.at);
    EXPECT_EQ(hit, c.want ? obj(c.want) : nullptr)
        << c.at.x << "," << c.at.y << " hit " << (hit ? hit->name : "none");
  }
  // The pane takes rays once its group does; a hidden element takes none.
  obj("Back/Glass")->component<CanvasGroup>()->blocksRays = true;
  // Glass is a later sibling than Over, so its pane wins as soon as the group blocks rays.
  EXPECT_EQ(ui.hitTest({330, 330, 0}), obj("Back/Glass/Pane"));
  // Hiding the group's object hides the pane beneath it as well, and the ray reaches Over again.
  obj("Back/Glass")->setActive(false);
  EXPECT_EQ(ui.hitTest({330, 330, 0}), obj("Back/Over"));
}

TEST_F(UiTest, ButtonCallsItsBindingWithArgumentsUnlessLocked) {
  ASSERT_EQ(load(R"({"name": "Gracz", "components": [{"type": "Target"}]},
      {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Panel", "components": [{"type": "CanvasGroup"}], "children": [)" +
                 box("Fire", 100, 100, 80, 80, R"({"type": "Image"}, {"type": "Button",
          "onClick": [{"target": "Gracz", "type": "Target", "method": "hit", "args": [3, "abc"]}]},
          {"type": "PointerEvents",
           "onDown": [{"target": "Gracz", "method": "press"}],
           "onUp": [{"target": "Gracz", "type": "Target", "method": "release"}]})") +
                 "]}]}"),
            "");
  tap(100, 100);
  EXPECT_EQ(events(), (std::vector<std::string>{"press", "release", "hit 3 abc"}));
  // Pressed on the button but released elsewhere: no click.
  events().clear();
  input(world).pointerDown(100, 100);
  world.step(1.0f / 60);
  input(world).pointerUp(600, 600);
  world.step(1.0f / 60);
  EXPECT_EQ(events(), (std::vector<std::string>{"press", "release"}));
  // A locked panel: the button is not interactable and calls nothing.
  events().clear();
  obj("Canvas/Panel")->component<CanvasGroup>()->interactable = false;
  tap(100, 100);
  EXPECT_EQ(events(), (std::vector<std::string>{"press", "release"}));
  EXPECT_FALSE(obj("Canvas/Panel/Fire")->component<Button>()->isInteractable());
}

TEST_F(UiTest, BadBindingFailsTheLoadNamingObjectAndBinding) {
  struct Case {
    // One entry of the button's onClick list, together with a fragment that the load error must
    // contain. The string "3" is refused for an integer parameter, so arguments are not converted
    // from text.
    const char* binding;
    const char* message;
  };
  const Case cases[] = {
      {R"({"target": "Gracz", "type": "Target", "method": "strzelaj"})",
       "Target has no method 'strzelaj'"},
      {R"({"target": "Gracz", "type": "Target", "method": "hit", "args": ["3", "abc"]})",
       "argument 0: expected an integer"},
      {R"({"target": "Gracz", "type": "Target", "method": "hit", "args": [3]})",
       "takes 2 argument(s)"},
      {R"({"target": "Gracz", "type": "Target", "method": "hit"})", "give them in \"args\""},
      {R"({"target": "Nikt", "type": "Target", "method": "press"})", "no object at path 'Nikt'"},
      {R"({"target": "Gracz", "type": "Button", "method": "click"})", "has no Button component"},
      {R"({"target": "Gracz", "method": "fly"})", "no component of 'Gracz' has a method 'fly'"},
  };
  for (auto& c : cases) {
    std::string err = load(R"({"name": "Gracz", "components": [{"type": "Target"}]},
        {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
          {"name": "Fire", "components": [{"type": "UiRect"}, {"type": "Button", "onClick": [)" +
                           std::string(c.binding) + "]}]}]}");
    EXPECT_NE(err.find("scenes/T.json: object 'Canvas/Fire'"), std::string::npos) << err;
    EXPECT_NE(err.find("Button.onClick"), std::string::npos) << err;
    // The number is the entry's position in the onClick list, counted from 0.
    EXPECT_NE(err.find("binding 0"), std::string::npos) << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    // Gracz is valid in these scenes, so its absence shows that one bad binding elsewhere discards
    // the whole scene.
    EXPECT_EQ(world.find("Gracz"), nullptr) << "nothing of a bad scene is built";
  }
}

TEST_F(UiTest, IconDraggedToAnotherSlotIsDroppedBeforeTheDragEnds) {
  std::string slot = R"({"type": "Image"}, {"type": "Slot"})";
  ASSERT_EQ(load(R"({"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Slot1", "components": [{"type": "UiRect", "anchoredPosition": [-400, 0]},
                                      {"type": "Image"}, {"type": "Slot"}],
       "children": [{"name": "Icon", "components": [{"type": "UiRect", "size": [80, 80]},
                    {"type": "Image"}, {"type": "CanvasGroup"}, {"type": "Icon"}]}]},)" +
                 box("Slot2", 640, 360, 100, 100, slot) + "," +
                 box("Slot3", 1000, 360, 100, 100, slot) + "]}"),
            "");
  GameObject* icon = obj("Canvas/Slot1/Icon");
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(ui.hitTest({240, 360, 0}), icon);
  input(world).pointerDown(240, 360);
  world.step(1.0f / 60);
  input(world).pointerMove(400, 360);
  world.step(1.0f / 60);
  input(world).pointerMove(640, 360);
  input(world).pointerUp(640, 360);
  world.step(1.0f / 60);
  EXPECT_EQ(events(), (std::vector<std::string>{"begin", "drop Slot2", "end"}));
  EXPECT_EQ(&icon->transform().parent()->gameObject(), obj("Canvas/Slot2"));
  EXPECT_NEAR(icon->component<UiRect>()->screenBox().center().x, 640, 1e-3f);

  // Dropped on an occupied slot: refused, the icon goes back.
  events().clear();
  world.create("Taken", &obj("Canvas/Slot3")->transform());
  input(world).pointerDown(640, 360);
  world.step(1.0f / 60);
  input(world).pointerMove(1000, 360);
  world.step(1.0f / 60);
  input(world).pointerUp(1000, 360);
  world.step(1.0f / 60);
  EXPECT_EQ(events(), (std::vector<std::string>{"begin", "drop Slot3", "end"}));
  EXPECT_EQ(&icon->transform().parent()->gameObject(), obj("Canvas/Slot2"));
}

TEST_F(UiTest, ToggleGroupKeepsOneChoice) {
  std::string toggles;
  // Makes three toggles centred at x = 100, 300 and 500. The first two are marked on, which is one
  // more than the group allows.
  for (int i = 0; i < 3; ++i)
    toggles += box("T" + std::to_string(i), 100 + 200 * float(i), 100, 100, 100,
                   R"({"type": "Image"}, {"type": "Toggle", "group": "Canvas",
                       "isOn": )" +
                       std::string(i < 2 ? "true" : "false") + R"(,
                       "onValueChanged": [{"target": "Gracz", "method": "switched"}]})") +
               (i < 2 ? "," : "");
  ASSERT_EQ(load(R"({"name": "Gracz", "components": [{"type": "Target"}]},
      {"name": "Canvas", "components": [{"type": "Canvas"}, {"type": "ToggleGroup"}],
       "children": [)" +
                 toggles + "]}"),
            "");
  auto on = [&](int i) {
    return obj(("Canvas/T" + std::to_string(i)).c_str())->component<Toggle>()->isOn();
  };
  // Two on in the file: the group keeps the first.
  EXPECT_TRUE(on(0));
  // The group turned this one off during the load.
  EXPECT_FALSE(on(1));
  EXPECT_FALSE(on(2));
  tap(500, 100);
  EXPECT_FALSE(on(0));
  EXPECT_TRUE(on(2));
  // The old choice is switched off before the new one goes on. The list is not cleared after the
  // load, so it also shows that correcting T1 there called no binding.
  EXPECT_EQ(events(), (std::vector<std::string>{"off", "on"}));
  // The chosen toggle stays on when tapped again.
  events().clear();
  tap(500, 100);
  EXPECT_TRUE(on(2));
  // A tap on the chosen toggle changes nothing and so calls no binding; the group is never left
  // without a choice this way.
  EXPECT_TRUE(events().empty());
  // Switched on from code, the others go off as well.
  obj("Canvas/T1")->component<Toggle>()->setIsOn(true);
  EXPECT_TRUE(on(1));
  EXPECT_FALSE(on(2));
}

TEST_F(UiTest, AnchoredElementsFollowTheScreenAndScaleWithIt) {
  // Corner hangs from the top right by its own top right corner. Bar stretches between anchors 0
  // and 1, so its width of 0 means no difference from the canvas width.
  ASSERT_EQ(load(R"({"name": "Canvas", "components": [{"type": "Canvas", "match": 1}],
      "children": [{"name": "Corner", "components": [{"type": "UiRect", "anchorMin": [1, 1],
        "anchorMax": [1, 1], "pivot": [1, 1], "anchoredPosition": [-10, -20], "size": [100, 50]}]},
       {"name": "Bar", "components": [{"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 0],
        "pivot": [0.5, 0], "size": [0, 40]}]}]})"),
            "");
  auto boxOf = [&](const char* p) { return obj(p)->component<UiRect>()->screenBox(); };
  UiBox c = boxOf("Canvas/Corner");
  // 1280 - 10 = 1270 across, and 720 - 20 = 700 up, with y counted from the bottom.
  EXPECT_NEAR(c.maxX(), 1270, 1e-3f);
  EXPECT_NEAR(c.maxY(), 700, 1e-3f);
  EXPECT_NEAR(boxOf("Canvas/Bar").width, 1280, 1e-3f);
  // A taller screen: the canvas scales by height, the corner keeps its offset in canvas units.
  setScreenSize(2000, 1440);
  world.step(1.0f / 60);
  c = boxOf("Canvas/Corner");
  EXPECT_NEAR(c.maxX(), 2000 - 20, 1e-2f);
  EXPECT_NEAR(c.maxY(), 1440 - 40, 1e-2f);
  EXPECT_NEAR(c.width, 200, 1e-2f);
  EXPECT_NEAR(boxOf("Canvas/Bar").width, 2000, 1e-2f);
  // Still -10, because anchored positions are kept in canvas units and the scale is applied on the
  // way to the screen.
  EXPECT_NEAR(obj("Canvas/Corner")->component<UiRect>()->anchoredPosition().x, -10, 1e-3f);
}

// A layout made once is made again when game code resizes an element or the screen changes:
// what hangs on the element's corner follows it at the next frame.
TEST_F(UiTest, ElementsResizedAfterAFrameMoveWhatHangsOnThem) {
  ASSERT_EQ(load(R"({"name": "Canvas", "components": [{"type": "Canvas", "match": 1}],
      "children": [{"name": "Panel", "components": [{"type": "UiRect", "size": [400, 200]}],
        "children": [{"name": "Corner", "components": [{"type": "UiRect", "anchorMin": [1, 1],
          "anchorMax": [1, 1], "pivot": [1, 1], "anchoredPosition": [-5, -5],
          "size": [50, 50]}]}]}]})"),
            "");
  auto corner = [&] { return obj("Canvas/Panel/Corner")->component<UiRect>()->screenBox(); };
  EXPECT_NEAR(corner().maxX(), 640 + 200 - 5, 1e-3f);
  EXPECT_NEAR(corner().maxY(), 360 + 100 - 5, 1e-3f);
  obj("Canvas/Panel")->component<UiRect>()->sizeDelta = {600, 300};
  world.step(1.0f / 60);
  EXPECT_NEAR(corner().maxX(), 640 + 300 - 5, 1e-3f);
  EXPECT_NEAR(corner().maxY(), 360 + 150 - 5, 1e-3f);
  setScreenSize(1920, 1080);
  world.step(1.0f / 60);
  EXPECT_NEAR(corner().maxX(), 960 + 1.5f * (300 - 5), 1e-2f);
  EXPECT_NEAR(corner().maxY(), 540 + 1.5f * (150 - 5), 1e-2f);
  EXPECT_NEAR(corner().width, 75, 1e-2f);
}

TEST_F(UiTest, JoystickDragFeedsTheMovementAxesAndKeysAddToThem) {
  ASSERT_EQ(load(R"({"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Stick", "components": [{"type": "UiRect", "anchoredPosition": [-440, -160],
        "size": [200, 200]}, {"type": "Image"},
        {"type": "VirtualJoystick", "handle": "Canvas/Stick/Knob"}],
       "children": [{"name": "Knob", "components": [{"type": "UiRect", "size": [50, 50]},
                    {"type": "Image", "raycastTarget": false}]}]}]})"),
            "");
  GameObject* knob = obj("Canvas/Stick/Knob");
  input(world).pointerDown(200, 200, 1);
  world.step(1.0f / 60);
  input(world).pointerMove(300, 200, 1);
  world.step(1.0f / 60);
  EXPECT_FLOAT_EQ(input(world).axis("Horizontal"), 1);
  input(world).pointerMove(200, 150, 1);
  world.step(1.0f / 60);
  EXPECT_FLOAT_EQ(input(world).axis("Horizontal"), 0);
  EXPECT_FLOAT_EQ(input(world).axis("Vertical"), -0.5f);
  EXPECT_NEAR(knob->transform().localPosition().y, -50, 1e-3f);
  input(world).pointerUp(200, 150, 1);
  world.step(1.0f / 60);
  EXPECT_FLOAT_EQ(input(world).axis("Vertical"), 0);
  EXPECT_NEAR(knob->transform().localPosition().y, 0, 1e-3f);
  // The corner of the square is outside the stick's circle.
  input(world).pointerDown(105, 105, 1);
  world.step(1.0f / 60);
  input(world).pointerMove(300, 200, 1);
  world.step(1.0f / 60);
  EXPECT_FLOAT_EQ(input(world).axis("Horizontal"), 0);
  input(world).pointerUp(300, 200, 1);
  // Keys and tools add to the same axes, within -1 to 1.
  input(world).keyDown("W");
  input(world).setAxis("Horizontal", -0.25f);
  world.step(1.0f / 60);
  EXPECT_FLOAT_EQ(input(world).axis("Vertical"), 1);
  EXPECT_FLOAT_EQ(input(world).axis("Horizontal"), -0.25f);
}

// A surface inside the touchpad that keeps taps (as the building surface does).
class Surface : public Component {
 public:
  void pointerDown(const PointerEvent&) override { events().push_back("down"); }
  void pointerUp(const PointerEvent& e) override {
    events().push_back(e.dragged ? "up (dragged)" : "up");
  }
};
KOSTKA_REGISTER(Surface) {}

TEST_F(UiTest, TouchpadLooksWithDragsThatStartOnItsSurfaceAndWithTheHeldRightMouseButton) {
  ASSERT_EQ(load(R"({"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Pad", "components": [{"type": "UiRect", "anchorMin": [0.5, 0], "anchorMax": [1, 1],
        "size": [0, 0]}, {"type": "Image"}, {"type": "Touchpad"}],
       "children": [{"name": "Surface", "components": [{"type": "UiRect", "anchorMin": [0, 0],
        "anchorMax": [1, 1], "size": [0, 0], "blocksRays": true}, {"type": "Surface"}]}]},
      {"name": "Other", "components": [{"type": "UiRect", "anchorMin": [0, 0],
        "anchorMax": [0.5, 1], "size": [0, 0]}, {"type": "Image"}, {"type": "Touchpad"}]}]})"),
            "");
  auto* pad = obj("Canvas/Pad")->component<Touchpad>();
  auto* other = obj("Canvas/Other")->component<Touchpad>();
  auto step = [&] { world.step(1.0f / 60); };
  // A still press keeps to the surface: down and up, and no look.
  input(world).pointerDown(900, 300, 1);
  step();
  input(world).pointerMove(903, 300, 1);
  step();
  EXPECT_EQ(pad->delta(), (Vec2f{}));
  input(world).pointerUp(903, 300, 1);
  step();
  EXPECT_EQ(events(), (std::vector<std::string>{"down", "up"}));
  // Past the drag threshold the press is the touchpad's: the surface hears its end as a drag.
  events().clear();
  input(world).pointerDown(900, 300, 2);
  step();
  input(world).pointerMove(910, 296, 2);
  step();
  EXPECT_EQ(pad->delta(), (Vec2f{10, -4})) << "the first step carries the way from the press";
  EXPECT_TRUE(pad->touched());
  input(world).pointerMove(930, 296, 2);
  step();
  EXPECT_EQ(pad->delta(), (Vec2f{20, 0}));
  input(world).pointerUp(930, 296, 2);
  step();
  EXPECT_FALSE(pad->touched());
  EXPECT_EQ(events(), (std::vector<std::string>{"down", "up (dragged)"}));
  // The mouse: only while the right button is held, on the first touchpad only, with the
  // cursor locked so the turn does not stop at the window's edge.
  input(world).mouseMove(50, 0);
  step();
  EXPECT_EQ(pad->delta(), (Vec2f{}));
  input(world).mouseButton(int(MouseButton::Secondary), true);
  input(world).mouseMove(-30, 12);
  step();
  EXPECT_EQ(pad->delta(), (Vec2f{-30, 12}));
  EXPECT_EQ(other->delta(), (Vec2f{}));
  EXPECT_TRUE(input(world).cursorLocked);
  input(world).mouseButton(int(MouseButton::Secondary), false);
  step();
  EXPECT_FALSE(input(world).cursorLocked);
  // A cursor locked by someone else stays locked after a look.
  input(world).cursorLocked = true;
  input(world).mouseButton(int(MouseButton::Secondary), true);
  step();
  input(world).mouseButton(int(MouseButton::Secondary), false);
  step();
  EXPECT_TRUE(input(world).cursorLocked);
  input(world).cursorLocked = false;
  // With the first touchpad switched off the next one follows the mouse.
  obj("Canvas/Pad")->setActive(false);
  input(world).mouseButton(int(MouseButton::Secondary), true);
  input(world).mouseMove(5, 0);
  step();
  EXPECT_EQ(other->delta(), (Vec2f{5, 0}));
  input(world).mouseButton(int(MouseButton::Secondary), false);
  step();
}

TEST_F(UiTest, JoystickKnobStaysInsideItsBaseWhereverTheBasePivotIs) {
  // A base placed by its bottom-left corner, as a corner control is.
  ASSERT_EQ(load(R"({"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Stick", "components": [{"type": "UiRect", "anchorMin": [0, 0],
        "anchorMax": [0, 0], "pivot": [0, 0], "anchoredPosition": [40, 40], "size": [220, 220]},
        {"type": "Image", "shape": "Circle"},
        {"type": "VirtualJoystick", "handle": "Canvas/Stick/Knob"}],
       "children": [{"name": "Knob", "components": [{"type": "UiRect", "anchorMin": [0.5, 0.5],
                    "anchorMax": [0.5, 0.5], "size": [90, 90]},
                    {"type": "Image", "shape": "Circle", "raycastTarget": false}]}]}]})"),
            "");
  UiRect& base = *obj("Canvas/Stick")->component<UiRect>();
  UiRect& knob = *obj("Canvas/Stick/Knob")->component<UiRect>();
  auto knobCentre = [&] { return knob.screenBox().center(); };
  Vec2f centre = base.screenBox().center();
  ASSERT_NEAR(centre.x, 150, 1e-3f);
  struct Case {
    Vec2f at;    // where the finger goes
    Vec2f knob;  // where the knob's centre ends
  };
  const Case cases[] = {
      {{150, 150}, {150, 150}},        // pressed at the centre: no jump
      {{180, 150}, {180, 150}},        // within reach: under the finger
      {{600, 150}, {150 + 65, 150}},   // far right: at the rim, 110 - 45 from the centre
      {{150, -300}, {150, 150 - 65}},  // off the bottom of the screen: the rim again
  };
  input(world).pointerDown(150, 150, 2);
  world.step(1.0f / 60);
  for (auto& c : cases) {
    input(world).pointerMove(c.at.x, c.at.y, 2);
    world.step(1.0f / 60);
    EXPECT_NEAR(knobCentre().x, c.knob.x, 0.5f) << c.at.x << "," << c.at.y;
    EXPECT_NEAR(knobCentre().y, c.knob.y, 0.5f) << c.at.x << "," << c.at.y;
  }
  input(world).pointerUp(150, -300, 2);
  world.step(1.0f / 60);
  EXPECT_NEAR(knobCentre().x, 150, 1e-3f) << "back at the centre on release";
  EXPECT_NEAR(knobCentre().y, 150, 1e-3f);
  EXPECT_FLOAT_EQ(input(world).axis("Vertical"), 0);
}

TEST_F(UiTest, KeysArePressedHeldAndReleasedFrameByFrame) {
  input(world).keyDown("R");
  input(world).mouseButton(0, true);
  world.step(1.0f / 60);
  EXPECT_TRUE(input(world).keyPressed("R"));
  EXPECT_TRUE(input(world).key("R"));
  EXPECT_TRUE(input(world).mousePressed(0));
  world.step(1.0f / 60);
  EXPECT_FALSE(input(world).keyPressed("R"));
  EXPECT_TRUE(input(world).key("R"));
  EXPECT_TRUE(input(world).mouseHeld(0));
  input(world).keyUp("R");
  input(world).mouseButton(0, false);
  world.step(1.0f / 60);
  EXPECT_TRUE(input(world).keyReleased("R"));
  EXPECT_FALSE(input(world).key("R"));
  EXPECT_TRUE(input(world).mouseReleased(0));
  world.step(1.0f / 60);
  EXPECT_FALSE(input(world).keyReleased("R"));
  // A tap between two frames is both pressed and released in the next one.
  input(world).keyDown("Space");
  input(world).keyUp("Space");
  world.step(1.0f / 60);
  EXPECT_TRUE(input(world).keyPressed("Space"));
  EXPECT_TRUE(input(world).keyReleased("Space"));
  EXPECT_FALSE(input(world).key("Space"));
}

TEST_F(UiTest, InputFieldTakesTypedTextWithinItsLimitAndSubmits) {
  ASSERT_EQ(load(R"({"name": "Gracz", "components": [{"type": "Target"}]},
      {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Line", "components": [{"type": "UiRect", "size": [300, 40]}, {"type": "Image"},
          {"type": "InputField", "characterLimit": 5, "textLabel": "Canvas/Line/Text",
           "onSubmit": [{"target": "Gracz", "method": "sent"}]}],
         "children": [{"name": "Text", "components": [{"type": "UiRect"}, {"type": "Label"}]}]}]})"),
            "");
  tap(640, 360);
  input(world).text("żółwik");
  world.step(1.0f / 60);
  auto* field = obj("Canvas/Line")->component<InputField>();
  EXPECT_EQ(field->text, "żółwi");
  EXPECT_EQ(obj("Canvas/Line/Text")->component<Label>()->text, "żółwi");
  input(world).keyDown("Backspace");
  world.step(1.0f / 60);
  input(world).keyUp("Backspace");
  input(world).keyDown("Return");
  world.step(1.0f / 60);
  EXPECT_EQ(events(), (std::vector<std::string>{"sent żółw"}));
  EXPECT_FALSE(field->focused());
}

// Shows an object from its frame hook when asked (a panel opened by game code).
class Opener : public Component {
 public:
  Ref<GameObject> panel;
  void frame(float) override {
    if (GameObject* p = panel.get()) p->setActive(true);
    panel.reset();
  }
};
KOSTKA_REGISTER(Opener) {}

// Game code that sets a field's text or a toggle's check mark directly sees the state shown
// after the next frame: in hidden panels too, for widgets made after the first frame, and not
// for widgets on no canvas or already destroyed.
TEST_F(UiTest, WidgetsChangedByGameCodeShowTheirStateAfterAFrame) {
  auto line = [](const std::string& path) {
    std::string name = path.substr(path.rfind('/') + 1);
    return R"({"name": ")" + name + R"(", "components": [{"type": "UiRect", "size": [300, 40]},
        {"type": "InputField", "textLabel": ")" +
           path + R"(/Text", "placeholder": ")" + path +
           R"(/Hint"}],
       "children": [{"name": "Text", "components": [{"type": "UiRect"}, {"type": "Label"}]},
                    {"name": "Hint", "components": [{"type": "UiRect"}, {"type": "Label"}]}]})";
  };
  auto check = [](const std::string& path) {
    std::string name = path.substr(path.rfind('/') + 1);
    return R"({"name": ")" + name + R"(", "components": [{"type": "UiRect"},
        {"type": "Toggle", "graphic": ")" +
           path + R"(/Mark"}],
       "children": [{"name": "Mark", "components": [{"type": "UiRect"}, {"type": "Image"}]}]})";
  };
  ASSERT_EQ(load(R"({"name": "Canvas", "components": [{"type": "Canvas"}], "children": [)" +
                 line("Canvas/Line") + "," + check("Canvas/Check") +
                 R"(, {"name": "Panel", "active": false, "components": [{"type": "UiRect"}],
                      "children": [)" +
                 line("Canvas/Panel/Line") + "," + check("Canvas/Panel/Check") + R"(]}]},
      )" + check("Loose")),
            "");
  auto field = [&](const char* p) { return obj(p)->component<InputField>(); };
  auto shown = [&](const std::string& p) {
    return obj((p + "/Text").c_str())->component<Label>()->text;
  };
  auto hint = [&](const std::string& p) { return obj((p + "/Hint").c_str())->activeSelf(); };
  auto mark = [&](const std::string& p) { return obj((p + "/Mark").c_str())->activeSelf(); };
  EXPECT_TRUE(hint("Canvas/Line"));
  EXPECT_FALSE(mark("Canvas/Check"));

  field("Canvas/Line")->text = "abc";
  field("Canvas/Panel/Line")->text = "xyz";
  for (const char* p : {"Canvas/Check/Mark", "Canvas/Panel/Check/Mark", "Loose/Mark"})
    obj(p)->setActive(true);
  // The hidden panel is opened during the frame: it is drawn right after it.
  obj("Canvas")->add<Opener>().panel = obj("Canvas/Panel");
  world.step(1.0f / 60);
  EXPECT_EQ(shown("Canvas/Line"), "abc");
  EXPECT_FALSE(hint("Canvas/Line"));
  EXPECT_FALSE(mark("Canvas/Check"));
  EXPECT_EQ(shown("Canvas/Panel/Line"), "xyz");
  EXPECT_FALSE(hint("Canvas/Panel/Line"));
  EXPECT_FALSE(mark("Canvas/Panel/Check"));
  // On no canvas nothing syncs it.
  EXPECT_TRUE(mark("Loose"));
  // Hidden again, the panel's widgets still follow what game code sets.
  obj("Canvas/Panel")->setActive(false);
  field("Canvas/Panel/Line")->text = "";
  world.step(1.0f / 60);
  EXPECT_EQ(shown("Canvas/Panel/Line"), "");
  EXPECT_TRUE(hint("Canvas/Panel/Line"));

  // A widget made after the first frame, and one moved in from outside the canvas.
  GameObject& late = world.create("Late", &obj("Canvas")->transform());
  late.add<UiRect>();
  GameObject& lateText = world.create("Text", &late.transform());
  lateText.add<UiRect>();
  InputField& lateField = late.add<InputField>();
  lateField.textLabel = &lateText.add<Label>();
  obj("Loose")->transform().setParent(&obj("Canvas")->transform());
  world.step(1.0f / 60);
  lateField.text = "late";
  world.step(1.0f / 60);
  EXPECT_EQ(lateText.component<Label>()->text, "late");
  EXPECT_FALSE(mark("Canvas/Loose"));

  // A destroyed field no longer writes its label; a destroyed toggle leaves its mark.
  field("Canvas/Line")->text = "gone";
  world.destroy(*field("Canvas/Line"));
  obj("Canvas/Check/Mark")->setActive(true);
  world.destroy(*obj("Canvas/Check")->component<Toggle>());
  world.step(1.0f / 60);
  world.step(1.0f / 60);
  EXPECT_EQ(shown("Canvas/Line"), "abc");
  EXPECT_TRUE(mark("Canvas/Check"));
}

TEST_F(UiTest, ScrollViewShowsTheBottomOrTheTopOfItsContent) {
  ASSERT_EQ(load(R"({"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Chat", "components": [{"type": "UiRect", "size": [400, 200]}, {"type": "Image"},
        {"type": "ScrollView", "content": "Canvas/Chat/Text", "normalizedPosition": [0, 1]}],
       "children": [{"name": "Text", "components": [{"type": "UiRect", "size": [400, 600]},
                    {"type": "Label"}]}]}]})"),
            "");
  auto* view = obj("Canvas/Chat")->component<ScrollView>();
  auto text = [&] { return obj("Canvas/Chat/Text")->component<UiRect>()->screenBox(); };
  // The view spans y 260 to 460.
  EXPECT_NEAR(text().maxY(), 460, 1e-3f);
  view->setNormalizedPosition({0, 0});
  EXPECT_NEAR(text().minY(), 260, 1e-3f);
  EXPECT_NEAR(view->normalizedPosition().y, 0, 1e-5f);
  view->setVerticalPosition(0.5f);
  EXPECT_NEAR(text().maxY(), 660, 1e-3f);
  // Dragging moves the content, never past its ends.
  input(world).pointerDown(640, 300);
  world.step(1.0f / 60);
  input(world).pointerMove(640, 0);
  world.step(1.0f / 60);
  input(world).pointerUp(640, 0);
  world.step(1.0f / 60);
  EXPECT_NEAR(text().maxY(), 460, 1e-3f);
  EXPECT_NEAR(view->normalizedPosition().y, 1, 1e-5f);
}

TEST(Camera, WorldToScreenAndBack) {
  World world;
  setScreenSize(1280, 720);
  GameObject& o = world.create("Cam");
  o.tag = "MainCamera";
  Camera& cam = o.add<Camera>();
  o.transform().setPosition({1, 2, -5});
  o.transform().setEuler({10, 30, 0});
  EXPECT_EQ(Camera::main(world), &cam);
  // The point straight ahead is at the screen's centre.
  Vec3 ahead = o.transform().position() + o.transform().forward() * 7;
  Vec3 s = cam.worldToScreen(ahead);
  EXPECT_NEAR(s.x, 640, 1e-2f);
  EXPECT_NEAR(s.y, 360, 1e-2f);
  EXPECT_NEAR(s.z, 7, 1e-4f);
  // Right and up in the world are right and up on the screen.
  EXPECT_GT(cam.worldToScreen(ahead + o.transform().right()).x, 640);
  EXPECT_GT(cam.worldToScreen(ahead + o.transform().up()).y, 360);
  const Vec3 points[] = {{0, 0, 0}, {3, 1, 4}, {-2, 5, 10}};
  for (Vec3 p : points) {
    Vec3 back = cam.screenToWorld(cam.worldToScreen(p));
    EXPECT_NEAR(distance(back, p), 0, 1e-3f) << p.x << " " << p.y << " " << p.z;
    ScreenRay ray = cam.screenPointToRay(cam.worldToScreen(p));
    Vec3 toP = (p - ray.origin).normalized();
    EXPECT_NEAR(dot(toP, ray.direction), 1, 1e-4f);
  }
  // The projection matrices map the same point to the same place.
  Vec3 ndc = (cam.projectionMatrix() * cam.viewMatrix()).transformPoint(ahead);
  EXPECT_NEAR(ndc.x, 0, 1e-4f);
  EXPECT_NEAR(ndc.y, 0, 1e-4f);
  EXPECT_GT(ndc.z, -1);
  EXPECT_LT(ndc.z, 1);
}

TEST(Camera, BoxesInAndOutOfView) {
  World world;
  setScreenSize(1280, 720);
  GameObject& o = world.create("Cam");
  Camera& cam = o.add<Camera>();
  cam.farPlane = 100;
  struct Case {
    WorldBox box;
    bool seen;
  };
  const Case cases[] = {
      {{{0, 0, 10}, {0.5f, 0.5f, 0.5f}}, true},
      {{{0, 0, -10}, {0.5f, 0.5f, 0.5f}}, false},  // behind
      {{{30, 0, 10}, {0.5f, 0.5f, 0.5f}}, false},  // far to the right
      {{{0, 0, 150}, {0.5f, 0.5f, 0.5f}}, false},  // beyond the far plane
      {{{9, 0, 10}, {2, 2, 2}}, true},             // straddles the right edge
      {{{0, 0, 0}, {1, 1, 1}}, true},              // around the camera
  };
  for (auto& c : cases)
    EXPECT_EQ(cam.sees(c.box), c.seen) << c.box.center.x << " " << c.box.center.z;
  EXPECT_TRUE(seenByAnyCamera(world, {{0, 0, 10}, {1, 1, 1}}));
  o.setActive(false);
  EXPECT_FALSE(seenByAnyCamera(world, {{0, 0, 10}, {1, 1, 1}}));
}

// The view volume taken once in world space answers as the corners of each box taken into the
// camera's own space do, for a camera turned and moved.
TEST(Camera, FrustumAgreesWithTheCornersInCameraSpace) {
  World world;
  setScreenSize(1280, 720);
  GameObject& o = world.create("Cam");
  o.transform().setPosition({3, 2, -4});
  o.transform().setRotation(Quat::euler(20, 35, 5));
  Camera& cam = o.add<Camera>();
  cam.farPlane = 60;
  // Taken after the pose and the far plane are set, since those decide the volume.
  const Frustum f = cam.frustum();
  // The slow reference answer: a box is out of view when its eight corners lie on the outer side
  // of one and the same plane. A box near an edge can be outside the volume without meeting that
  // test and counts as seen, so sees() must give the same answer there.
  auto byCorners = [&](const WorldBox& b) {
    Quat inv = o.transform().rotation().inverse();
    // k is the cotangent of half the vertical field of view. A point at depth z is between the
    // side planes when |x| * k / a is at most z, and between the upper and lower ones when |y| * k
    // is at most z.
    float k = 1 / std::tan(cam.fieldOfView * 0.5f * kDegToRad), a = cam.aspect();
    Vec3 c[8];
    // The bits of i pick the low or high side on x, y and z: i = 5 takes the high x, the low y and
    // the high z.
    for (int i = 0; i < 8; ++i)
      c[i] = inv * (Vec3{(i & 1) ? b.max().x : b.min().x, (i & 2) ? b.max().y : b.min().y,
                         (i & 4) ? b.max().z : b.min().z} -
                    o.transform().position());
    // Takes a signed distance that is negative outside the plane. One corner at zero or above is
    // enough to keep the box from being out.
    auto out = [&](auto plane) {
      for (Vec3 p : c)
        if (plane(p) >= 0) return false;
      return true;
    };
    return !(out([&](Vec3 p) { return p.z - cam.nearPlane; }) ||
             out([&](Vec3 p) { return cam.farPlane - p.z; }) ||
             out([&](Vec3 p) { return p.x * k / a + p.z; }) ||
             out([&](Vec3 p) { return -p.x * k / a + p.z; }) ||
             out([&](Vec3 p) { return p.y * k + p.z; }) ||
             out([&](Vec3 p) { return -p.y * k + p.z; }));
  };
  // A fixed start gives the same 2000 boxes on each run, so a failing index can be reproduced.
  uint32_t seed = 7;
  auto next = [&] {
    // Unsigned arithmetic wraps on overflow by definition, which this generator depends on.
    seed = seed * 1664525u + 1013904223u;
    // Uses the upper 24 bits, which a float holds exactly, so the result is at least 0 and below
    // 1.
    return float(seed >> 8) / float(1 << 24);
  };
  int seen = 0;
  for (int i = 0; i < 2000; ++i) {
    // Centres lie within 60 on x and z and within 20 on y, around the origin. Braced initialisers
    // are evaluated from left to right, so the order of the next() calls, and with it the boxes,
    // does not depend on the compiler.
    WorldBox b{{next() * 120 - 60, next() * 40 - 20, next() * 120 - 60},
               {next() * 4 + 0.1f, next() * 4 + 0.1f, next() * 4 + 0.1f}};
    ASSERT_EQ(f.sees(b), byCorners(b)) << i;
    seen += f.sees(b);
  }
  EXPECT_GT(seen, 50);  // both answers were met
  EXPECT_LT(seen, 1950);
}

// An overlay that draws a counter box and a button.
class Hud : public Component {
 public:
  int clicks = 0;
  void overlay(Gui& gui) override {
    // Overlay rectangles count y from the top, unlike pointer positions: with a height of 720 this
    // text starts at 630.
    gui.text({20, gui.height() - 90, 100, 50}, "3/21");
    // The drawing call is also the question whether the button was tapped, so clicks can change
    // while the overlay is being drawn.
    if (gui.button({0, 0, 100, 50}, "OK")) ++clicks;
  }
};
KOSTKA_REGISTER(Hud) {}

TEST(Gui, OverlayRecordsCommandsAndButtonsAnswerTaps) {
  World world;
  setScreenSize(1280, 720);
  input(world).reset();
  Hud& hud = world.create("Hud").add<Hud>();
  world.step(1.0f / 60);
  Gui gui;
  drawOverlays(world, gui);
  ASSERT_EQ(gui.commands().size(), 2u);
  EXPECT_EQ(gui.commands()[0].kind, GuiCommand::Kind::Text);
  EXPECT_EQ(gui.commands()[0].text, "3/21");
  EXPECT_FLOAT_EQ(gui.commands()[0].rect.y, 630);
  EXPECT_EQ(hud.clicks, 0);
  // The overlay's (50, 25) from the top left is (50, 695) from the bottom left.
  input(world).pointerDown(50, 695);
  input(world).pointerUp(50, 695);
  world.step(1.0f / 60);
  drawOverlays(world, gui);
  EXPECT_EQ(hud.clicks, 1);
  world.step(1.0f / 60);
  drawOverlays(world, gui);
  EXPECT_EQ(hud.clicks, 1);
  input(world).reset();
}

}  // namespace
