#include "engine/render/renderer.h"

#include <algorithm>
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
  if (!moved_ && (listening_ || version_ == transform().version())) return;
  moved_ = false;
  const Transform& t = transform();
  version_ = t.version();
  // The transform is affine all the way up: the unit shape's map is the object's map after
  // the shape's own scale and offset.
  const Affine& m = t.localToWorld();
  Vec3 o = m.point(center_);
  Vec3 ax = m.x * size_.x, ay = m.y * size_.y, az = m.z * size_.z;
  const Vec3 cols[4] = {ax, ay, az, o};
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 3; ++r) matrix_[c * 3 + r] = cols[c][r];
  // A quad is flat: its depth does not count.
  if (shape_ == RenderShape::Quad) az = Vec3::zero();
  bounds_.center = o;
  for (int i = 0; i < 3; ++i)
    bounds_.halfSize[i] = 0.5f * (std::fabs(ax[i]) + std::fabs(ay[i]) + std::fabs(az[i]));
}

void Renderer::noteMoved() {
  if (list_) {
    list_->markMoved(*this);
  } else {
    moved_ = true;
  }
}

void Renderer::setShape(RenderShape s) {
  shape_ = s;
  noteMoved();
}

void Renderer::setSize(Vec3 s) {
  size_ = s;
  noteMoved();
}

void Renderer::setCenter(Vec3 c) {
  center_ = c;
  noteMoved();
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

RendererList::~RendererList() {
  for (Renderer* r : list_) {
    r->list_ = nullptr;
    r->slot_ = -1;
  }
}

void RendererList::markMoved(Renderer& r) {
  if (r.moved_) return;  // already marked in its slot
  r.moved_ = true;
  moved_[size_t(r.slot_)] = 1;
  groupMoved_[size_t(r.slot_) / kGroup] = 1;
}

void RendererList::add(Renderer& r) {
  if (r.slot_ >= 0) return;
  if (r.static_) ++staticVersion_;
  r.slot_ = int(list_.size());
  r.list_ = this;
  list_.push_back(&r);
  boxes_.emplace_back();
  moved_.push_back(1);
  seen_.push_back(r.seen_);
  if (groupBoxes_.size() * kGroup < list_.size()) {
    groupBoxes_.emplace_back();
    groupMoved_.push_back(1);
  }
  groupMoved_[size_t(r.slot_) / kGroup] = 1;
  r.listening_ = true;
  r.moved_ = true;
  r.transform().listen([](void* who) { static_cast<Renderer*>(who)->noteMoved(); }, &r);
}

void RendererList::remove(Renderer& r) {
  int slot = r.slot_;
  if (slot < 0 || slot >= int(list_.size()) || list_[size_t(slot)] != &r) return;
  const size_t at = size_t(slot);
  list_[at] = list_.back();
  boxes_[at] = boxes_.back();
  moved_[at] = moved_.back();
  seen_[at] = seen_.back();
  list_[at]->slot_ = slot;
  list_.pop_back();
  boxes_.pop_back();
  moved_.pop_back();
  seen_.pop_back();
  // The run that lost the last slot keeps a box that is too big, which settles nothing
  // wrongly; the one that got a new member needs its box made again.
  if (at < list_.size()) groupMoved_[at / kGroup] = 1;
  if (groupBoxes_.size() > (list_.size() + kGroup - 1) / kGroup) {
    groupBoxes_.pop_back();
    groupMoved_.pop_back();
  }
  r.slot_ = -1;
  r.list_ = nullptr;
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
  for (Camera* c : Camera::all(*world_)) frustums_.push_back(c->frustum());
  // A member of a run against the planes of a camera's view the run's box crosses.
  auto sees = [](const Partial& p, const WorldBox& box) {
    const Frustum& f = *p.frustum;
    bool in = true;
    for (int j = 0; j < p.count; ++j) {
      const int k = p.planes[j];
      in &= !(dot(f.normal[k], box.center) + f.offset[k] + dot(f.absNormal[k], box.halfSize) < 0);
    }
    return in;
  };
  const size_t n = list_.size();
  for (size_t g = 0; g * kGroup < n; ++g) {
    const size_t begin = g * kGroup, end = std::min(n, begin + kGroup);
    if (groupMoved_[g]) {
      groupMoved_[g] = 0;
      for (size_t i = begin; i < end; ++i) {
        if (moved_[i]) {
          boxes_[i] = list_[i]->bounds();
          moved_[i] = 0;
        }
      }
      Vec3 lo = boxes_[begin].min(), hi = boxes_[begin].max();
      for (size_t i = begin + 1; i < end; ++i) {
        Vec3 a = boxes_[i].min(), b = boxes_[i].max();
        lo = {std::min(lo.x, a.x), std::min(lo.y, a.y), std::min(lo.z, a.z)};
        hi = {std::max(hi.x, b.x), std::max(hi.y, b.y), std::max(hi.z, b.z)};
      }
      groupBoxes_[g] = {(lo + hi) * 0.5f, (hi - lo) * 0.5f};
    }
    // Settled for the whole run when one camera holds it or none sees it; otherwise each
    // member against the cameras that see part of it.
    const WorldBox& whole = groupBoxes_[g];
    bool all = false;
    partial_.clear();
    for (const Frustum& f : frustums_) {
      Partial p{&f, 0, {}};
      bool out = false;
      for (int k = 0; k < 6; ++k) {
        const float reach = dot(f.absNormal[k], whole.halfSize);
        const float at = dot(f.normal[k], whole.center) + f.offset[k];
        if (at + reach < 0) out = true;
        if (at - reach < 0) p.planes[p.count++] = k;
      }
      if (out) continue;
      if (p.count == 0) {
        all = true;
        break;
      }
      partial_.push_back(p);
    }
    for (size_t i = begin; i < end; ++i) {
      bool seen = all;
      if (!all)
        for (const Partial& p : partial_) seen |= sees(p, boxes_[i]);
      if (seen == bool(seen_[i])) continue;
      Renderer* r = list_[i];
      if (r->seen_ && !seen) left_.emplace_back(r);
      r->seen_ = seen;
      seen_[i] = seen;
    }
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
  // Over each tree as componentsInChildren<Renderer>(true) goes, without a list per object.
  auto combine = [&](auto& self, GameObject& o) -> void {
    for (auto& c : o.components())
      if (auto* r = c->isDestroyed() ? nullptr : castTo<Renderer>(c.get()); r && !r->static_) {
        r->static_ = true;
        ++combined;
      }
    for (Transform* t : o.transform().children())
      if (!t->gameObject().destroyed()) self(self, t->gameObject());
  };
  for (GameObject* o : objects)
    if (o && !o->destroyed()) combine(combine, *o);
  if (combined > 0) installRendering(root.world()).staticChanged();
  return combined;
}

KOSTKA_REGISTER(Renderer) {
  t.property("shape", &Renderer::shape, &Renderer::setShape);
  t.property("size", &Renderer::size, &Renderer::setSize);
  t.property("center", &Renderer::center, &Renderer::setCenter);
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
