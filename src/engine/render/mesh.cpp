#include "engine/render/mesh.h"

#include <algorithm>
#include <cmath>

namespace kostka {
namespace {

void vertex(MeshData& m, Vec3 p, Vec3 n, float u, float v) {
  m.vertices.push_back({{p.x, p.y, p.z}, {n.x, n.y, n.z}, {u, v}});
}

// Adds a triangle, flipping it when needed so that it faces along `outward`.
void triangle(MeshData& m, uint16_t a, uint16_t b, uint16_t c, Vec3 outward) {
  auto at = [&](uint16_t i) {
    auto& p = m.vertices[i].position;
    return Vec3{p[0], p[1], p[2]};
  };
  if (dot(cross(at(b) - at(a), at(c) - at(a)), outward) < 0) std::swap(b, c);
  m.indices.insert(m.indices.end(), {a, b, c});
}

MeshData box() {
  // Eight corners shared by the faces: the drawer lights boxes by their faces' own planes, so
  // corners need no normals of their own, and a built world of cubes costs a third of the
  // vertices. The corner normals point out diagonally.
  MeshData m;
  for (int i = 0; i < 8; ++i) {
    Vec3 p{i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f};
    vertex(m, p, (p * 2).normalized(), p.x + 0.5f, 0.5f - p.y);
  }
  const Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (Vec3 n : normals) {
    // The face's four corners in order around it.
    uint16_t c[4];
    int k = 0;
    for (uint16_t i : {0, 1, 3, 2, 4, 5, 7, 6}) {
      auto& p = m.vertices[i].position;
      if (dot(Vec3{p[0], p[1], p[2]}, n) > 0) c[k++] = i;
    }
    // Order the four by angle around the face's centre so that they make a quad.
    Vec3 u = std::fabs(n.y) > 0.5f ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    Vec3 v = cross(n, u);
    auto angle = [&](uint16_t i) {
      auto& p = m.vertices[i].position;
      Vec3 q{p[0], p[1], p[2]};
      return std::atan2(dot(q, v), dot(q, u));
    };
    std::sort(c, c + 4, [&](uint16_t a, uint16_t b) { return angle(a) < angle(b); });
    triangle(m, c[0], c[1], c[2], n);
    triangle(m, c[0], c[2], c[3], n);
  }
  return m;
}

// A surface of revolution about Y: rings from bottom to top, each a radius and a height,
// with the normal's (radial, vertical) parts given.
struct Ring {
  float radius, y, nr, ny, v;
};

void lathe(MeshData& m, const std::vector<Ring>& rings, int segments) {
  auto base = uint16_t(m.vertices.size());
  for (const Ring& r : rings)
    for (int s = 0; s <= segments; ++s) {
      float a = 2 * kPi * float(s) / float(segments);
      float c = std::cos(a), sn = std::sin(a);
      vertex(m, {r.radius * c, r.y, r.radius * sn}, Vec3{r.nr * c, r.ny, r.nr * sn}.normalized(),
             float(s) / float(segments), r.v);
    }
  const int row = segments + 1;
  for (size_t i = 0; i + 1 < rings.size(); ++i)
    for (int s = 0; s < segments; ++s) {
      auto a = uint16_t(base + i * row + s), b = uint16_t(a + 1), c = uint16_t(a + row),
           d = uint16_t(c + 1);
      float mid = 2 * kPi * (float(s) + 0.5f) / float(segments);
      Vec3 out{std::cos(mid) * (rings[i].nr + rings[i + 1].nr), rings[i].ny + rings[i + 1].ny,
               std::sin(mid) * (rings[i].nr + rings[i + 1].nr)};
      // Rings that shrink to a point make one triangle of the quad empty; skip it.
      if (rings[i].radius > 1e-6f) triangle(m, a, b, d, out);
      if (rings[i + 1].radius > 1e-6f) triangle(m, a, d, c, out);
    }
}

void disc(MeshData& m, float y, float ny, int segments) {
  auto centre = uint16_t(m.vertices.size());
  vertex(m, {0, y, 0}, {0, ny, 0}, 0.5f, 0.5f);
  for (int s = 0; s <= segments; ++s) {
    float a = 2 * kPi * float(s) / float(segments);
    vertex(m, {0.5f * std::cos(a), y, 0.5f * std::sin(a)}, {0, ny, 0}, 0.5f + 0.5f * std::cos(a),
           0.5f + 0.5f * std::sin(a));
  }
  for (int s = 0; s < segments; ++s)
    triangle(m, centre, uint16_t(centre + 1 + s), uint16_t(centre + 2 + s), {0, ny, 0});
}

MeshData sphere() {
  MeshData m;
  std::vector<Ring> rings;
  const int stacks = 12;
  for (int i = 0; i <= stacks; ++i) {
    float phi = -kPi / 2 + kPi * float(i) / float(stacks);
    float c = std::cos(phi), s = std::sin(phi);
    rings.push_back({0.5f * c, 0.5f * s, c, s, float(i) / float(stacks)});
  }
  lathe(m, rings, 20);
  return m;
}

MeshData cylinder() {
  MeshData m;
  lathe(m, {{0.5f, -0.5f, 1, 0, 0}, {0.5f, 0.5f, 1, 0, 1}}, 20);
  disc(m, 0.5f, 1, 20);
  disc(m, -0.5f, -1, 20);
  return m;
}

MeshData capsule() {
  // Made at height 2 and radius 0.5, then squeezed into the unit box.
  MeshData m;
  std::vector<Ring> rings;
  const int half = 6;
  for (int i = 0; i <= half; ++i) {
    float phi = -kPi / 2 + (kPi / 2) * float(i) / float(half);
    rings.push_back(
        {0.5f * std::cos(phi), -0.5f + 0.5f * std::sin(phi), std::cos(phi), std::sin(phi), 0});
  }
  for (int i = 0; i <= half; ++i) {
    float phi = (kPi / 2) * float(i) / float(half);
    rings.push_back(
        {0.5f * std::cos(phi), 0.5f + 0.5f * std::sin(phi), std::cos(phi), std::sin(phi), 0});
  }
  for (auto& r : rings) r.v = (r.y + 1) / 2;
  lathe(m, rings, 20);
  for (auto& v : m.vertices) {
    v.position[1] *= 0.5f;
    // Squeezing Y stretches the normals' vertical part.
    Vec3 n = Vec3{v.normal[0], v.normal[1] * 2, v.normal[2]}.normalized();
    v.normal[0] = n.x, v.normal[1] = n.y, v.normal[2] = n.z;
  }
  return m;
}

MeshData quad() {
  // Seen from both sides: a front facing -Z, as a camera looking along +Z sees it, and a back.
  MeshData m;
  for (float side : {-1.0f, 1.0f}) {
    auto base = uint16_t(m.vertices.size());
    Vec3 n{0, 0, side};
    vertex(m, {-0.5f, -0.5f, 0}, n, 0, 1);
    vertex(m, {0.5f, -0.5f, 0}, n, 1, 1);
    vertex(m, {0.5f, 0.5f, 0}, n, 1, 0);
    vertex(m, {-0.5f, 0.5f, 0}, n, 0, 0);
    triangle(m, base, uint16_t(base + 1), uint16_t(base + 2), n);
    triangle(m, base, uint16_t(base + 2), uint16_t(base + 3), n);
  }
  return m;
}

}  // namespace

MeshData unitMesh(RenderShape shape) {
  switch (shape) {
    case RenderShape::Box:
      return box();
    case RenderShape::Sphere:
      return sphere();
    case RenderShape::Capsule:
      return capsule();
    case RenderShape::Cylinder:
      return cylinder();
    case RenderShape::Quad:
      return quad();
  }
  return box();
}

}  // namespace kostka
