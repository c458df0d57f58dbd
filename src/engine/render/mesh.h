#pragma once
// The unit shapes renderers draw, each inside the box -0.5..0.5 on every axis. Triangles are
// wound so that cross(b - a, c - a) points out of the shape. No GPU is needed to make them.
#include <cstdint>
#include <vector>

#include "engine/render/renderer.h"

namespace kostka {

struct MeshVertex {
  float position[3];
  float normal[3];
  float uv[2];
};

struct MeshData {
  std::vector<MeshVertex> vertices;
  std::vector<uint16_t> indices;
};

// The capsule is made for a box twice as tall as it is wide (its usual proportions): drawn at
// size (1, 2, 1) its ends are round.
MeshData unitMesh(RenderShape shape);

}  // namespace kostka
