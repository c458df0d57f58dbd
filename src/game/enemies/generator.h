#pragma once
// Scatters scenery over a square grid of 20-unit cells at scene start, skipping cells where
// something already stands.
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/reflection.h"
#include "engine/routine.h"
#include "engine/value.h"

namespace kostka::game {

// Template indices to draw from: `min` included, `max` excluded.
struct rangeValues {
  int min = 0;
  int max = 5;
};
// Cells along x and z.
struct gridSize {
  int x = 10;
  int z = 10;
};

class generator : public Component {
 public:
  static constexpr float kKomorka = 20;  // cell size

  int objectsToCreate = 10;
  rangeValues selectRange;
  gridSize sizeOfGrid;
  bool randomize = true;
  std::vector<TemplateRef> objects;
  std::vector<Ref<GameObject>> createdObjs;  // placed so far

  void started() override;
  Routine create();

  // True when the nine rays up through the object's area hit nothing.
  bool checkArea(GameObject& obj) const;

 private:
  void createObj(int p, int q);
};

}  // namespace kostka::game

namespace kostka {
// In scene files: {"min": 0, "max": 5} and {"x": 10, "z": 10}.
template <>
struct ValueCodec<game::rangeValues> {
  static TypeDesc desc() {
    return TypeDesc{Kind::List, std::make_shared<TypeDesc>(TypeDesc{Kind::Int})};
  }
  static Value to(const game::rangeValues& r) { return Value(Value::List{r.min, r.max}); }
  static bool from(const Value& v, game::rangeValues& out);
  static bool fromJson(const nlohmann::json& j, const JsonFieldContext& ctx, game::rangeValues& out,
                       std::string& error);
};
template <>
struct ValueCodec<game::gridSize> {
  static TypeDesc desc() {
    return TypeDesc{Kind::List, std::make_shared<TypeDesc>(TypeDesc{Kind::Int})};
  }
  static Value to(const game::gridSize& g) { return Value(Value::List{g.x, g.z}); }
  static bool from(const Value& v, game::gridSize& out);
  static bool fromJson(const nlohmann::json& j, const JsonFieldContext& ctx, game::gridSize& out,
                       std::string& error);
};
}  // namespace kostka
