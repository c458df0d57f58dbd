// Trigger spheres over a busy scene, step by step, against a plain model of what they should
// report: every overlap of a trigger sphere with another collider (at least one of the two
// moving) found from the world's own sphere query, and each step's beginnings and endings in
// the order of the pairs (the order the colliders joined), each told to both sides.
#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "engine/clock.h"
#include "engine/physics/character_capsule.h"
#include "physics_fixture.h"

namespace kostka::test {
namespace {

std::vector<std::string>* gLog = nullptr;

// Logs what its object is told, in one list for the whole scene.
struct SharedRecorder : Component {
  void triggerEntered(Collider& other) override { add("enter", other); }
  void triggerLeft(Collider& other) override { add("leave", other); }
  void add(const char* what, Collider& other) {
    gLog->push_back(std::string(what) + " " + gameObject().name + " " + other.gameObject().name);
  }
};

struct Busy : PhysicsTest {
  std::vector<Collider*> order;  // every collider, in the order it joined the world
  std::set<Collider*> spheres;
  std::vector<Transform*> walkers;
  std::vector<Vec3> centres;
  Transform* player = nullptr;
  CharacterCapsule* hero = nullptr;
  // Walkers turn as they go, each with an arm far from its middle, and the hero walks in
  // several short moves a step: what a turn sweeps and moves add up to must still be seen.
  bool turning = false;
  // Now and then a collider grows or shrinks where it is, between two steps.
  bool resizing = false;
  // Every fifth step a collider leaves or comes back (which makes every list again).
  bool toggling = true;
  // What else moves each step (the field of blocks below).
  std::function<void(int)> moveMore;
  // Colliders to take out of the world, move and bring back between two passes: the first
  // every step, all of them every 50th.
  std::vector<Collider*> hoppers;
  std::vector<std::string> log;
  uint32_t seed = 77;

  float next() {
    seed = seed * 1664525u + 1013904223u;
    return float(seed >> 8) / float(1 << 24);
  }
  template <class C>
  C& collider(GameObject& o) {
    C& c = o.add<C>();
    order.push_back(&c);
    return c;
  }
  SphereCollider& sphere(GameObject& o, float r) {
    auto& s = collider<SphereCollider>(o);
    s.setRadius(r);
    s.setTrigger(true);
    spheres.insert(&s);
    return s;
  }

  void build() {
    gLog = &log;
    // Static solids, some of them under static trigger spheres (pickups). Round ones: their
    // overlaps are exact in the sphere query too (boxes there have sharp corners).
    for (int i = 0; i < 30; ++i) {
      GameObject& b = world.create("block" + std::to_string(i));
      b.transform().setPosition({(next() - 0.5f) * 40, 0.5f, (next() - 0.5f) * 40});
      if (i % 2 == 0) {
        collider<SphereCollider>(b).setRadius(0.5f + next());
      } else {
        auto& c = collider<CapsuleCollider>(b);
        c.setRadius(0.5f);
        c.setHeight(2 + next() * 4);
        c.setDirection(i % 4 == 1 ? Axis::X : Axis::Z);
      }
      b.add<SharedRecorder>();
    }
    for (int i = 0; i < 8; ++i) {
      GameObject& p = world.create("pickup" + std::to_string(i));
      p.transform().setPosition({(next() - 0.5f) * 40, 1, (next() - 0.5f) * 40});
      sphere(p, 0.5f + next());
      p.add<SharedRecorder>();
    }
    // A player moved by the game: a static capsule, as the benchmark's level has, and a
    // character capsule.
    GameObject& g = world.create("player");
    collider<CapsuleCollider>(g).setRadius(0.4f);
    g.add<SharedRecorder>();
    player = &g.transform();
    GameObject& h = world.create("hero");
    h.transform().setPosition({3, 1, 3});
    hero = &h.add<CharacterCapsule>();
    order.push_back(hero);
    h.add<SharedRecorder>();
    // Walkers: kinematic bodies with a capsule and a sphere on a child; some spheres on the
    // body's own object.
    for (int i = 0; i < 40; ++i) {
      GameObject& w = world.create("walker" + std::to_string(i));
      Vec3 c{(next() - 0.5f) * 36, 0, (next() - 0.5f) * 36};
      w.transform().setPosition(c);
      collider<CapsuleCollider>(w).setRadius(0.4f);
      w.add<Body>().setKinematic(true);
      w.add<SharedRecorder>();
      if (i % 5 == 4) {
        sphere(w, 1 + next() * 3);
      } else {
        GameObject& z = world.create("zone" + std::to_string(i), &w.transform());
        sphere(z, 2 + next() * 8);
        if (i % 3 == 0) z.add<SharedRecorder>();
      }
      if (turning) {
        GameObject& arm = world.create("arm" + std::to_string(i), &w.transform());
        arm.transform().setLocalPosition({0, 1, 2.5f + next() * 2});
        auto& part = collider<CapsuleCollider>(arm);
        part.setRadius(0.3f);
        part.setDirection(Axis::X);
        arm.add<SharedRecorder>();
      }
      walkers.push_back(&w.transform());
      centres.push_back(c);
    }
  }

  void move(int step) {
    float t = float(step) * Clock::kPhysicsStep;
    for (size_t i = 0; i < walkers.size(); ++i) {
      float a = t * (0.5f + 0.05f * float(i % 7)) + float(i);
      walkers[i]->setPosition(centres[i] + Vec3{6 * std::sin(a), 0, 6 * std::cos(a)});
      // Some turn on the spot for a while, some fast.
      if (turning)
        walkers[i]->setRotation(Quat::angleAxis(float(step) * float(5 + 7 * (i % 4)), Vec3::up()));
    }
    if (turning)
      for (int k = 0; k < 3; ++k)
        hero->move(Vec3{std::sin(t * 0.9f), 0, std::cos(t * 0.9f)} * 0.12f);
    player->setPosition({10 * std::sin(t * 0.7f), 1, 10 * std::cos(t * 0.3f)});
    // Now and then a jump across the scene: a walker's centre, the player.
    if (step % 37 == 36)
      centres[size_t(step) % centres.size()] = -centres[size_t(step) % centres.size()];
    if (step % 53 == 52) player->setPosition({-15, 1, 15});
  }

  // Every fifth step one collider leaves the world or comes back (ending its pairs quietly,
  // starting them afresh): a sphere, a walker's capsule, a static solid in turn.
  void hop(int step, std::set<std::pair<int, int>>& before) {
    const size_t n = step % 50 == 49 ? hoppers.size() : std::min<size_t>(1, hoppers.size());
    for (size_t k = 0; k < n; ++k) {
      Collider* c = hoppers[k];
      c->setEnabled(false);
      int i = int(std::find(order.begin(), order.end(), c) - order.begin());
      std::erase_if(before,
                    [&](const std::pair<int, int>& p) { return p.first == i || p.second == i; });
      c->transform().setPosition({8 * next() - 4, 0.5f, 8 * next() - 4});
      if (auto* s = dynamic_cast<SphereCollider*>(c)) s->setRadius(0.3f + next());
    }
    for (size_t k = 0; k < n; ++k) hoppers[k]->setEnabled(true);
  }

  void toggle(int step, std::set<std::pair<int, int>>& before) {
    if (!toggling || step % 5 != 4) return;
    Collider* c = order[size_t(step * 7) % order.size()];
    if (dynamic_cast<CharacterCapsule*>(c)) return;
    bool on = !c->enabled();
    c->setEnabled(on);
    if (on) return;
    int i = int(std::find(order.begin(), order.end(), c) - order.begin());
    std::erase_if(before,
                  [&](const std::pair<int, int>& p) { return p.first == i || p.second == i; });
  }

  void resize(int step) {
    if (!resizing || step % 3 != 1) return;
    Collider* c = order[size_t(step * 11) % order.size()];
    float f = step % 2 ? 1.6f : 0.6f;
    if (auto* s = dynamic_cast<SphereCollider*>(c))
      s->setRadius(s->radius() * f);
    else if (auto* k = dynamic_cast<CapsuleCollider*>(c))
      k->setRadius(std::min(k->radius() * f, k->height() * 0.5f));
  }

  static bool moves(Collider* c) { return c->body() || dynamic_cast<CharacterCapsule*>(c); }

  // The overlapping pairs with a trigger sphere, by join order, as the world's sphere query
  // sees them.
  std::set<std::pair<int, int>> overlaps() {
    std::map<Collider*, int> index;
    for (size_t i = 0; i < order.size(); ++i) index[order[i]] = int(i);
    std::set<std::pair<int, int>> out;
    for (Collider* s : spheres) {
      if (!s->inWorld()) continue;
      Vec3 lo, hi;
      s->bounds(lo, hi);
      Vec3 c = (lo + hi) * 0.5f;
      // The query counts touching within a slack; triggers need a real overlap.
      float r = static_cast<SphereCollider*>(s)->radius() * s->transform().lossyScale().x - 1e-4f;
      for (Collider* o : phys().overlapSphere(c, r, LayerMask::everything())) {
        if (o == s || (!moves(s) && !moves(o))) continue;
        int a = index.at(s), b = index.at(o);
        out.insert({std::min(a, b), std::max(a, b)});
      }
    }
    return out;
  }

  // Steps the scene, checking each step's events against the overlaps the sphere query sees;
  // returns how many pairs began or ended.
  int check(int steps) {
    std::set<std::pair<int, int>> before;
    int changes = 0;
    for (int step = 0; step < steps; ++step) {
      if (moveMore)
        moveMore(step);
      else
        move(step);
      toggle(step, before);
      hop(step, before);
      resize(step);
      log.clear();
      phys().physicsStep(Clock::kPhysicsStep);
      std::set<std::pair<int, int>> now = overlaps();
      std::vector<std::pair<std::pair<int, int>, bool>> diff;
      for (auto& p : before)
        if (!now.count(p)) diff.push_back({p, false});
      for (auto& p : now)
        if (!before.count(p)) diff.push_back({p, true});
      std::sort(diff.begin(), diff.end());
      std::vector<std::string> expected;
      for (auto& [p, began] : diff) {
        Collider* a = order[size_t(p.first)];
        Collider* b = order[size_t(p.second)];
        for (auto& n : told(a))
          expected.push_back(std::string(began ? "enter " : "leave ") + n + " " +
                             b->gameObject().name);
        for (auto& n : told(b))
          expected.push_back(std::string(began ? "enter " : "leave ") + n + " " +
                             a->gameObject().name);
      }
      if (log != expected) {
        size_t i = 0;
        while (i < log.size() && i < expected.size() && log[i] == expected[i]) ++i;
        ADD_FAILURE() << "step " << step << ", event " << i << ": "
                      << (i < log.size() ? log[i] : "(none)") << " where "
                      << (i < expected.size() ? expected[i] : "(none)") << " was expected";
        return changes;
      }
      changes += int(diff.size());
      before = std::move(now);
    }
    return changes;
  }

  // Who is told about a collider's pairs: its object and its body's object, when they have a
  // recorder.
  std::vector<std::string> told(Collider* c) {
    std::vector<std::string> names;
    auto add = [&](GameObject& o) {
      if (o.component<SharedRecorder>()) names.push_back(o.name);
    };
    add(c->gameObject());
    if (c->body() && &c->body()->gameObject() != &c->gameObject()) add(c->body()->gameObject());
    return names;
  }
};

TEST_F(Busy, TriggerSpheresReportEveryCrossingInPairOrder) {
  build();
  // The scene is busy: pairs begin and end all the time.
  EXPECT_GT(check(250), 200);
  gLog = nullptr;
}

TEST_F(Busy, TurningBodiesResizedCollidersAndManyMovesAStepMissNoCrossing) {
  turning = true;
  resizing = true;
  build();
  EXPECT_GT(check(250), 200);
  gLog = nullptr;
}

// Trigger spheres among many blocks that never move, so each list of candidates lives long:
// far away a runner spends the margin of every list in a few steps, while walkers come in from
// outside the lists' reach, slowly (turning or tumbling) or in one jump, a static collider is
// slid into a sphere's reach by the game, a crate that stood still among the blocks starts to
// move and a character capsule walks through; now and then a block leaves, comes back or
// changes size.
TEST_F(Busy, SpheresAmongStillBlocksSeeWhatComesNearWhileOthersRunFar) {
  gLog = &log;
  resizing = true;
  auto recorded = [&](GameObject& o) -> GameObject& {
    o.add<SharedRecorder>();
    return o;
  };
  for (int i = 0; i < 900; ++i) {
    GameObject& b = recorded(world.create("block" + std::to_string(i)));
    b.transform().setPosition({-18 + 1.2f * float(i % 30), 0.5f, -18 + 1.2f * float(i / 30)});
    collider<SphereCollider>(b).setRadius(0.5f);
  }
  // A crate among them that stands still for a while, then is pushed about by the game.
  GameObject& crate = recorded(world.create("crate"));
  crate.transform().setPosition({-4.6f, 0.5f, -3.2f});
  collider<SphereCollider>(crate).setRadius(0.5f);
  // Guards standing in the field, each with a sphere that notices, drifting a little.
  std::vector<Transform*> guards;
  for (int i = 0; i < 6; ++i) {
    GameObject& g = recorded(world.create("guard" + std::to_string(i)));
    g.transform().setPosition({-8 + 3.2f * float(i), 0, -6 + 2.4f * float(i)});
    collider<CapsuleCollider>(g).setRadius(0.4f);
    g.add<Body>().setKinematic(true);
    GameObject& zone = recorded(world.create("zone" + std::to_string(i), &g.transform()));
    sphere(zone, 12 + float(i % 3));
    guards.push_back(&g.transform());
  }
  // A static sphere (a pickup) in the field too.
  GameObject& pickup = recorded(world.create("pickup"));
  pickup.transform().setPosition({6, 1, 6});
  sphere(pickup, 2);
  // The runner: a static capsule the game moves fast, far from everything.
  GameObject& runner = recorded(world.create("runner"));
  runner.transform().setPosition({60, 1, 0});
  collider<CapsuleCollider>(runner).setRadius(0.4f);
  // Walkers coming in from outside: kinematic bodies.
  std::vector<Transform*> incomers;
  for (int i = 0; i < 4; ++i) {
    GameObject& w = recorded(world.create("incomer" + std::to_string(i)));
    w.transform().setPosition({30, 0, -8 + 5.0f * float(i)});
    collider<CapsuleCollider>(w).setRadius(0.4f);
    w.add<Body>().setKinematic(true);
    incomers.push_back(&w.transform());
  }
  // A door: a static collider the game slides into a guard's reach and out again.
  GameObject& door = recorded(world.create("door"));
  door.transform().setPosition({-8, 1, -20});
  collider<CapsuleCollider>(door).setRadius(0.5f);
  GameObject& h = recorded(world.create("hero"));
  h.transform().setPosition({20, 1, 20});
  hero = &h.add<CharacterCapsule>();
  order.push_back(hero);
  // The runner also stands in for the player the guards' spheres would notice.
  player = &runner.transform();

  moveMore = [&](int step) {
    const float t = float(step);
    runner.transform().setPosition({60 * std::cos(t * 0.02f), 1, 60 * std::sin(t * 0.02f)});
    for (size_t i = 0; i < guards.size(); ++i)
      guards[i]->setPosition(guards[i]->position() + Vec3{0.01f * std::sin(t * 0.01f + float(i)), 0,
                                                          0.01f * std::cos(t * 0.013f)});
    // Two walk in and out at a steady pace, one turning about its up axis, one tumbling; the
    // other two jump in from far and back out.
    for (size_t i = 0; i < 2; ++i)
      incomers[i]->setPositionAndRotation(
          {14 * std::cos(t * (0.011f + 0.004f * float(i))), 0, -8 + 5.0f * float(i)},
          Quat::angleAxis(t * 7, i == 0 ? Vec3::up() : Vec3{0, 0, 1}));
    for (size_t i = 2; i < 4; ++i) {
      const int phase = (step + 40 * int(i)) % 120;
      incomers[i]->setPosition({phase < 60 ? 30.0f : -6.0f + 4 * float(i - 2), 0,
                                -8 + 5.0f * float(i) + 0.02f * float(phase)});
    }
    door.transform().setPosition({-8, 1, -20 + 14 * std::fabs(std::sin(t * 0.01f))});
    if (step > 150) crate.transform().setPosition({-4.6f + 12 * std::sin(t * 0.02f), 0.5f, -3.2f});
    hero->move(Vec3{-std::cos(t * 0.015f), 0, -std::sin(t * 0.015f)} * 0.15f);
  };
  // Pairs begin and end: the jumps, the walks, the door and the hero all reach a sphere.
  EXPECT_GT(check(500), 40);
  gLog = nullptr;
}

// A walker's sphere makes its list again now and then as it walks; a block beside its way
// leaves, moves and comes back every step, and now and then 80 of them at once, so that they
// have gone and come back by the time a list is made again: no old answer is handed on.
TEST_F(Busy, AListMadeAgainKeepsNoAnswerOfWhatLeftAndCameBack) {
  gLog = &log;
  toggling = false;
  for (int i = 0; i < 40; ++i) {
    GameObject& b = world.create("block" + std::to_string(i));
    b.transform().setPosition({-6 + 1.5f * float(i % 8), 0.5f, -6 + 2.5f * float(i / 8)});
    collider<SphereCollider>(b).setRadius(0.5f);
    b.add<SharedRecorder>();
  }
  GameObject& w = world.create("walker");
  collider<CapsuleCollider>(w).setRadius(0.4f);
  w.add<Body>().setKinematic(true);
  w.add<SharedRecorder>();
  GameObject& zone = world.create("zone", &w.transform());
  sphere(zone, 3);
  zone.add<SharedRecorder>();
  for (int i = 0; i < 80; ++i) {
    GameObject& h = world.create("hopper" + std::to_string(i));
    h.transform().setPosition({8 * next() - 4, 0.5f, 8 * next() - 4});
    hoppers.push_back(&collider<SphereCollider>(h));
    h.add<SharedRecorder>();
  }
  Transform& walker = w.transform();
  moveMore = [&](int step) {
    const float t = float(step);
    walker.setPosition({4 * std::sin(t * 0.02f), 0, 4 * std::cos(t * 0.03f)});
  };
  EXPECT_GT(check(400), 100);
  gLog = nullptr;
}

}  // namespace
}  // namespace kostka::test
