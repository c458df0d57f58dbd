#pragma once
// Materials: how a renderer's surface looks. A material is a resource file
// content/resources/<path>.material, JSON:
//
//   {"colour": [0.8, 0.2, 0.2], "texture": "tekstury/trawa.png", "emission": [0, 0, 0]}
//
// Colours are as in scene files ([r, g, b], [r, g, b, a] or "#rrggbb"; "color" is read as
// "colour" too); the texture is a file
// under content/resources/; every key is optional. No GPU is needed to read one.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/math.h"

namespace kostka {

class Resources;

struct Material {
  std::string path;     // resource path, e.g. "materialyMulti/0"
  Color colour;         // multiplies the texture
  std::string texture;  // resource file path, empty for none
  Color emission{0, 0, 0, 1};
  bool found = false;  // false: the file was missing or bad, these are the defaults
};

// The material at a resource path, read once per content folder and cached. A missing or
// malformed file is logged once and gives the default material (white, untextured).
const Material& findMaterial(Resources& resources, std::string_view path);
// Forgets the cached materials (tests and tools that rewrite files).
void forgetMaterials();
// Grows with every forgetMaterials(), so that holders of a material know to look again.
uint64_t materialsGeneration();

}  // namespace kostka
