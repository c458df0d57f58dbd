#pragma once
// Draws a world's renderers with OpenGL 3.3: one instanced draw call per shape and texture,
// simple sun and sky lighting, and distance fog. Needs a current GL context.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/math.h"
#include "engine/render/renderer.h"

namespace kostka {

class World;

// Where the scene is seen from, in engine space (+Z forward, +X right, +Y up).
struct ViewSetup {
  Vec3 position;
  Quat rotation;
  float fieldOfView = 60;  // vertical, degrees
  float nearClip = 0.3f;
  float farClip = 1000;
  bool orthographic = false;
  float orthographicSize = 5;  // half the view's height
  Color background{0.52f, 0.74f, 0.93f, 1};
  float fogStart = 60, fogEnd = 220;
  // Part of the drawing area, as fractions of it (0, 0, 1, 1: all of it).
  float viewport[4] = {0, 0, 1, 1};
  // Clear the colour first (else only depth: a view drawn over another one).
  bool clearColour = true;
  // Layers drawn: bit n for layer n.
  int layerMask = -1;
};

// A column-major 4x4 matrix, as GL takes it.
using Mat4 = std::array<float, 16>;
// World space to GL clip space for a view drawn at this aspect ratio.
Mat4 viewProjection(const ViewSetup& view, float aspect);

// A flat thing to draw besides renderers: a particle or a flash, a small cube in world space.
struct Sprite {
  Vec3 position;
  float size = 0.1f;
  Color colour;
  bool glow = false;  // unlit, bright
};

class SceneDrawer {
 public:
  SceneDrawer();
  ~SceneDrawer();
  SceneDrawer(const SceneDrawer&) = delete;
  SceneDrawer& operator=(const SceneDrawer&) = delete;

  // Makes the shaders and meshes; false with `error` set when the context cannot.
  bool init(std::string* error);
  // Clears the view's part of the target and draws every renderer the view can see (on the
  // view's layers), then the sprites. `width` and `height` are the target's size in pixels.
  void draw(World& world, const ViewSetup& view, int width, int height,
            const std::vector<Sprite>& sprites = {});

  struct Stats {
    int drawCalls = 0;
    int instances = 0;        // renderers and sprites drawn
    int culled = 0;           // renderers outside the view
    int staticInstances = 0;  // of those, drawn from the static geometry
    int staticRebuilds = 0;   // times the static geometry was built again
  };
  // Of the last draw() calls since resetStats().
  const Stats& stats() const { return stats_; }
  void resetStats() { stats_ = {}; }

 private:
  struct Instance {
    float x[3], y[3], z[3], origin[3];
    uint8_t colour[4];
    uint8_t emission[4];
  };
  struct Batch {
    int mesh;
    unsigned texture;
    bool blended;
    std::vector<Instance> instances;
  };
  struct Mesh {
    unsigned vao = 0, vbo = 0, ibo = 0;
    int indexCount = 0;
  };
  // Static renderers, kept on the GPU: one range of the static buffer per mesh, texture,
  // blending and layer.
  struct StaticRange {
    int mesh;
    unsigned texture;
    bool blended;
    int layer;
    size_t first = 0, count = 0;
    WorldBox bounds;
  };
  struct StaticMember {
    const Renderer* renderer;
    uint64_t version;
  };
  unsigned texture(World& world, const std::string& path);
  Batch& batch(int mesh, unsigned texture, bool blended);
  static Instance instance(const float* m, Color c, Color e);
  void updateStatic(World& world, const RendererList& list);
  // Draws the ranges marked in staticVisible_ of one kind (opaque or see-through).
  void drawStatic(bool blended);
  void useProgram(const Mat4& viewProj, const ViewSetup& view);
  void bindInstances(const Mesh& m, size_t byteOffset);
  void flush(const Mat4& viewProj, const ViewSetup& view);

  unsigned program_ = 0;
  unsigned instanceBuffer_ = 0;
  size_t instanceCapacity_ = 0;
  unsigned white_ = 0;
  std::array<Mesh, 5> meshes_{};
  std::map<std::string, unsigned> textures_;
  std::vector<Batch> batches_;
  std::vector<std::pair<float, uint32_t>> order_;
  std::vector<Instance> sorted_;
  unsigned staticBuffer_ = 0;
  uint64_t staticVersion_ = ~uint64_t(0);
  std::vector<StaticRange> staticRanges_;
  std::vector<StaticMember> staticMembers_;
  std::vector<char> staticVisible_;  // per range, for the view being drawn
  int uViewProj_ = -1, uEye_ = -1, uSun_ = -1, uFogColour_ = -1, uFog_ = -1, uTexture_ = -1,
      uFlat_ = -1;
  Stats stats_;
};

}  // namespace kostka
