/*
 * Turns JSON keyframe tracks into values and carries those values into object properties.
 * readAnimationTrack resolves the names, reads and sorts the keys, and hands over a track only on
 * success. Sampling, blending, reading and writing share one form, four floats in which a rotation
 * is a quaternion; only the stored keys hold Euler degrees. An AnimationBinding must be bound
 * before use, because bind finds the object, the colour field and the rest value that read falls
 * back on.
 */
#include "engine/media/animation_track.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/game_object.h"
#include "engine/reflection.h"
#include "engine/scene_builder.h"

namespace kostka {

using nlohmann::json;

namespace {

struct PropertyName {
  const char* name;
  TrackProperty property;
};
// readAnimationTrack spells these names out again in its error text, so a new entry has to be
// added there as well.
constexpr PropertyName kProperties[] = {{"localPosition", TrackProperty::LocalPosition},
                                        {"localEuler", TrackProperty::LocalEuler},
                                        {"localScale", TrackProperty::LocalScale},
                                        {"active", TrackProperty::Active},
                                        {"color", TrackProperty::Color},
                                        {"alpha", TrackProperty::Alpha}};

struct EaseName {
  const char* name;
  Ease ease;
};
constexpr EaseName kEases[] = {{"linear", Ease::Linear},
                               {"easeIn", Ease::EaseIn},
                               {"easeOut", Ease::EaseOut},
                               {"easeInOut", Ease::EaseInOut},
                               {"step", Ease::Step}};

// On failure out is left alone, so the caller's default ease survives.
bool readEase(const json& j, Ease& out, std::string& error) {
  if (j.is_string())
    for (auto& e : kEases)
      if (j.get<std::string>() == e.name) {
        out = e.ease;
        return true;
      }
  error = "\"ease\" is \"linear\", \"easeIn\", \"easeOut\", \"easeInOut\" or \"step\"";
  return false;
}

// The size is checked before anything is written, but a bad element part-way leaves the earlier
// ones already stored in out.
bool readNumbers(const json& j, size_t count, TrackValue& out) {
  if (!j.is_array() || j.size() != count) return false;
  for (size_t i = 0; i < count; ++i) {
    if (!finiteFloat(j[i])) return false;
    out[i] = j[i].get<float>();
  }
  return true;
}

bool readValue(const json& j, TrackProperty p, TrackValue& out, std::string& error) {
  out = {0, 0, 0, 0};
  switch (p) {
    case TrackProperty::LocalPosition:
    case TrackProperty::LocalEuler:
      if (readNumbers(j, 3, out)) return true;
      error = "the value is [x, y, z]";
      return false;
    case TrackProperty::LocalScale:
      if (finiteFloat(j)) {
        // One number scales all axes: 2 becomes {2, 2, 2, 0}.
        out = {j.get<float>(), j.get<float>(), j.get<float>(), 0};
        return true;
      }
      if (readNumbers(j, 3, out)) return true;
      error = "the value is [x, y, z] or one number";
      return false;
    case TrackProperty::Active:
      if (j.is_boolean()) {
        out[0] = j.get<bool>() ? 1.0f : 0.0f;
        return true;
      }
      error = "the value is true or false";
      return false;
    case TrackProperty::Color:
      // Three numbers leave alpha at this 1. An array of four fails the first readNumbers on its
      // size, with nothing written, and the second call then fills all four.
      out[3] = 1;
      if (readNumbers(j, 3, out) || readNumbers(j, 4, out)) return true;
      error = "the value is [r, g, b] or [r, g, b, a], 0 to 1";
      return false;
    case TrackProperty::Alpha:
      if (finiteFloat(j)) {
        out[0] = j.get<float>();
        return true;
      }
      error = "the value is a number, 0 to 1";
      return false;
  }
  return false;
}

bool readKey(const json& j, TrackProperty p, Ease defaultEase, AnimationKey& k,
             std::string& error) {
  // Set first, so the [time, value] form and objects without "ease" take the track's ease.
  k.ease = defaultEase;
  const json* value = nullptr;
  if (j.is_array() && j.size() == 2 && finiteFloat(j[0])) {
    k.time = j[0].get<float>();
    value = &j[1];
  } else if (j.is_object() && j.contains("time") && finiteFloat(j["time"]) && j.contains("value")) {
    for (auto& [key, v] : j.items())
      if (key != "time" && key != "value" && key != "ease" && key != "comment")
        return error = fmt::format("unknown key \"{}\"", key), false;
    k.time = j["time"].get<float>();
    value = &j["value"];
    if (j.contains("ease") && !readEase(j["ease"], k.ease, error)) return false;
  } else {
    error = "a key is [time, value] or {\"time\": t, \"value\": v, \"ease\": e}";
    return false;
  }
  // The comma operator stores the message and then yields false; the other one-line failures here
  // work the same way.
  if (k.time < 0 || k.time > 1) return error = "\"time\" is normalized, 0 to 1", false;
  return readValue(*value, p, k.value, error);
}

// Picks the first live component whose "color" field really has the colour kind; one with a
// "color" of another kind is passed over. field is written only when a component is returned.
Component* colorComponent(GameObject& o, const FieldInfo** field) {
  for (auto& c : o.components()) {
    if (c->isDestroyed()) continue;
    const FieldInfo* f = c->type().field("color");
    if (f && f->desc.kind == Kind::Color) {
      *field = f;
      return c.get();
    }
  }
  return nullptr;
}

// Maps the linear fraction u between two keys to the blend fraction. At u = 0.5, EaseIn gives
// 0.25, EaseOut 0.75 and EaseInOut 0.5. Step gives 0 all the way, so the earlier key's value holds
// until sampleTrack reaches the next key's time.
float eased(Ease e, float u) {
  switch (e) {
    case Ease::Linear:
      return u;
    case Ease::EaseIn:
      return u * u;
    case Ease::EaseOut:
      return 1 - (1 - u) * (1 - u);
    case Ease::EaseInOut:
      return u * u * (3 - 2 * u);
    case Ease::Step:
      return 0;
  }
  return u;
}

Quat toQuat(const TrackValue& v) {
  return {v[0], v[1], v[2], v[3]};
}
TrackValue fromQuat(Quat q) {
  return {q.x, q.y, q.z, q.w};
}

}  // namespace

bool readAnimationTrack(const json& j, GameObject* owner, AnimationTrack& out, std::string& error) {
  if (!j.is_object())
    return error = "a track is {\"path\": ..., \"property\": ..., \"keys\": [...]}", false;
  for (auto& [key, v] : j.items())
    if (key != "path" && key != "property" && key != "keys" && key != "ease" && key != "comment")
      return error = fmt::format("unknown key \"{}\"", key), false;
  // Everything is collected in a local track, so out keeps its old content when any check fails.
  AnimationTrack t;
  if (j.contains("path")) {
    if (!j["path"].is_string()) return error = "\"path\" must be an object path", false;
    t.path = j["path"].get<std::string>();
    // "." and an empty path both mean the owner itself; storing one form lets bind test for empty
    // only.
    if (t.path == ".") t.path.clear();
  }
  std::string where = t.path.empty() ? std::string("own object") : "'" + t.path + "'";
  if (!j.contains("property") || !j["property"].is_string())
    return error = fmt::format("track of {}: needs \"property\"", where), false;
  std::string property = j["property"].get<std::string>();
  auto it = std::find_if(std::begin(kProperties), std::end(kProperties),
                         [&](const PropertyName& p) { return property == p.name; });
  if (it == std::end(kProperties))
    return error = fmt::format(
               "track of {}: property '{}' is not one of localPosition, localEuler, "
               "localScale, active, color, alpha",
               where, property),
           false;
  t.property = it->property;
  where += " " + property;
  Ease defaultEase = Ease::Linear;
  std::string err;
  if (j.contains("ease") && !readEase(j["ease"], defaultEase, err))
    return error = fmt::format("track of {}: {}", where, err), false;
  // An empty list is refused because sampleTrack reads the first and last key without checking.
  if (!j.contains("keys") || !j["keys"].is_array() || j["keys"].empty())
    return error = fmt::format("track of {}: needs \"keys\": [...]", where), false;
  for (size_t i = 0; i < j["keys"].size(); ++i) {
    AnimationKey k;
    // The index in the message is the key's position in the file, since sorting comes later.
    if (!readKey(j["keys"][i], t.property, defaultEase, k, err))
      return error = fmt::format("track of {}: key {}: {}", where, i, err), false;
    t.keys.push_back(k);
  }
  // Stable, so keys with equal times stay in file order and can make a jump: with two keys at 0.5,
  // values run towards the first one before 0.5 and start from the second at 0.5.
  std::stable_sort(t.keys.begin(), t.keys.end(),
                   [](const AnimationKey& a, const AnimationKey& b) { return a.time < b.time; });
  if (owner) {
    // This binding is only a trial to find a bad path or a missing colour at load time; it is
    // dropped here, and AnimationController::bindTracks makes the ones that are used.
    AnimationBinding b;
    if (!b.bind(*owner, t.path, t.property, err))
      return error = fmt::format("track of {}: {}", where, err), false;
  }
  out = std::move(t);
  return true;
}

TrackValue sampleTrack(const AnimationTrack& track, float t) {
  const auto& keys = track.keys;
  TrackValue v = keys.front().value;
  if (t > keys.front().time) {
    v = keys.back().value;
    for (size_t i = 0; i + 1 < keys.size(); ++i) {
      const AnimationKey &a = keys[i], &b = keys[i + 1];
      // Skips the segments that end at or before t, so a t exactly on a key belongs to the segment
      // that starts there.
      if (t >= b.time) continue;
      float span = b.time - a.time;
      float u = span > 0 ? eased(a.ease, std::clamp((t - a.time) / span, 0.0f, 1.0f)) : 1;
      for (size_t c = 0; c < 4; ++c) v[c] = lerpf(a.value[c], b.value[c], u);
      break;
    }
  }
  // The conversion has to follow the interpolation: as quaternions, 0 and 360 degrees are the same
  // rotation and nothing would turn.
  if (track.property == TrackProperty::LocalEuler) return fromQuat(Quat::euler({v[0], v[1], v[2]}));
  // A flag is interpolated like a number and then cut at one half. With linear keys true at 0 and
  // false at 0.5 it turns false just after 0.25; the "step" ease holds it until 0.5.
  if (track.property == TrackProperty::Active) v[0] = v[0] >= 0.5f ? 1.0f : 0.0f;
  return v;
}

TrackValue blendTrackValues(TrackProperty property, const TrackValue& a, const TrackValue& b,
                            float w) {
  // At the ends the inputs come back unchanged, free of rounding, which lets write recognise a
  // pose that is already in place.
  if (w <= 0) return a;
  if (w >= 1) return b;
  if (property == TrackProperty::LocalEuler) return fromQuat(Quat::slerp(toQuat(a), toQuat(b), w));
  if (property == TrackProperty::Active) return w >= 0.5f ? b : a;
  TrackValue v;
  for (size_t c = 0; c < 4; ++c) v[c] = lerpf(a[c], b[c], w);
  return v;
}

bool AnimationBinding::bind(GameObject& owner, const std::string& path, TrackProperty p,
                            std::string& error) {
  property = p;
  GameObject* o = &owner;
  if (!path.empty()) {
    Transform* t = owner.transform().find(path);
    if (!t) return error = fmt::format("no object '{}' below '{}'", path, owner.name), false;
    o = &t->gameObject();
  }
  object = o;
  // The component and its field must be found before read below, which goes through both for
  // colours.
  if (p == TrackProperty::Color || p == TrackProperty::Alpha) {
    Component* c = colorComponent(*o, &colorField);
    if (!c)
      return error = fmt::format("'{}' has no component with a colour (image, label, renderer)",
                                 o->name),
             false;
    component = c;
  }
  // Rest is whatever the property holds at this moment, so binding while a clip is moving it would
  // keep an animated value as the rest.
  rest = read();
  return true;
}

// Gives the same layout as sampleTrack, with alpha in the first number, so the result can be
// blended with samples. When the object or its colour is gone it falls back on rest.
TrackValue AnimationBinding::read() const {
  GameObject* o = object.get();
  if (!o) return rest;
  Transform& t = o->transform();
  switch (property) {
    case TrackProperty::LocalPosition: {
      Vec3 v = t.localPosition();
      return {v.x, v.y, v.z, 0};
    }
    case TrackProperty::LocalEuler:
      return fromQuat(t.localRotation());
    case TrackProperty::LocalScale: {
      Vec3 v = t.localScale();
      return {v.x, v.y, v.z, 0};
    }
    case TrackProperty::Active:
      return {o->activeSelf() ? 1.0f : 0.0f, 0, 0, 0};
    case TrackProperty::Color:
    case TrackProperty::Alpha: {
      Component* c = component.get();
      if (!c) return rest;
      Value v = colorField->get(*c);
      const Color* col = v.as<Color>();
      if (!col) return rest;
      if (property == TrackProperty::Alpha) return {col->a, 0, 0, 0};
      return {col->r, col->g, col->b, col->a};
    }
  }
  return rest;
}

void AnimationBinding::write(const TrackValue& v) const {
  GameObject* o = object.get();
  if (!o || o->destroyed()) return;
  Transform& t = o->transform();
  // A held pose writes the values already there: that is no move, and telling the
  // transform's listeners of it would have them redo their work for the whole rig.
  switch (property) {
    case TrackProperty::LocalPosition:
      if (Vec3 p{v[0], v[1], v[2]}; !(t.localPosition() == p)) t.setLocalPosition(p);
      return;
    case TrackProperty::LocalEuler:
      if (Quat q = toQuat(v).normalized(); !(t.localRotation() == q.normalized()))
        t.setLocalRotation(q);
      return;
    case TrackProperty::LocalScale:
      if (Vec3 s{v[0], v[1], v[2]}; !(t.localScale() == s)) t.setLocalScale(s);
      return;
    case TrackProperty::Active:
      if (o->activeSelf() != (v[0] != 0)) o->setActive(v[0] != 0);
      return;
    case TrackProperty::Color:
    case TrackProperty::Alpha: {
      Component* c = component.get();
      if (!c || c->isDestroyed()) return;
      Color col{v[0], v[1], v[2], v[3]};
      if (property == TrackProperty::Alpha) {
        // An alpha track carries no colour, so red, green and blue are read from the component now
        // and only the alpha is replaced.
        Value now = colorField->get(*c);
        if (const Color* old = now.as<Color>()) col = {old->r, old->g, old->b, v[0]};
      }
      colorField->set(*c, Value(col));
      return;
    }
  }
}

// The component needs no comparison, since bind derives it from the object. Colour and alpha of
// one object count as two targets; a colour write sets alpha too, so whichever is written later
// decides the alpha.
bool AnimationBinding::sameTarget(const AnimationBinding& o) const {
  return object == o.object.get() && property == o.property;
}

}  // namespace kostka
