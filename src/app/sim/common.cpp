#include "app/sim/common.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/game_object.h"
#include "engine/scene_builder.h"
#include "engine/value.h"

namespace kostka::sim {

Json floatJson(float f) {
  if (!std::isfinite(f)) return Json(nullptr);
  if (f == 0) return Json(0.0);  // no "-0.0"
  char buf[32];
#ifdef __EMSCRIPTEN__
  // The browser's C++ library has no to_chars for floats: the fewest digits that read back.
  for (int digits = 1; digits <= 9; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, double(f));
    if (std::strtof(buf, nullptr) == f) break;
  }
#else
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf - 1, f);
  if (ec != std::errc()) return Json(double(f));
  *end = '\0';
#endif
  return Json(std::strtod(buf, nullptr));
}

double frameTime(double seconds) {
  // Snaps to whole frames first: 0.50001 s is 30.0006 frames, so 30, which gives 0.5. One frame
  // gives 0.016667.
  double frames = std::round(seconds / double(kFrameTime));
  return std::round(frames / 60.0 * 1e6) / 1e6;
}

Json valueJson(const Value& v) {
  struct V {
    Json operator()(std::monostate) { return nullptr; }
    Json operator()(bool b) { return b; }
    Json operator()(int i) { return i; }
    Json operator()(float f) { return floatJson(f); }
    Json operator()(const std::string& s) { return s; }
    Json operator()(Vec3 v) {
      return Json::array({floatJson(v.x), floatJson(v.y), floatJson(v.z)});
    }
    Json operator()(Quat q) {
      return Json::array({floatJson(q.x), floatJson(q.y), floatJson(q.z), floatJson(q.w)});
    }
    Json operator()(Color c) {
      return Json::array({floatJson(c.r), floatJson(c.g), floatJson(c.b), floatJson(c.a)});
    }
    Json operator()(const Ref<GameObject>& o) { return o ? Json(objectPath(*o)) : Json(); }
    // A component is shown as its object's path, so two components of one object look the same.
    // Empty references give null.
    Json operator()(const Ref<Component>& c) {
      return c ? Json(objectPath(c->gameObject())) : Json();
    }
    Json operator()(const TemplateRef& t) { return t.path; }
    Json operator()(const Value::List& l) {
      Json a = Json::array();
      for (auto& e : l) a.push_back(valueJson(e));
      return a;
    }
  };
  return std::visit(V{}, v.storage());
}

std::string describe(const Result& r) {
  // Texts of the world may hold bytes that are not UTF-8 (what another player sent): U+FFFD.
  return r ? r->dump(-1, ' ', false, Json::error_handler_t::replace) : std::string("absent");
}

}  // namespace kostka::sim
