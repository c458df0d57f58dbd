#pragma once
// Renderer: what an object looks like. A simple shape (box, sphere, capsule, cylinder or quad)
// of a size around a centre in the object's space, with a colour and a material. It needs no
// GPU: the world bounds and whether a camera sees it work headless too, so that game code
// that waits for an object to leave the screen behaves the same in the scenario runner.
//
// In a scene:
//   {"type": "Renderer", "shape": "Box", "size": [1, 2, 1], "center": [0, 1, 0],
//    "material": "materialyMulti/0", "colour": [1, 1, 1]}
// ("color" is read as "colour" too.)
#include <cstdint>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/render/camera.h"
#include "engine/system.h"
#include "engine/value.h"

namespace kostka {

struct Material;
class RendererList;

enum class RenderShape { Box, Sphere, Capsule, Cylinder, Quad };

template <>
struct EnumNames<RenderShape> {
  static std::vector<std::string> names() {
    return {"Box", "Sphere", "Capsule", "Cylinder", "Quad"};
  }
};

class Renderer : public Component {
 public:
  ~Renderer() override;
  // The shape, the size of its bounding box and its centre, in the object's space.
  RenderShape shape() const { return shape_; }
  Vec3 size() const { return size_; }
  Vec3 center() const { return center_; }
  void setShape(RenderShape s);
  void setSize(Vec3 s);
  void setCenter(Vec3 c);
  Color color;           // multiplies the material's colour
  std::string material;  // resource path of a .material file; empty: plain colour
  std::string texture;   // replaces the material's texture when set
  bool castShadows = true;
  bool receiveShadows = true;

  // The shape's box in world space.
  WorldBox bounds() const;
  // The affine map from the unit shape (-0.5..0.5 on each axis) to world space, column-major
  // 3x4: columns x, y, z and the origin.
  const float* unitToWorld() const;
  // Seen by at least one camera at the last check (the end of the last frame).
  bool visible() const { return seen_; }
  // The material in use (the default one when none is set or the file is missing).
  const Material& materialData() const;
  // The colour drawn: material colour times this renderer's colour.
  Color drawColor() const;

  void setMaterial(std::string path);
  void setTexture(std::string path);
  void setColor(Color c) { color = c; }

  // Part of a static batch (combineStatic): drawn from geometry kept on the GPU.
  bool isStatic() const { return static_; }

  void activated() override;
  void deactivated() override;

 private:
  friend class RendererList;
  friend int combineStatic(GameObject& root, const std::vector<GameObject*>& objects);
  void refresh() const;
  void noteMoved();  // its transform or shape changed
  RenderShape shape_ = RenderShape::Box;
  Vec3 size_ = Vec3::one();
  Vec3 center_;
  mutable uint64_t version_ = 0;  // transform version the cached pose was made from
  // In a renderer list, the transform tells of its moves (and the setters of shape changes):
  // an unmoved renderer's cached pose holds without a look at its transform.
  bool listening_ = false;
  mutable bool moved_ = true;
  mutable float matrix_[12] = {};
  mutable WorldBox bounds_;
  mutable const Material* material_ = nullptr;
  mutable std::string materialPath_;
  mutable uint64_t materialGeneration_ = 0;
  bool seen_ = false;
  bool static_ = false;
  int slot_ = -1;
  RendererList* list_ = nullptr;
};

// Every active renderer of a world, and the check after every frame of which of them the
// cameras see: when a renderer stops being seen by every camera, each component of its object
// is told (Component::leftView).
class RendererList : public System {
 public:
  ~RendererList() override;
  explicit RendererList(World& world) : world_(&world) {}
  const std::vector<Renderer*>& renderers() const { return list_; }
  void afterFrame(float dt) override;
  // The visibility check on its own (afterFrame runs it).
  void updateVisibility();

  void add(Renderer& r);
  void remove(Renderer& r);

  // Grows whenever the set of static renderers changes (one joins, leaves or is removed), so
  // the drawer rebuilds its static geometry only then.
  uint64_t staticVersion() const { return staticVersion_; }
  void staticChanged() { ++staticVersion_; }

 private:
  friend class Renderer;
  void markMoved(Renderer& r);

  World* world_;
  // By slot: the renderers and, packed for the pass over all of them, each one's world box,
  // whether it moved since its box was taken and whether a camera saw it at the last check.
  // The pass looks at a renderer itself only when it moved or its visibility changed.
  std::vector<Renderer*> list_;
  std::vector<WorldBox> boxes_;
  std::vector<uint8_t> moved_;
  std::vector<uint8_t> seen_;
  // Slots in runs of kGroup, each run with a box round its members' boxes (made again when
  // one of them moved or a slot was filled anew): a run wholly in or out of view is settled
  // without a look at its members' boxes. Runs of slots are mostly near each other in space,
  // since objects are made near the ones made before them.
  static constexpr size_t kGroup = 32;
  std::vector<WorldBox> groupBoxes_;
  std::vector<uint8_t> groupMoved_;
  uint64_t staticVersion_ = 0;
  std::vector<Ref<Renderer>> left_;
  std::vector<Frustum> frustums_;
  // A camera that sees part of a run, with the planes the run's box crosses: its members need
  // testing against those alone (the box lies inside the others).
  struct Partial {
    const Frustum* frustum;
    int count;
    int planes[6];
  };
  std::vector<Partial> partial_;
};

// Adds the renderer list to a world (once; later calls return the same list). The game window
// and the scenario runner call it before loading a scene; a world without it gets one when
// its first renderer appears outside a frame.
RendererList& installRendering(World& world);

// Combines the renderers of `objects` and of their descendants into the static geometry of
// `root` (a drawing optimisation for things that no longer move, such as a loaded built
// world): from then on they are drawn from geometry kept on the GPU, which is rebuilt only
// when a member is destroyed, deactivated or moved, not every frame. Returns the number of
// renderers combined.
int combineStatic(GameObject& root, const std::vector<GameObject*>& objects);

}  // namespace kostka
