#include "app/sim/engine_parts.h"

#include <fmt/format.h>

#include "app/sim/common.h"
#include "app/systems.h"
#include "bridge/network.h"
#include "engine/game_object.h"
#include "engine/media/animator.h"
#include "engine/media/audio.h"
#include "engine/nav/navigation.h"
#include "engine/physics/physics_world.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "engine/ui/rect.h"
#include "engine/ui/ui_system.h"
#include "engine/ui/widgets.h"
#include "engine/world.h"

namespace kostka::sim {

void installSystems(World& world) {
  setScreenSize(float(kScreenWidth), float(kScreenHeight));
  app::installEngineSystems(world);
  // Connection attempts keep to the frames, as everything a script times does: one that has
  // had no answer for a second of them fails, and the game's watchdog tries again.
  Network::of(world).client().setAttemptLimit(
      {1.0, [&world] { return double(world.clock().frameCount) * double(kFrameTime); }});
}

void layoutUi(World& world) {
  if (auto* ui = world.system<UiSystem>()) ui->layout();
}

std::optional<Vec3> elementCentre(GameObject& o, std::string& error) {
  auto* rect = o.component<UiRect>();
  if (!rect) {
    error = "not a UI element (no UiRect)";
    return std::nullopt;
  }
  Vec2f c = rect->screenBox().center();
  return Vec3{c.x, c.y, 0};
}

Vec3 rayScreenPoint(World& world, Vec3 origin, Vec3 direction) {
  Camera* cam = Camera::main(world);
  if (!cam) return {float(kScreenWidth) / 2, float(kScreenHeight) / 2, 0};
  Vec3 dir = direction.normalized();
  // A point one unit along the ray, or further out when that one is not in front of the
  // camera; from the camera's own position every point of the ray gives the same screen point.
  for (float d : {1.0f, 10.0f, 100.0f, 1000.0f}) {
    Vec3 s = cam->worldToScreen(origin + dir * d);
    if (s.z > cam->nearPlane) return {s.x, s.y, 0};
  }
  return {float(kScreenWidth) / 2, float(kScreenHeight) / 2, 0};
}

namespace {

Result uiProperty(GameObject& o, const std::string& name) {
  if (name == "text") {
    // The order decides for an object with both components: the input field's text wins over the
    // label's.
    if (auto* f = o.component<InputField>()) return Json(f->text);
    if (auto* l = o.component<Label>()) return Json(l->text);
    return std::nullopt;
  }
  if (name == "interactable") {
    if (auto* b = o.component<Button>()) return Json(b->interactable);
    if (auto* t = o.component<Toggle>()) return Json(t->interactable);
    if (auto* f = o.component<InputField>()) return Json(f->interactable);
    return std::nullopt;
  }
  if (name == "isOn") {
    if (auto* t = o.component<Toggle>()) return Json(t->isOn());
    return std::nullopt;
  }
  if (name == "sprite") {
    if (auto* i = o.component<Image>()) return Json(i->picture);
    return std::nullopt;
  }
  if (name == "color") {
    // The first match wins here too: image, then label, then renderer.
    if (auto* i = o.component<Image>()) return valueJson(Value(i->color));
    if (auto* l = o.component<Label>()) return valueJson(Value(l->color));
    if (auto* r = o.component<Renderer>()) return valueJson(Value(r->color));
    return std::nullopt;
  }
  return std::nullopt;
}

Result animState(GameObject& o) {
  auto* a = o.component<AnimationController>();
  // Only layer 0 is reported, so a controller without layers has no state to give.
  if (!a || a->layerCount() == 0) return std::nullopt;
  return Json(a->currentState(0));
}

Result animParam(GameObject& o, const std::string& name) {
  auto* a = o.component<AnimationController>();
  if (!a || !a->hasParameter(name)) return std::nullopt;
  // The declared kind picks the getter, so a script sees true, 3 or 0.5 rather than one number
  // type for all. Triggers are read as booleans.
  for (const AnimationParameter& p : a->parameters.list) {
    if (p.name != name) continue;
    switch (p.kind) {
      case ParameterKind::Bool:
      case ParameterKind::Trigger:
        return Json(a->getBool(name));
      case ParameterKind::Int:
        return Json(a->getInteger(name));
      case ParameterKind::Float:
        return floatJson(a->getFloat(name));
    }
  }
  // Reached when the controller knows the name but the list has no entry for it; the value is then
  // read as a float.
  return floatJson(a->getFloat(name));
}

Result audioPlayed(GameObject& o) {
  auto sources = o.componentsOf<AudioSource>();
  // No source at all is absent, while sources that played nothing give an empty array. Clips are
  // grouped by source, not merged by time.
  if (sources.empty()) return std::nullopt;
  Json clips = Json::array();
  for (AudioSource* s : sources)
    for (const PlayedSound& p : s->takePlayed()) clips.push_back(p.clip);
  return clips;
}

}  // namespace

QueryHooks queryHooks() {
  QueryHooks h;
  h.uiProperty = uiProperty;
  h.animState = animState;
  h.animParam = animParam;
  h.audioPlayed = audioPlayed;
  return h;
}

}  // namespace kostka::sim
