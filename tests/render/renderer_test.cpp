// The renderer component without a GPU: world bounds, materials, and the leftView calls when
// no camera sees a renderer any more.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/reflection.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "engine/world.h"

namespace kostka {
namespace {

// Counts what the renderer list tells its object.
class ViewWatcher : public Component {
 public:
  int left = 0;
  bool destroyOnLeave = false;
  int* tally = nullptr;  // outlives the object
  // The counts are raised before destroy(), and no member is touched after it, so the callback
  // does not depend on how long the object lives on.
  void leftView() override {
    ++left;
    if (tally) ++*tally;
    if (destroyOnLeave) world().destroy(gameObject());
  }
};

KOSTKA_REGISTER(ViewWatcher) {}

// Turned and scaled transforms leave small float errors, so the axes are compared within 1e-4 and
// not for equality.
void expectNear(Vec3 a, Vec3 b, const std::string& what) {
  EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
  EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

// Builds a parent and a child for each row and reads bounds() without stepping the world, so the
// box has to follow from the current transforms and setters, not from a frame.
TEST(Renderer, WorldBoundsFollowTheHierarchy) {
  struct Case {
    const char* what;
    Vec3 parentPos, parentEuler, parentScale;
    Vec3 childPos;
    RenderShape shape;
    Vec3 size, center;
    Vec3 wantCenter, wantHalf;
  };
  // In the second row the parent takes the child's local (1, 0, 0) to (2, 1, 0), and the centre
  // offset adds 1 to y: (2, 2, 0). The size (1, 2, 1) becomes (2, 2, 1), half of which is (1, 1,
  // 0.5). In the fourth row the quarter turn carries (0, 0, 2) to (2, 0, 0), and the parent's x of
  // 5 makes it 7.
  const Case cases[] = {
      {"plain",
       {},
       {},
       {1, 1, 1},
       {1, 2, 3},
       RenderShape::Box,
       {1, 1, 1},
       {},
       {1, 2, 3},
       {0.5f, 0.5f, 0.5f}},
      {"scaled parent, offset centre",
       {0, 1, 0},
       {},
       {2, 1, 1},
       {1, 0, 0},
       RenderShape::Box,
       {1, 2, 1},
       {0, 1, 0},
       {2, 2, 0},
       {1, 1, 0.5f}},
      {"quarter turn swaps x and z",
       {},
       {0, 90, 0},
       {1, 1, 1},
       {},
       RenderShape::Box,
       {2, 1, 4},
       {},
       {0, 0, 0},
       {2, 0.5f, 1}},
      {"turned parent carries the child",
       {5, 0, 0},
       {0, 90, 0},
       {1, 1, 1},
       {0, 0, 2},
       RenderShape::Sphere,
       {1, 1, 1},
       {},
       {7, 0, 0},
       {0.5f, 0.5f, 0.5f}},
      {"a quad has no depth",
       {},
       {},
       {1, 1, 1},
       {},
       RenderShape::Quad,
       {2, 2, 5},
       {},
       {},
       {1, 1, 0}},
  };
  for (const Case& c : cases) {
    World world;
    GameObject& parent = world.create("Parent");
    parent.transform().setLocalPosition(c.parentPos);
    parent.transform().setLocalEuler(c.parentEuler);
    parent.transform().setLocalScale(c.parentScale);
    GameObject& child = world.create("Child", &parent.transform());
    child.transform().setLocalPosition(c.childPos);
    auto& r = child.add<Renderer>();
    r.setShape(c.shape);
    r.setSize(c.size);
    r.setCenter(c.center);
    WorldBox b = r.bounds();
    expectNear(b.center, c.wantCenter, std::string(c.what) + " centre");
    expectNear(b.halfSize, c.wantHalf, std::string(c.what) + " half size");
  }
}

// bounds() is read before each change as well, so a box kept from an earlier call and not
// refreshed would fail here.
TEST(Renderer, BoundsMoveWithTheParent) {
  World world;
  GameObject& parent = world.create("Parent");
  GameObject& child = world.create("Child", &parent.transform());
  auto& r = child.add<Renderer>();
  expectNear(r.bounds().center, {0, 0, 0}, "before");
  parent.transform().setPosition({3, 0, 0});
  expectNear(r.bounds().center, {3, 0, 0}, "after the parent moved");
  r.setSize({4, 1, 1});
  expectNear(r.bounds().halfSize, {2, 0.5f, 0.5f}, "after a new size");
}

// One camera at the default pose, looking along +z, and one object 10 units in front of it. Tests
// change something, call frame() and then look at visible() and the watcher, since the view pass
// runs inside world.step().
class Visibility : public ::testing::Test {
 protected:
  void SetUp() override {
    installRendering(world);
    GameObject& cam = world.create("Camera");
    camera = &cam.add<Camera>();
    GameObject& o = world.create("Thing");
    o.transform().setPosition({0, 0, 10});
    renderer = &o.add<Renderer>();
    watcher = &o.add<ViewWatcher>();
    thing = &o;
  }
  void frame() { world.step(1.0f / 60.0f); }

  // Owns the objects behind the pointers below; a pointer must not be used once its object is
  // destroyed.
  World world;
  Camera* camera = nullptr;
  Renderer* renderer = nullptr;
  ViewWatcher* watcher = nullptr;
  GameObject* thing = nullptr;
};

TEST_F(Visibility, LeavingTheViewIsToldOnce) {
  frame();
  EXPECT_TRUE(renderer->visible());
  thing->transform().setPosition({0, 0, -10});  // behind the camera
  frame();
  EXPECT_FALSE(renderer->visible());
  EXPECT_EQ(watcher->left, 1);
  frame();
  EXPECT_EQ(watcher->left, 1);
  thing->transform().setPosition({0, 0, 10});
  // This frame is needed: unless the object is seen again, moving it aside would not count as
  // leaving.
  frame();
  thing->transform().setPosition({500, 0, 10});  // far to the side
  frame();
  EXPECT_EQ(watcher->left, 2);
}

TEST_F(Visibility, NeverSeenIsNeverTold) {
  thing->transform().setPosition({0, 0, -10});
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_FALSE(renderer->visible());
  EXPECT_EQ(watcher->left, 0);
}

TEST_F(Visibility, LosingTheLastCameraCounts) {
  frame();
  GameObject& second = world.create("Second");
  second.add<Camera>();
  camera->setEnabled(false);
  frame();
  EXPECT_EQ(watcher->left, 0) << "the second camera still sees it";
  // Here the camera is lost through its object, above through its own enabled flag; both must
  // count.
  second.setActive(false);
  frame();
  EXPECT_EQ(watcher->left, 1);
}

TEST_F(Visibility, DisabledComponentsAreNotTold) {
  frame();
  watcher->setEnabled(false);
  thing->transform().setPosition({0, 0, -10});
  frame();
  EXPECT_EQ(watcher->left, 0);
}

TEST_F(Visibility, AnObjectMayRemoveItselfWhenOutOfView) {
  int told = 0;
  watcher->destroyOnLeave = true;
  // The watcher goes with its object, so its own count could not be read afterwards; this local
  // outlives it.
  watcher->tally = &told;
  // A second renderer leaves in the same pass, after its object is already gone.
  thing->add<Renderer>();
  frame();
  thing->transform().setPosition({0, 0, -10});
  frame();
  EXPECT_EQ(world.find("Thing"), nullptr);
  // Two renderers leave, but the first call removes the object, so the second must not bring
  // another one.
  EXPECT_EQ(told, 1);
  frame();
  EXPECT_EQ(world.system<RendererList>()->renderers().size(), 0u);
}

// The pass settles whole runs of renderers at once; every renderer must still get the answer
// a test of its own box gives, while renderers move, change shape, leave and join and the
// camera turns.
TEST(VisibilityPass, AgreesWithEachRendererTestedOnItsOwn) {
  World world;
  installRendering(world);
  GameObject& cam = world.create("Camera");
  Camera& camera = cam.add<Camera>();
  camera.farPlane = 80;
  // Plain pointers are enough: objects are switched off in this test but not destroyed.
  std::vector<Renderer*> all;
  auto make = [&](Vec3 at) {
    GameObject& o = world.create("Block");
    o.transform().setPosition(at);
    all.push_back(&o.add<Renderer>());
  };
  // A wall of blocks across the view, wider than it, and rows going into the distance past
  // the far plane: runs wholly in, wholly out and across the edges.
  for (int i = 0; i < 150; ++i) make({float(i - 75), 0, 20});
  for (int i = 0; i < 150; ++i) make({float(i % 10) - 5, 1, float(i)});
  uint32_t seed = 7;
  // The fixed seed repeats the same sequence in each run. The low 8 bits are dropped because in
  // such a generator they repeat quickly (the lowest merely alternates), which would spoil the % 4
  // below.
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int frame = 0; frame < 60; ++frame) {
    cam.transform().setRotation(Quat::euler(0, float(frame * 7 % 360), 0));
    for (int k = 0; k < 5; ++k) {
      Renderer* r = all[next() % all.size()];
      switch (next() % 4) {
        case 0:
          // Braces evaluate the two next() calls from left to right; as plain function arguments
          // their order would be up to the compiler.
          r->transform().setPosition({float(next() % 120) - 60, 0, float(next() % 120) - 20});
          break;
        case 1:
          r->setSize({1 + float(next() % 30), 1, 1});
          break;
        case 2:
          // Moves the box away from its transform, so the pass has to test bounds and not
          // positions.
          r->setCenter({float(next() % 40) - 20, 0, 0});
          break;
        default:
          r->gameObject().setActive(!r->gameObject().activeSelf());
          break;
      }
    }
    if (frame % 10 == 0) make({float(next() % 50) - 25, 0, 10});
    world.step(1.0f / 60.0f);
    for (Renderer* r : all) {
      // Camera and boxes have not changed since the step, so sees() judges the same state as the
      // pass did. An inactive object must count as unseen wherever its box is.
      bool expected = r->gameObject().activeInHierarchy() && camera.sees(r->bounds());
      ASSERT_EQ(r->visible(), expected)
          << "frame " << frame << ", renderer at " << r->transform().position().x << ", "
          << r->transform().position().z;
    }
  }
}

class Materials : public ::testing::Test {
 protected:
  void SetUp() override {
    root =
        std::filesystem::temp_directory_path() /
        ("kostka_materials_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(root / "resources" / "mat");
    world.resources().setRoot(root);
    // Materials are kept outside the world, so one read by an earlier test would otherwise still
    // be found.
    forgetMaterials();
    log::takeRecent();
  }
  void TearDown() override {
    forgetMaterials();
    std::filesystem::remove_all(root);
  }
  void write(const std::string& name, const std::string& text) {
    std::ofstream(root / "resources" / "mat" / (name + ".material")) << text;
  }
  // takeRecent() empties the recent lines, so a call counts only what was logged after the one
  // before.
  int warningsAbout(const std::string& what) {
    int n = 0;
    for (auto& line : log::takeRecent())
      if (line.find(what) != std::string::npos) ++n;
    return n;
  }

  World world;
  std::filesystem::path root;
};

TEST_F(Materials, AFileGivesColourTextureAndEmission) {
  write("lava", R"({"colour": "#ff8000", "texture": "tex/lava.png", "emission": [0.5, 0.2, 0]})");
  const Material& m = findMaterial(world.resources(), "mat/lava");
  EXPECT_TRUE(m.found);
  EXPECT_NEAR(m.colour.r, 1, 1e-3);
  EXPECT_NEAR(m.colour.g, 128 / 255.0, 1e-3);
  EXPECT_EQ(m.texture, "tex/lava.png");
  EXPECT_NEAR(m.emission.r, 0.5, 1e-6);
  EXPECT_EQ(&m, &findMaterial(world.resources(), "mat/lava")) << "read once";
}

TEST_F(Materials, FaultsGiveTheDefaultAndOneWarning) {
  // The colour is valid, but the unknown key rejects the whole file, so the default colour is
  // expected.
  write("typo", R"({"colour": [1, 0, 0], "shiny": true})");
  write("broken", R"({"colour": [1, 0)");
  write("escape", R"({"texture": "../../secret.png"})");
  const struct {
    const char* path;
    const char* named;
  } cases[] = {{"mat/missing", "mat/missing"},
               {"mat/typo", "shiny"},
               {"mat/broken", "broken.material"},
               {"mat/escape", "texture"},
               {"../outside", "../outside"}};
  for (auto& c : cases) {
    const Material& m = findMaterial(world.resources(), c.path);
    EXPECT_FALSE(m.found) << c.path;
    EXPECT_EQ(m.colour, Color{}) << c.path;
    EXPECT_TRUE(m.texture.empty()) << c.path;
    // A second lookup must not log again; the count below covers both.
    findMaterial(world.resources(), c.path);
    EXPECT_EQ(warningsAbout(c.named), 1) << c.path;
  }
}

TEST_F(Materials, TheRendererColourTintsTheMaterial) {
  write("half", R"({"colour": [0.5, 1, 1, 1]})");
  GameObject& o = world.create("Thing");
  auto& r = o.add<Renderer>();
  r.color = {1, 0.5f, 1, 1};
  EXPECT_EQ(r.drawColor(), (Color{1, 0.5f, 1, 1})) << "no material: the renderer's colour";
  r.setMaterial("mat/half");
  // Multiplied by channel: 0.5 * 1 and 1 * 0.5 both give 0.5, which a float holds exactly.
  EXPECT_EQ(r.drawColor(), (Color{0.5f, 0.5f, 1, 1}));
}

TEST(Meshes, EveryShapeFitsTheUnitBoxAndFacesOutwards) {
  // Relies on Quad being the last shape; one added after it would go untested.
  for (int s = 0; s <= int(RenderShape::Quad); ++s) {
    MeshData m = unitMesh(RenderShape(s));
    ASSERT_FALSE(m.indices.empty());
    for (auto& v : m.vertices)
      for (float p : v.position) EXPECT_LE(std::fabs(p), 0.5f + 1e-5f) << "shape " << s;
    for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
      auto at = [&](size_t k) {
        auto& p = m.vertices[m.indices[i + k]].position;
        return Vec3{p[0], p[1], p[2]};
      };
      // The cross product of two edges points by the winding and has zero length for a collapsed
      // triangle, which then fails too.
      Vec3 n = cross(at(1) - at(0), at(2) - at(0));
      auto& vn = m.vertices[m.indices[i]].normal;
      // Drawing culls by winding, so the winding must agree with the outward normal.
      EXPECT_GT(dot(n, Vec3{vn[0], vn[1], vn[2]}), 0) << "shape " << s << " triangle " << i / 3;
      // In a solid around the origin the middle of a face lies on its outward side. A quad's plane
      // passes through the origin, so the product would be 0.
      if (s != int(RenderShape::Quad)) {
        EXPECT_GT(dot(n, (at(0) + at(1) + at(2)) / 3), 0) << "shape " << s << " triangle " << i / 3;
      }
    }
  }
}

}  // namespace
}  // namespace kostka
