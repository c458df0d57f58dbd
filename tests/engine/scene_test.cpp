/*
 * Drives World's scene loading and template instantiation from JSON and checks the outcome through
 * object paths and Recorder fields. The fixture writes files into a temporary content folder and
 * points the world's resources at it, so a test writes a scene before asking for it by name or
 * index. Good loads are inspected with find() and component(), bad ones by the error text that
 * loadError() hands back. SceneHop turns lifecycle hooks into load requests, which shows that a
 * request made in the middle of a load waits for the end of the next step().
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "test_components.h"

using namespace kostka;
using kostka::testing::Mood;
using kostka::testing::Recorder;

namespace {

// Asks for a scene load from one of its hooks.
struct SceneHop : Component {
  // Filled from the scene file. An empty name means the hook asks for nothing, so an object can
  // use one hook and leave the other idle.
  std::string onCreated, onDestroyed;
  void created() override {
    // Relies on the fields being filled before created() runs; with the name still empty no load
    // would be asked for.
    if (!onCreated.empty()) world().loadScene(onCreated);
  }
  void destroyed() override {
    if (!onDestroyed.empty()) world().loadScene(onDestroyed);
  }
};
// The strings are the JSON keys used by the scenes below. Renaming one here makes those scenes
// fail to load with an unknown field.
KOSTKA_REGISTER(SceneHop) {
  t.field("onCreated", &SceneHop::onCreated);
  t.field("onDestroyed", &SceneHop::onDestroyed);
}

// A content folder of its own for each test, so templates and scenes are the test's.
struct SceneTest : ::testing::Test {
  // The process id keeps parallel runs apart and the test name keeps tests of one run apart. The
  // test info is available here because gtest builds the fixture while its test is current.
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("kostka_scene_" + std::to_string(::getpid()) + "_" +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
  World world;
  SceneTest() {
    // write() does not make folders, and an ofstream on a missing folder fails silently, so both
    // folders must exist before the first write. Parents such as "resources" are made along the
    // way.
    std::filesystem::create_directories(dir / "resources" / "bronie");
    std::filesystem::create_directories(dir / "scenes");
    // The position in this list is the scene's index: Start is 0 and Second is 1, as loadScene(0),
    // loadScene(1) and sceneIndex() expect.
    write("scenes/build.json", R"({"scenes": ["Start", "Second"]})");
    // The shared template. Its target "Body" is a path from the template's own root, so an
    // instance has to resolve it to its own child.
    write("resources/bronie/granat.json", R"({"name": "granat", "tag": "granat",
      "components": [{"type": "Recorder", "label": "g", "target": "Body"}],
      "children": [{"name": "Body"}]})");
    world.resources().setRoot(dir);
  }
  ~SceneTest() override {
    // The world member is destroyed after this body ends, so without the explicit clear its
    // objects, and their destroyed() hooks, would outlast the folder.
    world.clear();
    std::filesystem::remove_all(dir);
  }
  // The stream is a temporary that closes at the end of the statement, so the text is on disk
  // before the next load. Writing to the same path again replaces the old content.
  void write(const std::string& rel, const std::string& text) { std::ofstream(dir / rel) << text; }
  // Expects the load to fail and returns its message. The path passed along is just a label for
  // that message: the text comes from the argument and no Bad.json is written.
  std::string loadError(const std::string& text) {
    std::string err;
    EXPECT_FALSE(world.loadSceneFromJson("Bad", text, "scenes/Bad.json", &err));
    return err;
  }
};

TEST_F(SceneTest, SceneLoadsFieldsReferencesAndTemplateInstances) {
  write("scenes/Start.json", R"({"objects": [
    {"name": "Canvas", "children": [{"name": "HUD", "position": [1, 2, 3]}]},
    {"name": "Gracz", "tag": "Player", "euler": [0, 90, 0],
     "components": [{"type": "Recorder", "label": "p", "counter": 3, "speed": 2,
                     "target": "Canvas/HUD", "names": ["a", "b"], "spawn": "bronie/granat"}]},
    {"template": "bronie/granat", "name": "Placed", "position": [5, 0, 0],
     "components": [{"type": "Recorder", "counter": 9}]}]})");
  // Asserted rather than expected, because the lines below dereference what find() returns.
  ASSERT_TRUE(world.loadScene("Start"));
  EXPECT_EQ(world.sceneName(), "Start");
  EXPECT_EQ(world.sceneIndex(), 0);
  auto* p = world.find("Gracz")->component<Recorder>();
  EXPECT_EQ(p->counter, 3);
  EXPECT_FLOAT_EQ(p->speed, 2);
  // A reference in a scene file is a path from the scene's roots, unlike one in a template.
  EXPECT_EQ(p->target.get(), world.find("Canvas/HUD"));
  EXPECT_EQ(p->names, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(p->spawn.path, "bronie/granat");
  // The instance keeps the template's own references (relative to its root) and takes the
  // scene's overrides.
  auto* placed = world.find("Placed")->component<Recorder>();
  // The scene's Recorder entry has no label, so the template's "g" stays, while its counter of 9
  // replaces the default 0. The entry is merged into the template's component of the same type.
  EXPECT_EQ(placed->label, "g");
  EXPECT_EQ(placed->counter, 9);
  EXPECT_EQ(placed->target.get(), world.find("Placed/Body"));
}

TEST_F(SceneTest, InstantiateNamesTheCloneAndPlacesIt) {
  GameObject* g = world.instantiate("bronie/granat", {1, 2, 3}, Quat::euler(0, 90, 0));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->name, "granat(Clone)");
  EXPECT_EQ(g->tag, "granat");
  EXPECT_EQ(g->transform().position(), (Vec3{1, 2, 3}));
  // Body is the template's first child, so equal addresses prove that the reference leads into
  // this clone.
  EXPECT_EQ(g->component<Recorder>()->target.get(), &g->transform().child(0)->gameObject());
  // A missing template gives null, which callers have to check.
  EXPECT_EQ(world.instantiate("bronie/none"), nullptr);
}

TEST_F(SceneTest, EveryInstanceOfATemplateIsBuiltAlikeWithReferencesIntoItsOwnTree) {
  // Wieko is itself an instance of granat, so the target "Wieko/Body" names an object that exists
  // once the nested template has been built. The second Recorder covers a disabled component and
  // an enumeration, and Dno an inactive child.
  write("resources/bronie/skrzynia.json", R"({"name": "skrzynia", "tag": "skrzynia", "layer": 4,
    "scale": [2, 2, 2],
    "components": [{"type": "Recorder", "label": "s", "target": "Wieko/Body", "names": ["x"]},
                   {"type": "Recorder", "enabled": false, "label": "off", "mood": "Angry"}],
    "children": [{"name": "Dno", "active": false, "position": [0, -1, 0]},
                 {"template": "bronie/granat", "name": "Wieko", "euler": [0, 90, 0],
                  "components": [{"type": "Recorder", "counter": 7}]}]})");
  // The first instance is built from the file, the later ones repeat that build.
  std::vector<GameObject*> copies;
  for (int i = 0; i < 3; ++i) {
    GameObject* s = world.instantiate("bronie/skrzynia", {float(i), 0, 0}, Quat{});
    ASSERT_NE(s, nullptr);
    copies.push_back(s);
  }
  for (GameObject* s : copies) {
    EXPECT_EQ(s->name, "skrzynia(Clone)");
    EXPECT_EQ(s->tag, "skrzynia");
    EXPECT_EQ(s->layer, 4);
    EXPECT_EQ(s->transform().localScale(), (Vec3{2, 2, 2}));
    ASSERT_EQ(s->transform().childCount(), 2);
    GameObject& dno = s->transform().child(0)->gameObject();
    GameObject& wieko = s->transform().child(1)->gameObject();
    EXPECT_EQ(dno.name, "Dno");
    EXPECT_FALSE(dno.activeSelf());
    EXPECT_EQ(dno.transform().localPosition(), (Vec3{0, -1, 0}));
    EXPECT_EQ(wieko.name, "Wieko");
    // The outer file renames the nested instance but gives it no tag, so the tag still comes from
    // granat.
    EXPECT_EQ(wieko.tag, "granat");
    // Compared with a tolerance, as the angle passes through a quaternion and back.
    EXPECT_NEAR(wieko.transform().localEuler().y, 90, 1e-3);
    GameObject* body = &wieko.transform().child(0)->gameObject();
    auto own = s->componentsOf<Recorder>();
    ASSERT_EQ(own.size(), 2u);
    EXPECT_EQ(own[0]->label, "s");
    EXPECT_TRUE(own[0]->enabled());
    // body was looked up in this copy's tree, so a repeat that kept the first build's pointers
    // would fail here from the second copy on.
    EXPECT_EQ(own[0]->target.get(), body);
    EXPECT_EQ(own[0]->names, (std::vector<std::string>{"x"}));
    EXPECT_EQ(own[1]->label, "off");
    EXPECT_FALSE(own[1]->enabled());
    EXPECT_EQ(own[1]->mood, Mood::Angry);
    auto* lid = wieko.component<Recorder>();
    EXPECT_EQ(lid->label, "g");
    EXPECT_EQ(lid->counter, 7);
    EXPECT_EQ(lid->target.get(), body);
  }
  // Copies 1 and 2 are both repeats of the first build, and they must not share a target either.
  EXPECT_NE(copies[1]->component<Recorder>()->target.get(),
            copies[2]->component<Recorder>()->target.get());
}

TEST_F(SceneTest, ListingAFolderGivesTemplatesInNameOrder) {
  // granat.json was written earlier by the fixture, so the order of creation is granat, aaa, zzz
  // and differs from the expected name order.
  write("resources/bronie/aaa.json", R"({"name": "aaa"})");
  write("resources/bronie/zzz.json", R"({"name": "zzz"})");
  // Entries come back as folder and name without ".json", the same form that instantiate() takes.
  EXPECT_EQ(world.resources().listFolder("bronie"),
            (std::vector<std::string>{"bronie/aaa", "bronie/granat", "bronie/zzz"}));
  // From "resources" this climbs to the temporary directory itself, which exists, yet the listing
  // is empty.
  EXPECT_TRUE(world.resources().listFolder("../..").empty());
}

TEST_F(SceneTest, BadFilesNameFileObjectAndFieldAndBuildNothing) {
  // Pairs a scene text with a fragment its error must contain. The numbers sit just past a limit:
  // 5000000000 is above the int maximum of 2147483647, 1e39 is above a float's of about 3.4e38,
  // and mood 3 is one past Angry, which is 2.
  struct Case {
    const char* text;
    const char* mentions;
  } cases[] = {
      {R"({"objects": [{"name": "A",)", "line 1"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})",
       "object 'A': unknown component type 'Nope'"},
      {R"({"objects": [{"name": "A", "children": [{"name": "B",
          "components": [{"type": "Recorder", "cuonter": 1}]}]}]})",
       "object 'A/B': unknown field 'Recorder.cuonter'"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Recorder", "counter": "x"}]}]})",
       "field 'Recorder.counter': expected an integer"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Recorder", "counter": 1e20}]}]})",
       "field 'Recorder.counter': expected an integer"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Recorder", "counter": 5000000000}]}]})",
       "field 'Recorder.counter': expected an integer"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Recorder", "target": "B/C"}]}]})",
       "field 'Recorder.target': no object at path 'B/C'"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Recorder", "spawn": "x/y"}]}]})",
       "no template 'x/y'"},
      {R"({"objects": [{"name": "A", "position": [1, 2]}]})", "\"position\""},
      {R"({"objects": [{"template": "bronie/missing", "name": "T"}]})", "object 'T'"},
      // Enumerations take only their own values' numbers.
      {R"({"objects": [{"name": "A", "components": [{"type": "Recorder", "mood": 3}]}]})",
       "field 'Recorder.mood': expected one of \"Calm\" \"Busy\" \"Angry\" (or 0 to 2), got 3"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Recorder", "mood": -1}]}]})",
       "field 'Recorder.mood'"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Recorder", "mood": 99999999999}]}]})",
       "field 'Recorder.mood'"},
      // Numbers a float cannot hold, and whatever spells infinity.
      {R"({"objects": [{"name": "A", "components": [{"type": "Recorder", "speed": 1e39}]}]})",
       "field 'Recorder.speed': expected a number, got 1e+39"},
      {R"({"objects": [{"name": "A", "position": [0, 1e39, 0]}]})", "object 'A': \"position\""},
      {R"({"objects": [{"name": "A", "euler": [0, -1e300, 0]}]})", "object 'A': \"euler\""},
      {R"({"objects": [{"name": "A", "rotation": [0, 0, 1e40, 1]}]})", "object 'A': \"rotation\""},
      {R"({"objects": [{"name": "A", "scale": [1, 1, 1e39]}]})", "object 'A': \"scale\""},
  };
  // The cases share one world. That works because a failed load builds nothing, which the object
  // count after the loop confirms.
  for (auto& c : cases) {
    std::string err = loadError(c.text);
    EXPECT_NE(err.find("scenes/Bad.json"), std::string::npos) << err;
    EXPECT_NE(err.find(c.mentions), std::string::npos)
        << "wanted '" << c.mentions << "' in: " << err;
  }
  EXPECT_EQ(world.objectCount(), 0u);
}

TEST_F(SceneTest, EnumerationsTakeTheirNamesAndNumbersAndSetsKeepToTheirRange) {
  ASSERT_TRUE(world.loadSceneFromJson("S", R"({"objects": [
    {"name": "A", "components": [{"type": "Recorder", "mood": "Angry"}]},
    {"name": "B", "components": [{"type": "Recorder", "mood": 1}]}]})",
                                      "S.json"));
  EXPECT_EQ(world.find("A")->component<Recorder>()->mood, Mood::Angry);
  // The number 1 stands for the second name, Busy, since numbers count from 0 in the order
  // EnumNames lists them.
  Recorder& b = *world.find("B")->component<Recorder>();
  EXPECT_EQ(b.mood, Mood::Busy);
  // Calls by name and scripts set fields through Values: the same range holds there.
  const FieldInfo* mood = b.type().field("mood");
  // set() reports a refused value by returning false, so a caller that ignores the result would
  // not notice that the field kept its old value.
  EXPECT_FALSE(mood->set(b, Value(3)));
  EXPECT_FALSE(mood->set(b, Value(-1)));
  EXPECT_TRUE(mood->set(b, Value(2)));
  EXPECT_EQ(b.mood, Mood::Angry);
}

TEST_F(SceneTest, DeeplyNestedChildrenAreRefusedWithoutRunningOutOfStack) {
  // Builds a chain with one object per level, the innermost having an empty children list.
  // nested(2) gives an object "n" holding another "n", so the level count is also the object
  // count.
  auto nested = [](int levels) {
    std::string text = R"({"objects": [)";
    for (int i = 0; i < levels; ++i) text += R"({"name": "n", "children": [)";
    for (int i = 0; i < levels; ++i) text += "]}";
    return text + "]}";
  };
  // Far beyond the cap, so a loader that recursed once per level without checking the depth could
  // exhaust the stack here. The messages are cut to 200 characters as the object path in them is
  // long.
  std::string err = loadError(nested(20000));
  EXPECT_NE(err.find("scenes/Bad.json: object 'n/n/n"), std::string::npos) << err.substr(0, 200);
  EXPECT_NE(err.find("\"children\": objects nest deeper than 100 levels"), std::string::npos)
      << err.substr(0, 200);
  EXPECT_EQ(world.objectCount(), 0u);
  // As deep as the cap allows still loads.
  ASSERT_TRUE(world.loadSceneFromJson("Deep", nested(100), "Deep.json"));
  EXPECT_EQ(world.objectCount(), 100u);
}

TEST_F(SceneTest, AFailedLoadKeepsTheOldSceneAndKeptObjectsSurviveLoads) {
  write("scenes/Start.json", R"({"objects": [{"name": "Old"}, {"name": "Keeper"}]})");
  write("scenes/Second.json", R"({"objects": [{"name": "New"}]})");
  // No component type is called "?", so this load fails after its text has parsed.
  write("scenes/Broken.json", R"({"objects": [{"name": "X", "components": [{"type": "?"}]}]})");
  ASSERT_TRUE(world.loadScene(0));
  world.keepAcrossLoads(*world.find("Keeper"));
  EXPECT_FALSE(world.loadScene("Broken"));
  // Old must still be there after the failure: the current scene is given up once the new one is
  // known to be good.
  EXPECT_NE(world.find("Old"), nullptr);
  ASSERT_TRUE(world.loadScene(1));
  EXPECT_EQ(world.find("Old"), nullptr);
  EXPECT_NE(world.find("New"), nullptr);
  EXPECT_NE(world.find("Keeper"), nullptr);
  EXPECT_EQ(world.sceneName(), "Second");
}

TEST_F(SceneTest, SceneLoadRequestedDuringAFrameHappensAtItsEnd) {
  write("scenes/Start.json", R"({"objects": [{"name": "Old"}]})");
  write("scenes/Second.json", R"({"objects": [{"name": "New"}]})");
  ASSERT_TRUE(world.loadScene("Start"));
  struct Loader : Component {
    void frame(float) override {
      world().loadScene("Second");
      // Runs straight after the request and still finds Old, so the load was put off instead of
      // happening inside the hook.
      EXPECT_NE(world().find("Old"), nullptr);
    }
  };
  // Created after Start is loaded, since a load drops objects that were not marked with
  // keepAcrossLoads().
  world.create("loader").addComponent(std::make_unique<Loader>());
  world.step(1 / 60.0f);  // started
  world.step(1 / 60.0f);  // frame: the request
  EXPECT_EQ(world.sceneName(), "Second");
}

TEST_F(SceneTest, SceneLoadAskedForByAHookOfALoadWaitsForTheFrameEnd) {
  // Hop is listed before Late, so finding Late afterwards shows that the request made in Hop's
  // created() did not cut the load short.
  write("scenes/Start.json", R"({"objects": [
    {"name": "Hop", "components": [{"type": "SceneHop", "onCreated": "Second"}]},
    {"name": "Late", "components": [{"type": "Recorder"}]}]})");
  write("scenes/Second.json", R"({"objects": [
    {"name": "New", "components": [{"type": "SceneHop", "onDestroyed": "Third"}]}]})");
  write("scenes/Third.json", R"({"objects": [{"name": "Last"}]})");
  // created() of the loaded scene asks for another scene: this load completes first.
  ASSERT_TRUE(world.loadScene("Start"));
  EXPECT_EQ(world.sceneName(), "Start");
  EXPECT_NE(world.find("Late"), nullptr);
  // Carries out the pending load of Second. Hop goes away here without a further request, because
  // its onDestroyed is empty.
  world.step(1 / 60.0f);
  EXPECT_EQ(world.sceneName(), "Second");
  EXPECT_EQ(world.find("Late"), nullptr);
  // destroyed() of the scene being unloaded asks for a third: never two scenes at once.
  write("scenes/Start.json", R"({"objects": [{"name": "Plain"}]})");
  ASSERT_TRUE(world.loadScene("Start"));
  EXPECT_EQ(world.find("Last"), nullptr);
  // One root, Plain: New is gone and Third, asked for by its destroyed(), has not been built yet.
  EXPECT_EQ(world.roots().size(), 1u);
  world.step(1 / 60.0f);
  EXPECT_EQ(world.sceneName(), "Third");
  EXPECT_EQ(world.find("Plain"), nullptr);
  EXPECT_EQ(world.roots().size(), 1u);
}

TEST_F(SceneTest, AnObjectMayHoldTwoComponentsOfATypeAndInstancesOverrideTheirTemplates) {
  // Entries of an instance are matched to the template's components by type, in order. For G the
  // first Recorder entry changes the template's one, and the second finds none left to match and
  // adds a new component.
  write("scenes/Start.json", R"({"objects": [
    {"name": "Two", "components": [{"type": "Recorder", "label": "a"},
                                   {"type": "Recorder", "label": "b"}]},
    {"template": "bronie/granat", "name": "G",
     "components": [{"type": "Recorder", "counter": 4}, {"type": "Recorder", "label": "extra"}]}]})");
  ASSERT_TRUE(world.loadScene("Start"));
  auto two = world.find("Two")->componentsOf<Recorder>();
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0]->label, "a");
  EXPECT_EQ(two[1]->label, "b");
  auto g = world.find("G")->componentsOf<Recorder>();
  ASSERT_EQ(g.size(), 2u);
  EXPECT_EQ(g[0]->label, "g");
  EXPECT_EQ(g[0]->counter, 4);
  EXPECT_EQ(g[1]->label, "extra");
}

}  // namespace
