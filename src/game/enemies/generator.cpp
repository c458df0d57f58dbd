/*
 * Fills a grid with randomly picked objects at start-up, and reads the two number pairs that
 * configure it from JSON or from engine values. The start trims the pick range and launches
 * create, which walks the grid and hands cells to createObj. That places a copy, has checkArea
 * test the spot, and keeps or destroys it. The list of kept objects doubles as the counter that
 * stops creation.
 */
#include "game/enemies/generator.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/physics/physics_world.h"
#include "engine/random.h"
#include "engine/scene_builder.h"
#include "engine/world.h"

namespace kostka {
namespace {

// A pair of whole numbers as an object with the two given keys or as a list of two.
bool dwieLiczby(const nlohmann::json& j, const char* a, const char* b, int& x, int& y,
                std::string& error) {
  if (j.is_array() && j.size() == 2 && fitsInt(j[0]) && fitsInt(j[1])) {
    x = j[0].get<int>();
    y = j[1].get<int>();
    return true;
  }
  if (j.is_object()) {
    // Entries are checked before either number is written, so a bad object changes nothing. A key
    // left out keeps its number: {"max": 4} sets only max.
    for (auto& [key, v] : j.items())
      if ((key != a && key != b) || !fitsInt(v)) {
        error = fmt::format("expected {{\"{}\": int, \"{}\": int}}, got {}", a, b, j.dump());
        return false;
      }
    if (j.contains(a)) x = j[a].get<int>();
    if (j.contains(b)) y = j[b].get<int>();
    return true;
  }
  error = fmt::format("expected {{\"{}\": int, \"{}\": int}}, got {}", a, b, j.dump());
  return false;
}

bool dwieLiczby(const Value& v, int& x, int& y) {
  auto list = v.as<Value::List>();
  // The first number may already be written when the second fails, so the outputs count only if
  // this returns true.
  return list && list->size() == 2 && (*list)[0].toInt(x) && (*list)[1].toInt(y);
}

}  // namespace

bool ValueCodec<game::rangeValues>::from(const Value& v, game::rangeValues& out) {
  return dwieLiczby(v, out.min, out.max);
}
bool ValueCodec<game::rangeValues>::fromJson(const nlohmann::json& j, const JsonFieldContext&,
                                             game::rangeValues& out, std::string& error) {
  return dwieLiczby(j, "min", "max", out.min, out.max, error);
}
bool ValueCodec<game::gridSize>::from(const Value& v, game::gridSize& out) {
  return dwieLiczby(v, out.x, out.z);
}
bool ValueCodec<game::gridSize>::fromJson(const nlohmann::json& j, const JsonFieldContext&,
                                          game::gridSize& out, std::string& error) {
  return dwieLiczby(j, "x", "z", out.x, out.z, error);
}

}  // namespace kostka

namespace kostka::game {

void generator::started() {
  // With 4 objects a max of 6 becomes 4. An empty list leaves createObj nothing to pick.
  if (int(objects.size()) < selectRange.max) selectRange.max = int(objects.size());
  startRoutine("create");
}

Routine generator::create() {
  // The area tests must see what start-up has just moved (the player to the level's start).
  physics(world()).syncTransforms();
  // A pass can leave cells empty, so the grid is walked again, up to objectsToCreate times.
  // Wanting 10 objects on a 3 by 3 grid means at most 90 visits, so the loop ends even when no
  // spot is free.
  for (int pass = 0; pass < objectsToCreate; ++pass)
    for (int p = 0; p < sizeOfGrid.x; ++p)
      for (int q = 0; q < sizeOfGrid.z; ++q) {
        if (int(createdObjs.size()) >= objectsToCreate) continue;
        // One value in five lets a cell be tried; without randomize each cell is tried until the
        // count is reached.
        if (!randomize || world().random().rangeInclusive(0, 4) == 1) createObj(p, q);
      }
  co_return;
}

void generator::createObj(int p, int q) {
  if (selectRange.max <= selectRange.min) return;
  int i = world().random().range(selectRange.min, selectRange.max);
  // Trimming max does not stop a negative min, so the index is checked again here.
  if (i < 0 || i >= int(objects.size())) return;
  GameObject* obj = world().instantiate(objects[size_t(i)], Vec3{}, Quat{});
  if (!obj) return;
  // Cells are measured from the world's origin, not from the generator's own position.
  obj->transform().setPosition({kKomorka * float(p), 0, kKomorka * float(q)});
  // Its own colliders must not stand in the way of its area test.
  Transform* bryla = obj->transform().childCount() > 0 ? obj->transform().child(0) : nullptr;
  if (bryla) bryla->gameObject().setActive(false);
  if (checkArea(*obj)) {
    createdObjs.push_back(obj);
    if (bryla) bryla->gameObject().setActive(true);
  } else {
    world().destroy(*obj);
  }
}

bool generator::checkArea(GameObject& obj) const {
  const Vec3 s = obj.transform().position();
  const Vec3 gora = obj.transform().up();
  PhysicsWorld& fizyka = physics(world());
  // Nine rays, 10 units apart in x and z, start 1 unit below the object and run 10 units along its
  // up direction. For an upright object they cover heights from -1 to 9 around it, and a single
  // hit rejects the spot.
  for (float i : {-10.0f, 0.0f, 10.0f})
    for (float k : {-10.0f, 0.0f, 10.0f})
      if (fizyka.rayCast({s.x + i, s.y - 1, s.z + k}, gora, 10.0f)) return false;
  return true;
}

KOSTKA_REGISTER(generator) {
  t.field("objectsToCreate", &generator::objectsToCreate);
  t.field("selectRange", &generator::selectRange);
  t.field("sizeOfGrid", &generator::sizeOfGrid);
  t.field("randomize", &generator::randomize);
  t.field("objects", &generator::objects);
  t.field("createdObjs", &generator::createdObjs);
  t.method("create", &generator::create);
}

}  // namespace kostka::game
