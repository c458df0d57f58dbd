#include "engine/render/renderer.h"

#include <cmath>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/reflection.h"
#include "engine/render/material.h"
#include "engine/world.h"

namespace kostka {

Renderer::~Renderer() {
  if (listening_) transform().unlisten(this);
}

void Renderer::refresh() const {
  if (listening_ && !moved_ && cachedShape_ == shape && cachedSize_ == size &&
      cachedCenter_ == center)
    return;
  const Transform& t = transform();
  if (version_ == t.version() && cachedShape_ == shape && cachedSize_ == size &&
      cachedCenter_ == center) {
    moved_ = false;
    return;
  }
  moved_ = false;
  version_ = t.version();
  cachedShape_ = shape;
  cachedSize_ = size;
  cachedCenter_ = center;
  // The transform is affine all the way up, so four points give the whole map.
  Vec3 o = t.transformPoint(center);
  Vec3 ax = t.transformPoint(center + Vec3{size.x, 0, 0}) - o;
  Vec3 ay = t.transformPoint(center + Vec3{0, size.y, 0}) - o;
  Vec3 az = t.transformPoint(center + Vec3{0, 0, size.z}) - o;
  const Vec3 cols[4] = {ax, ay, az, o};
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 3; ++r) matrix_[c * 3 + r] = cols[c][r];
  // A quad is flat: its depth does not count.
  if (shape == RenderShape::Quad) az = Vec3::zero();
  bounds_.center = o;
  for (int i = 0; i < 3; ++i)
    bounds_.halfSize[i] = 0.5f * (std::fabs(ax[i]) + std::fabs(ay[i]) + std::fabs(az[i]));
}

WorldBox Renderer::bounds() const {
  refresh();
  return bounds_;
}

const float* Renderer::unitToWorld() const {
  refresh();
  return matrix_;
}

const Material& Renderer::materialData() const {
  if (!material_ || materialPath_ != material || materialGeneration_ != materialsGeneration()) {
    materialPath_ = material;
    materialGeneration_ = materialsGeneration();
    if (material.empty()) {
      static const Material plain;
      material_ = &plain;
    } else {
      material_ = &findMaterial(world().resources(), material);
    }
  }
  return *material_;
}

Color Renderer::drawColor() const {
  const Color& m = materialData().colour;
  return {m.r * color.r, m.g * color.g, m.b * color.b, m.a * color.a};
}

void Renderer::setMaterial(std::string path) {
  material = std::move(path);
}
void Renderer::setTexture(std::string path) {
  texture = std::move(path);
}

void Renderer::activated() {
  RendererList* list = world().system<RendererList>();
  if (!list && !world().inFrame()) list = &installRendering(world());
  if (!list) {
    log::once(log::Level::Warning,
              "a renderer appeared during a frame in a world without rendering installed: "
              "it is drawn and tracked only after installRendering()");
    return;
  }
  list->add(*this);
}

void Renderer::deactivated() {
  if (slot_ < 0) return;
  if (RendererList* list = world().system<RendererList>()) list->remove(*this);
  seen_ = false;
}

// ---------------------------------------------------------------- the list

void RendererList::add(Renderer& r) {
  if (r.slot_ >= 0) return;
  if (r.static_) ++staticVersion_;
  r.slot_ = int(list_.size());
  list_.push_back(&r);
  r.listening_ = true;
  r.moved_ = true;
  r.transform().listen([](void* who) { static_cast<Renderer*>(who)->moved_ = true; }, &r);
}

void RendererList::remove(Renderer& r) {
  int slot = r.slot_;
  if (slot < 0 || slot >= int(list_.size()) || list_[size_t(slot)] != &r) return;
  list_[size_t(slot)] = list_.back();
  list_[size_t(slot)]->slot_ = slot;
  list_.pop_back();
  r.slot_ = -1;
  r.listening_ = false;
  r.transform().unlisten(&r);
  if (r.static_) ++staticVersion_;
}

void RendererList::afterFrame(float) {
  updateVisibility();
}

void RendererList::updateVisibility() {
  if (list_.empty()) return;
  left_.clear();
  // The cameras' view volumes once per pass, not once per renderer.
  frustums_.clear();
  for (Camera* c : Camera::all()) frustums_.push_back(c->frustum());
  for (Renderer* r : list_) {
    WorldBox box = r->bounds();
    bool seen = false;
    for (const Frustum& f : frustums_)
      if (f.sees(box)) {
        seen = true;
        break;
      }
    if (r->seen_ && !seen) left_.emplace_back(r);
    r->seen_ = seen;
  }
  // Told after the whole pass: the handlers may create or destroy renderers.
  for (auto& ref : left_) {
    Renderer* r = ref.get();
    if (!r || r->gameObject().destroyed()) continue;
    GameObject& o = r->gameObject();
    for (size_t i = 0; i < o.components().size(); ++i) {
      Component* c = o.components()[i].get();
      if (c->isActiveAndEnabled()) c->leftView();
    }
  }
  left_.clear();
}

RendererList& installRendering(World& world) {
  if (auto* list = world.system<RendererList>()) return *list;
  auto& list = world.addSystem(std::make_unique<RendererList>(world));
  // Renderers that went live before the list existed.
  for (Renderer* r : world.findAllOfType<Renderer>())
    if (r->isActiveAndEnabled()) list.add(*r);
  return list;
}

int combineStatic(GameObject& root, const std::vector<GameObject*>& objects) {
  (void)root;  // the batch is drawn in world space; the root only names what it belongs to
  int combined = 0;
  for (GameObject* o : objects) {
    if (!o || o->destroyed()) continue;
    for (Renderer* r : o->componentsInChildren<Renderer>(true)) {
      if (r->static_) continue;
      r->static_ = true;
      ++combined;
    }
  }
  if (combined > 0) installRendering(root.world()).staticChanged();
  return combined;
}

KOSTKA_REGISTER(Renderer) {
  t.field("shape", &Renderer::shape);
  t.field("size", &Renderer::size);
  t.field("center", &Renderer::center);
  t.field("colour", &Renderer::color);
  // The UI elements' spelling, so that either reads the same.
  t.field("color", &Renderer::color);
  t.field("material", &Renderer::material);
  t.field("texture", &Renderer::texture);
  t.field("castShadows", &Renderer::castShadows);
  t.field("receiveShadows", &Renderer::receiveShadows);
  t.method("setMaterial", &Renderer::setMaterial);
  t.method("setTexture", &Renderer::setTexture);
  t.method("setColor", &Renderer::setColor);
}

}  // namespace kostka
