#pragma once
// Small types shared by the UI model, the input and the overlay: a 2D vector for rectangles,
// text alignment, screen size and the pointer event handed to components.
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/math.h"
#include "engine/reflection.h"
#include "engine/value.h"

namespace kostka {

struct Vec2f {
  float x = 0, y = 0;

  constexpr Vec2f() = default;
  constexpr Vec2f(float x_, float y_) : x(x_), y(y_) {}

  constexpr Vec2f operator+(Vec2f o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2f operator-(Vec2f o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2f operator*(float s) const { return {x * s, y * s}; }
  constexpr Vec2f operator/(float s) const { return {x / s, y / s}; }
  constexpr bool operator==(const Vec2f&) const = default;
  float magnitude() const { return std::sqrt(x * x + y * y); }
  Vec3 xy0() const { return {x, y, 0}; }
};

// Travels as a Vec3 with z 0; scene files may write [x, y] or [x, y, z].
template <>
struct ValueCodec<Vec2f> {
  static TypeDesc desc() { return TypeDesc{Kind::Vec3}; }
  static Value to(Vec2f v) { return Value(Vec3{v.x, v.y, 0}); }
  static bool from(const Value& v, Vec2f& out);
  static bool fromJson(const nlohmann::json& j, const JsonFieldContext& ctx, Vec2f& out,
                       std::string& error);
};

// A rectangle in screen units: its lower left corner and its size.
struct UiBox {
  float x = 0, y = 0, width = 0, height = 0;

  float minX() const { return x; }
  float minY() const { return y; }
  float maxX() const { return x + width; }
  float maxY() const { return y + height; }
  Vec2f center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  bool contains(float px, float py) const {
    return px >= x && px <= x + width && py >= y && py <= y + height;
  }
};

enum class TextAlign {
  TopLeft,
  Top,
  TopRight,
  Left,
  Center,
  Right,
  BottomLeft,
  Bottom,
  BottomRight
};
template <>
struct EnumNames<TextAlign> {
  static std::vector<std::string> names() {
    return {"TopLeft", "Top",        "TopRight", "Left",       "Center",
            "Right",   "BottomLeft", "Bottom",   "BottomRight"};
  }
};

// The outline an image fills: its whole rectangle, or the circle inside it.
enum class ImageShape { Box, Circle };
template <>
struct EnumNames<ImageShape> {
  static std::vector<std::string> names() { return {"Box", "Circle"}; }
};

// The drawing area in pixels, origin bottom left. The window sets it; tools keep 1280 x 720.
float screenWidth();
float screenHeight();
void setScreenSize(float width, float height);

// What a pointer did, for the pointer and drag hooks of components and for bindings.
struct PointerEvent {
  Vec3 position;                  // screen pixels, origin bottom left, z 0
  Vec3 delta;                     // movement since the previous event of this pointer
  Vec3 pressPosition;             // where the pointer went down
  int button = 0;                 // 0 primary, 1 secondary, 2 middle
  int pointerId = 0;              // touches 0, 1, ...; the mouse is kMousePointer
  GameObject* pressed = nullptr;  // the element the pointer went down on
  GameObject* dragged = nullptr;  // the element being dragged, if any
  GameObject* under = nullptr;    // the topmost element accepting rays under the pointer
};

constexpr int kMousePointer = -1;

}  // namespace kostka
