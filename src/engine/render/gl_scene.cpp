/*
 * Draws the world's renderers and a list of sprites for one camera, using instancing: a shape has
 * one mesh, and a thing to draw is a small record of pose, colour and emission. init() has to
 * succeed first, with a GL context current. draw() clears the camera's rectangle, culls, sorts
 * moving things and sprites into batches by mesh, texture and blending, then hands over to
 * flush(), which uploads and draws them. Static renderers take a second path: updateStatic() keeps
 * them in their own buffer until something changes, and drawStatic() draws the ranges that draw()
 * marked visible.
 */
#include "engine/render/gl_scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <tuple>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/render/gl_api.h"
#include "engine/render/gl_context.h"
#include "engine/render/gl_program.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/world.h"

namespace kostka {
namespace {

// Locations 0 to 2 are per vertex and are set up once in init(); 3 to 8 advance once per instance
// and are pointed at a buffer by bindInstances(). Changing a location here means changing it there
// too. The pose arrives as three axis vectors and an origin, not as a 4 x 4 matrix.
const char* kVertexShader = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec3 iX;
layout(location = 4) in vec3 iY;
layout(location = 5) in vec3 iZ;
layout(location = 6) in vec3 iOrigin;
layout(location = 7) in vec4 iColour;
layout(location = 8) in vec4 iEmission;
uniform mat4 uViewProj;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
out vec4 vColour;
out vec3 vEmission;
out vec3 vLocal;
void main() {
  vec3 world = iX * aPosition.x + iY * aPosition.y + iZ * aPosition.z + iOrigin;
  // Normals go through the cofactor matrix, which stays right under any scale and needs no
  // inverse; a mirrored pose turns it around.
  mat3 cofactor = mat3(cross(iY, iZ), cross(iZ, iX), cross(iX, iY));
  float handed = dot(iX, cross(iY, iZ)) < 0.0 ? -1.0 : 1.0;
  vNormal = handed * (cofactor * aNormal);
  vWorld = world;
  vUv = aUv;
  vLocal = aPosition;
  vColour = iColour;
  vEmission = iEmission.rgb;
  gl_Position = uViewProj * vec4(world, 1.0);
}
)";

// Light is a sky term that grows with the normal's y, plus the sun. A face looking straight down
// gets 0.42 - 0.16 = 0.26 and no sun; one looking straight up gets 0.58 + 0.62 * 0.87, about 1.12.
// Emission is added after lighting, so it shows in the dark, but fog still covers it. With fog
// from 20 to 60, a point 40 away is half fog; the 1e-3 floor avoids dividing by zero when both
// distances are equal.
const char* kFragmentShader = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in vec4 vColour;
in vec3 vEmission;
in vec3 vLocal;
uniform bool uFlat;
uniform vec3 uEye;
uniform vec3 uSun;
uniform vec3 uFogColour;
uniform vec2 uFog;
uniform sampler2D uTexture;
out vec4 fragColour;
void main() {
  vec3 n;
  vec2 uv = vUv;
  if (uFlat) {
    // Boxes: the face's plane gives the normal, the face's own corner the picture.
    n = cross(dFdx(vWorld), dFdy(vWorld));
    n = length(n) > 1e-12 ? normalize(n) : vec3(0.0, 1.0, 0.0);
    if (dot(n, uEye - vWorld) < 0.0) n = -n;
    vec3 a = abs(vLocal);
    if (a.x >= a.y && a.x >= a.z) uv = vec2(0.5 + vLocal.z, 0.5 - vLocal.y);
    else if (a.y >= a.z) uv = vec2(0.5 + vLocal.x, 0.5 + vLocal.z);
    else uv = vec2(0.5 + vLocal.x, 0.5 - vLocal.y);
  } else {
    float len = length(vNormal);
    n = len > 1e-8 ? vNormal / len : vec3(0.0, 1.0, 0.0);
  }
  float sun = max(dot(n, uSun), 0.0);
  float sky = 0.42 + 0.16 * n.y;
  vec4 base = texture(uTexture, uv) * vColour;
  vec3 colour = base.rgb * (sky + 0.62 * sun) + vEmission;
  float fog = clamp((distance(vWorld, uEye) - uFog.x) / max(uFog.y - uFog.x, 1e-3), 0.0, 1.0);
  fragColour = vec4(mix(colour, uFogColour, fog), base.a);
}
)";

// Clamps before scaling, so colours brighter than 1 end at 255. Rounding also decides what counts
// as opaque: an alpha of 0.999 becomes 255, while 0.99 becomes 252 and is blended.
uint8_t unit8(float v) {
  return uint8_t(std::lround(clamp01(v) * 255.0f));
}

// Computes a * b for matrices stored column by column, the layout GL expects: row r of column c
// sits at index c * 4 + r. The result applies b first, then a.
Mat4 multiply(const Mat4& a, const Mat4& b) {
  Mat4 m{};
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a[size_t(k * 4 + r)] * b[size_t(c * 4 + k)];
      m[size_t(c * 4 + r)] = s;
    }
  return m;
}

struct Plane {
  float a, b, c, d;
};

// The six planes of the view's frustum in world space, normals pointing in.
std::array<Plane, 6> frustum(const Mat4& m) {
  auto row = [&](int r) {
    return std::array<float, 4>{m[size_t(r)], m[size_t(4 + r)], m[size_t(8 + r)],
                                m[size_t(12 + r)]};
  };
  // A point is in view when -w <= x, y, z <= w in clip space. Each of those six tests is a sum or
  // difference of the matrix's last row and another row, which gives the plane directly in world
  // space. The planes are not scaled to unit length, because outside() only looks at signs.
  auto w = row(3);
  std::array<Plane, 6> planes{};
  for (int i = 0; i < 3; ++i) {
    auto r = row(i);
    planes[size_t(2 * i)] = {w[0] + r[0], w[1] + r[1], w[2] + r[2], w[3] + r[3]};
    planes[size_t(2 * i + 1)] = {w[0] - r[0], w[1] - r[1], w[2] - r[2], w[3] - r[3]};
  }
  return planes;
}

// Compares the distance of the box's centre with the box's reach along the plane's normal. For the
// plane (1, 0, 0, 0), a box centred at x = -3 with half size 2 gives -3 + 2 < 0 and is outside;
// with half size 4 it is kept. A box near a corner of the frustum can pass all six tests without
// being visible, which costs a draw but never hides anything in view.
bool outside(const std::array<Plane, 6>& planes, const WorldBox& b) {
  for (const Plane& p : planes) {
    float d = p.a * b.center.x + p.b * b.center.y + p.c * b.center.z + p.d;
    float r = std::fabs(p.a) * b.halfSize.x + std::fabs(p.b) * b.halfSize.y +
              std::fabs(p.c) * b.halfSize.z;
    if (d + r < 0) return true;
  }
  return false;
}

}  // namespace

Mat4 viewProjection(const ViewSetup& view, float aspect) {
  Vec3 right = view.rotation * Vec3::right();
  Vec3 up = view.rotation * Vec3::up();
  Vec3 fwd = view.rotation * Vec3::forward();
  // GL looks down its -Z: the engine's forward becomes -Z of GL's eye space. Matrices are
  // filled column by column.
  auto columns = [](std::initializer_list<std::array<float, 4>> cols) {
    Mat4 m{};
    size_t i = 0;
    for (auto& c : cols)
      for (float x : c) m[i++] = x;
    return m;
  };
  // The inverse of the camera's pose: the axes are laid out as rows, which undoes the rotation,
  // and the last column moves the camera's position to the origin.
  Mat4 v =
      columns({{right.x, up.x, -fwd.x, 0},
               {right.y, up.y, -fwd.y, 0},
               {right.z, up.z, -fwd.z, 0},
               {-dot(right, view.position), -dot(up, view.position), dot(fwd, view.position), 1}});
  // Keeps the far plane beyond the near one, since both projections divide by f - n.
  float n = view.nearClip, f = std::max(view.farClip, n + 1e-3f);
  Mat4 p{};
  if (view.orthographic) {
    float h = view.orthographicSize, w = h * aspect;
    p = columns({{1 / w, 0, 0, 0},
                 {0, 1 / h, 0, 0},
                 {0, 0, -2 / (f - n), 0},
                 {0, 0, -(f + n) / (f - n), 1}});
  } else {
    float t = 1.0f / std::tan(0.5f * view.fieldOfView * kDegToRad);
    // Maps the near plane to depth -1 and the far plane to 1. With n = 1 and f = 3 the two depth
    // terms are -2 and -3: eye z = -1 gives -1 / 1 = -1, and eye z = -3 gives 3 / 3 = 1.
    p = columns({{t / aspect, 0, 0, 0},
                 {0, t, 0, 0},
                 {0, 0, -(f + n) / (f - n), -1},
                 {0, 0, -2 * f * n / (f - n), 0}});
  }
  return multiply(p, v);
}

SceneDrawer::SceneDrawer() = default;

SceneDrawer::~SceneDrawer() {
  // No program means init() never got past its first step, so there is nothing else to free.
  // Otherwise the GL context must still be current here.
  if (!program_) return;
  glDeleteProgram(program_);
  glDeleteBuffers(1, &instanceBuffer_);
  glDeleteBuffers(1, &staticBuffer_);
  for (Mesh& m : meshes_) {
    glDeleteVertexArrays(1, &m.vao);
    glDeleteBuffers(1, &m.vbo);
    glDeleteBuffers(1, &m.ibo);
  }
  // Paths whose picture could not be read are stored with white_ as their texture, so it is
  // skipped here and deleted once below.
  for (auto& [path, id] : textures_)
    if (id != white_) glDeleteTextures(1, &id);
  glDeleteTextures(1, &white_);
}

bool SceneDrawer::init(std::string* error) {
  program_ = buildProgram(kVertexShader, kFragmentShader, "scene", error);
  if (!program_) return false;
  uViewProj_ = glGetUniformLocation(program_, "uViewProj");
  uEye_ = glGetUniformLocation(program_, "uEye");
  uSun_ = glGetUniformLocation(program_, "uSun");
  uFogColour_ = glGetUniformLocation(program_, "uFogColour");
  uFog_ = glGetUniformLocation(program_, "uFog");
  uTexture_ = glGetUniformLocation(program_, "uTexture");
  uFlat_ = glGetUniformLocation(program_, "uFlat");

  glGenBuffers(1, &instanceBuffer_);
  glGenBuffers(1, &staticBuffer_);
  // The index into meshes_ is the RenderShape value itself; batches and static ranges rely on that
  // when they look up their mesh.
  for (int s = 0; s < int(meshes_.size()); ++s) {
    MeshData data = unitMesh(RenderShape(s));
    Mesh& m = meshes_[size_t(s)];
    glGenVertexArrays(1, &m.vao);
    glGenBuffers(1, &m.vbo);
    glGenBuffers(1, &m.ibo);
    glBindVertexArray(m.vao);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.vertices.size() * sizeof(MeshVertex)),
                 data.vertices.data(), GL_STATIC_DRAW);
    // The vertex array remembers its index buffer, so this has to be bound while m.vao is. That is
    // also why the array is unbound after the loop, before other code binds buffers.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(data.indices.size() * sizeof(uint16_t)),
                 data.indices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          reinterpret_cast<void*>(offsetof(MeshVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          reinterpret_cast<void*>(offsetof(MeshVertex, uv)));
    // Only the per-instance stepping is fixed here. The pointers for these attributes depend on
    // which buffer and offset is drawn, so bindInstances() sets them before each draw.
    for (GLuint a = 3; a <= 8; ++a) {
      glEnableVertexAttribArray(a);
      glVertexAttribDivisor(a, 1);
    }
    m.indexCount = int(data.indices.size());
  }
  glBindVertexArray(0);

  // A single white pixel stands in where there is no picture: multiplied by the instance's colour
  // it leaves that colour unchanged, so the shader needs no untextured case.
  const uint8_t whitePixel[4] = {255, 255, 255, 255};
  glGenTextures(1, &white_);
  glBindTexture(GL_TEXTURE_2D, white_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, whitePixel);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  return true;
}

unsigned SceneDrawer::texture(World& world, const std::string& path) {
  if (path.empty()) return white_;
  if (auto it = textures_.find(path); it != textures_.end()) return it->second;
  auto file = world.resources().file(path);
  // Blocky pictures stay crisp up close.
  unsigned id = loadTexture(file.string(), true);
  if (!id) {
    log::warning("cannot read the texture '{}' ({}): drawing without it", path, file.string());
    id = white_;
  }
  // A failed load is remembered as well, so a missing file is tried and warned about once and not
  // on every frame.
  textures_.emplace(path, id);
  return id;
}

// Finds the batch for this combination or adds an empty one. Adding may move the stored batches,
// so the reference is meant to be used at once, as draw() does.
SceneDrawer::Batch& SceneDrawer::batch(int mesh, unsigned tex, bool blended) {
  for (Batch& b : batches_)
    if (b.mesh == mesh && b.texture == tex && b.blended == blended) return b;
  batches_.push_back({mesh, tex, blended, {}});
  return batches_.back();
}

SceneDrawer::Instance SceneDrawer::instance(const float* m, Color c, Color e) {
  Instance in;
  // Copies the three axes and the origin in one go, which needs x, y, z and origin to lie next to
  // each other in Instance, in the same order as the 12 floats of `m`.
  std::memcpy(in.x, m, sizeof(float) * 12);
  in.colour[0] = unit8(c.r), in.colour[1] = unit8(c.g), in.colour[2] = unit8(c.b);
  in.colour[3] = unit8(c.a);
  in.emission[0] = unit8(e.r), in.emission[1] = unit8(e.g), in.emission[2] = unit8(e.b);
  in.emission[3] = 255;
  return in;
}

void SceneDrawer::updateStatic(World& world, const RendererList& list) {
  // The list's version is compared first on purpose: when it differs, the loop below does not run,
  // so pointers to renderers that may be gone are never followed.
  bool stale = staticVersion_ != list.staticVersion();
  // The set is unchanged, so every member is still alive: a moved one is drawn anew.
  for (size_t i = 0; !stale && i < staticMembers_.size(); ++i)
    stale = staticMembers_[i].renderer->transform().version() != staticMembers_[i].version;
  if (!stale) return;
  staticVersion_ = list.staticVersion();
  staticMembers_.clear();
  staticRanges_.clear();
  stats_.staticRebuilds++;

  // Ranges per kind and per square of the ground, so that culling skips whole squares.
  constexpr float kSquare = 40;
  struct Key {
    int mesh;
    unsigned texture;
    bool blended;
    int layer, sx, sz;
    bool operator<(const Key& o) const {
      return std::tie(mesh, texture, blended, layer, sx, sz) <
             std::tie(o.mesh, o.texture, o.blended, o.layer, o.sx, o.sz);
    }
  };
  struct Collected {
    std::vector<Instance> instances;
    // Starts inside out, so the first box added sets both corners.
    Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
  };
  std::map<Key, Collected> groups;
  for (Renderer* r : list.renderers()) {
    if (!r->isStatic()) continue;
    staticMembers_.push_back({r, r->transform().version()});
    const Material& mat = r->materialData();
    // A renderer's own texture wins over the one of its material.
    const std::string& path = r->texture.empty() ? mat.texture : r->texture;
    Instance in = instance(r->unitToWorld(), r->drawColor(), mat.emission);
    WorldBox b = r->bounds();
    // Squares are chosen by the centre of the box. Rounding down keeps negative positions apart: x
    // = -5 falls in square -1 and x = 5 in square 0, where plain truncation would put both in 0.
    Key key{int(r->shape()),
            texture(world, path),
            in.colour[3] < 255,
            r->gameObject().layer,
            int(std::floor(b.center.x / kSquare)),
            int(std::floor(b.center.z / kSquare))};
    Collected& g = groups[key];
    g.instances.push_back(in);
    // The group's box grows to hold every member, so it may reach past the square when something
    // large stands near its edge. Culling uses this box, not the square.
    Vec3 lo = b.min(), hi = b.max();
    for (int k = 0; k < 3; ++k) {
      g.lo[k] = std::min(g.lo[k], lo[k]);
      g.hi[k] = std::max(g.hi[k], hi[k]);
    }
  }
  size_t total = 0;
  for (auto& [key, g] : groups) total += g.instances.size();
  std::vector<Instance> all;
  all.reserve(total);
  for (auto& [key, g] : groups) {
    // `first` counts instances in the joined array; drawStatic() turns it into a byte offset. The
    // bounds become centre and half size: corners at -10 and 50 give 20 and 30.
    StaticRange range{key.mesh,
                      key.texture,
                      key.blended,
                      key.layer,
                      all.size(),
                      g.instances.size(),
                      {(g.lo + g.hi) * 0.5f, (g.hi - g.lo) * 0.5f}};
    staticRanges_.push_back(range);
    all.insert(all.end(), g.instances.begin(), g.instances.end());
  }
  glBindBuffer(GL_ARRAY_BUFFER, staticBuffer_);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(all.size() * sizeof(Instance)), all.data(),
               GL_STATIC_DRAW);
}

void SceneDrawer::draw(World& world, const ViewSetup& view, int width, int height,
                       const std::vector<Sprite>& sprites) {
  if (!program_ || width <= 0 || height <= 0) return;
  // The viewport is given in fractions of the picture. At a width of 1280, a camera with x = 0.5
  // and width 0.5 starts at pixel 640 and is 640 wide. At least one pixel is kept, so the aspect
  // ratio below never divides by zero.
  int vx = int(view.viewport[0] * float(width)), vy = int(view.viewport[1] * float(height));
  int vw = std::max(1, int(view.viewport[2] * float(width)));
  int vh = std::max(1, int(view.viewport[3] * float(height)));
  glViewport(vx, vy, vw, vh);
  // glClear ignores the viewport but obeys the scissor, so without it one camera would wipe out
  // the pictures of the others.
  glEnable(GL_SCISSOR_TEST);
  glScissor(vx, vy, vw, vh);
  glClearColor(view.background.r, view.background.g, view.background.b, 1);
  // Clearing depth has no effect while depth writes are off, and earlier drawing may have left
  // them off.
  glDepthMask(GL_TRUE);
  // Depth is cleared either way, so a camera that keeps the colour draws over the earlier picture
  // without being hidden by its depths.
  glClear(view.clearColour ? GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT : GL_DEPTH_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);

  Mat4 vp = viewProjection(view, float(vw) / float(vh));
  auto planes = frustum(vp);
  // Batches are emptied, not removed, so that their storage is reused from one draw to the next.
  for (Batch& b : batches_) b.instances.clear();

  auto add = [&](int mesh, unsigned tex, const float* m, Color c, Color e) {
    Instance in = instance(m, c, e);
    batch(mesh, tex, in.colour[3] < 255).instances.push_back(in);
  };
  const bool allLayers = view.layerMask == -1;
  // Layer n is bit n of the mask: layer 3 shows under a mask of 8. A mask of -1 also lets through
  // layers outside 0 to 31, which have no bit of their own.
  auto onLayer = [&](int layer) {
    return allLayers ||
           (layer >= 0 && layer <= 31 && (unsigned(view.layerMask) >> unsigned(layer) & 1u));
  };

  const std::string* lastPath = nullptr;
  unsigned lastTexture = white_;
  staticVisible_.clear();
  if (auto* list = world.system<RendererList>()) {
    updateStatic(world, *list);
    // One flag is pushed per range, shown or not, because drawStatic() looks flags up by the
    // range's index.
    for (const StaticRange& range : staticRanges_) {
      bool shown = onLayer(range.layer) && !outside(planes, range.bounds);
      staticVisible_.push_back(shown);
      if (!shown) stats_.culled += int(range.count);
    }
    for (Renderer* r : list->renderers()) {
      if (r->isStatic()) continue;
      if (!onLayer(r->gameObject().layer)) continue;
      if (outside(planes, r->bounds())) {
        stats_.culled++;
        continue;
      }
      const Material& mat = r->materialData();
      const std::string& path = r->texture.empty() ? mat.texture : r->texture;
      // Neighbours in the list often share a picture, so the map lookup is skipped while the path
      // stays the same.
      if (!lastPath || *lastPath != path) {
        lastPath = &path;
        lastTexture = texture(world, path);
      }
      add(int(r->shape()), lastTexture, r->unitToWorld(), r->drawColor(), mat.emission);
    }
  }
  for (const Sprite& s : sprites) {
    // A sprite is a box scaled evenly and aligned with the world's axes: three axis vectors, then
    // the position. A glowing one has black as its base and its colour as emission, so light does
    // not affect it, while its alpha still decides blending.
    float m[12] = {s.size,       0,           0, 0, s.size, 0, 0, 0, s.size, s.position.x,
                   s.position.y, s.position.z};
    Color c = s.glow ? Color{0, 0, 0, s.colour.a} : s.colour;
    Color e = s.glow ? s.colour : Color{0, 0, 0, 1};
    add(int(RenderShape::Box), white_, m, c, e);
  }
  // Near things first, so that the far ones they hide fail the depth test before shading.
  Vec3 fwd = view.rotation * Vec3::forward();
  for (Batch& b : batches_) {
    if (b.blended || b.instances.size() < 2) continue;
    // Depths are computed once and sorted with their indices, which avoids moving whole instances
    // about during the sort. The swap below keeps both vectors' storage for later use.
    order_.resize(b.instances.size());
    for (size_t i = 0; i < b.instances.size(); ++i) {
      const Instance& in = b.instances[i];
      float depth = (in.origin[0] - view.position.x) * fwd.x +
                    (in.origin[1] - view.position.y) * fwd.y +
                    (in.origin[2] - view.position.z) * fwd.z;
      order_[i] = {depth, uint32_t(i)};
    }
    std::sort(order_.begin(), order_.end(),
              [](const auto& a, const auto& c) { return a.first < c.first; });
    sorted_.resize(b.instances.size());
    for (size_t i = 0; i < order_.size(); ++i) sorted_[i] = b.instances[order_[i].second];
    b.instances.swap(sorted_);
  }
  flush(vp, view);
}

// Sets the state shared by all draws of one flush(), starting opaque: no blending, depth writes
// on. The fog takes the background's colour, so distant things fade into what the clear left
// behind.
void SceneDrawer::useProgram(const Mat4& viewProj, const ViewSetup& view) {
  glUseProgram(program_);
  glUniformMatrix4fv(uViewProj_, 1, GL_FALSE, viewProj.data());
  glUniform3f(uEye_, view.position.x, view.position.y, view.position.z);
  Vec3 sun = Vec3{0.35f, 1.0f, -0.45f}.normalized();
  glUniform3f(uSun_, sun.x, sun.y, sun.z);
  glUniform3f(uFogColour_, view.background.r, view.background.g, view.background.b);
  glUniform2f(uFog_, view.fogStart, view.fogEnd);
  glUniform1i(uTexture_, 0);
  glActiveTexture(GL_TEXTURE0);
  glEnable(GL_DEPTH_TEST);
  // Equal depth passes, so a surface drawn again at exactly the same depth shows the later one.
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  // The engine's left-handed space is mirrored into GL's: outward faces wind clockwise.
  glFrontFace(GL_CW);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
}

// The buffer to read from must already be bound to GL_ARRAY_BUFFER, because glVertexAttribPointer
// records that binding. The byte offset selects the first instance, as GL 3.3 and ES 3.0 have no
// draw call that takes a starting instance. Colours are bytes scaled to 0..1, so 255 reaches the
// shader as 1.0.
void SceneDrawer::bindInstances(const Mesh& m, size_t offset) {
  glBindVertexArray(m.vao);
  auto at = [&](size_t field) { return reinterpret_cast<void*>(offset + field); };
  glVertexAttribPointer(3, 3, GL_FLOAT, GL_FALSE, sizeof(Instance), at(offsetof(Instance, x)));
  glVertexAttribPointer(4, 3, GL_FLOAT, GL_FALSE, sizeof(Instance), at(offsetof(Instance, y)));
  glVertexAttribPointer(5, 3, GL_FLOAT, GL_FALSE, sizeof(Instance), at(offsetof(Instance, z)));
  glVertexAttribPointer(6, 3, GL_FLOAT, GL_FALSE, sizeof(Instance), at(offsetof(Instance, origin)));
  glVertexAttribPointer(7, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Instance),
                        at(offsetof(Instance, colour)));
  glVertexAttribPointer(8, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Instance),
                        at(offsetof(Instance, emission)));
}

// Draws the visible ranges of one kind, opaque or blended. It relies on flush() having called
// useProgram() and set the blend state to match.
void SceneDrawer::drawStatic(bool blended) {
  for (size_t i = 0; i < staticRanges_.size(); ++i) {
    const StaticRange& r = staticRanges_[i];
    if (r.blended != blended || !staticVisible_[i]) continue;
    const Mesh& m = meshes_[size_t(r.mesh)];
    glBindBuffer(GL_ARRAY_BUFFER, staticBuffer_);
    bindInstances(m, r.first * sizeof(Instance));
    glBindTexture(GL_TEXTURE_2D, r.texture);
    // Boxes take their normals and picture coordinates from the position in the fragment shader;
    // other shapes use those of the mesh.
    glUniform1i(uFlat_, r.mesh == int(RenderShape::Box) ? 1 : 0);
    glDrawElementsInstanced(GL_TRIANGLES, m.indexCount, GL_UNSIGNED_SHORT, nullptr,
                            GLsizei(r.count));
    stats_.drawCalls++;
    stats_.instances += int(r.count);
    stats_.staticInstances += int(r.count);
  }
}

void SceneDrawer::flush(const Mat4& viewProj, const ViewSetup& view) {
  size_t total = 0;
  for (const Batch& b : batches_) total += b.instances.size();
  bool anyStatic =
      std::find(staticVisible_.begin(), staticVisible_.end(), 1) != staticVisible_.end();
  if (total == 0 && !anyStatic) return;
  // Opaque batches first, then the see-through ones over them.
  std::stable_sort(batches_.begin(), batches_.end(),
                   [](const Batch& a, const Batch& b) { return a.blended < b.blended; });

  glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
  size_t bytes = total * sizeof(Instance);
  // Grows to at least double, so a slowly rising count does not resize the buffer every time: from
  // 1000 bytes, a need of 1100 gives 2000 and a need of 5000 gives 5000.
  if (bytes > instanceCapacity_) instanceCapacity_ = std::max(bytes, instanceCapacity_ * 2);
  // A fresh store each frame, so the driver need not wait for the last frame's draws.
  if (instanceCapacity_ > 0)
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(instanceCapacity_), nullptr, GL_STREAM_DRAW);
  size_t offset = 0;
  for (const Batch& b : batches_) {
    if (b.instances.empty()) continue;
    glBufferSubData(GL_ARRAY_BUFFER, GLintptr(offset),
                    GLsizeiptr(b.instances.size() * sizeof(Instance)), b.instances.data());
    offset += b.instances.size() * sizeof(Instance);
  }

  useProgram(viewProj, view);
  // The second walk has to visit the batches in the same order as the upload and skip the same
  // empty ones, or the offsets would point at other batches' instances.
  offset = 0;
  bool staticOpaqueDrawn = false;
  for (const Batch& b : batches_) {
    if (b.instances.empty()) continue;
    if (b.blended) {
      // Static opaque things must be in place before the first blended batch. Blended things write
      // no depth, so anything opaque drawn later behind them would paint over them.
      if (!staticOpaqueDrawn) {
        drawStatic(false);
        staticOpaqueDrawn = true;
      }
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      // See-through things are still tested against depth but do not write it, so one does not cut
      // away another drawn after it.
      glDepthMask(GL_FALSE);
    }
    const Mesh& m = meshes_[size_t(b.mesh)];
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    bindInstances(m, offset);
    glBindTexture(GL_TEXTURE_2D, b.texture);
    glUniform1i(uFlat_, b.mesh == int(RenderShape::Box) ? 1 : 0);
    glDrawElementsInstanced(GL_TRIANGLES, m.indexCount, GL_UNSIGNED_SHORT, nullptr,
                            GLsizei(b.instances.size()));
    stats_.drawCalls++;
    stats_.instances += int(b.instances.size());
    offset += b.instances.size() * sizeof(Instance);
  }
  // Reached without the flag set when there was no blended batch. It has to run before blending is
  // switched on below.
  if (!staticOpaqueDrawn) drawStatic(false);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  drawStatic(true);
  glBindVertexArray(0);
  // Puts the state back for whatever draws next, above all depth writes, which drawing the blended
  // ranges had turned off.
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glDisable(GL_CULL_FACE);
}

}  // namespace kostka
