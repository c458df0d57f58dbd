#pragma once
// Reading the game's pictures back in tests: pixels, and what a region of them holds.
#include <stb_image.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kostka::testing {

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;

  static Picture load(const std::string& file) {
    Picture p;
    int channels = 0;
    if (unsigned char* data = stbi_load(file.c_str(), &p.width, &p.height, &channels, 3)) {
      p.rgb.assign(data, data + size_t(p.width) * size_t(p.height) * 3);
      stbi_image_free(data);
    }
    return p;
  }
  bool empty() const { return rgb.empty(); }
  // x from the left, y from the top.
  const uint8_t* at(int x, int y) const {
    return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
  }
  // Pixels in the box that pass the test.
  template <class Test>
  int count(int x0, int y0, int x1, int y1, Test test) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += test(at(x, y)) ? 1 : 0;
    return n;
  }
  int distinctColours() const {
    std::vector<uint32_t> seen;
    for (size_t i = 0; i < rgb.size(); i += 3 * 97) {
      uint32_t c = uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2];
      bool found = false;
      for (uint32_t s : seen) found = found || s == c;
      if (!found) seen.push_back(c);
      if (seen.size() > 64) break;
    }
    return int(seen.size());
  }
};

inline bool near(const uint8_t* p, int r, int g, int b, int tolerance = 6) {
  auto d = [&](int a, int e) { return a - e <= tolerance && e - a <= tolerance; };
  return d(p[0], r) && d(p[1], g) && d(p[2], b);
}

// What the test scene (tests/render/content/scenes/UiTest.json) must show at 1280 x 720: the
// sky, the lit red cube in the middle, the green ground, the crate's checked texture, the
// glowing spark of a particle effect, the blue panel with its white title, and the button's
// yellow caption.
inline void checkTestScene(const Picture& p) {
  ASSERT_EQ(p.width, 1280);
  ASSERT_EQ(p.height, 720);
  EXPECT_TRUE(near(p.at(640, 10), 128, 179, 230)) << "sky under the camera's background";
  const uint8_t* cube = p.at(640, 360);
  EXPECT_GT(cube[0], 120) << "lit red cube";
  EXPECT_LT(cube[1], 40);
  EXPECT_LT(cube[2], 40);
  const uint8_t* ground = p.at(640, 690);
  EXPECT_GT(ground[1], ground[0] + 40) << "green ground";
  EXPECT_GT(ground[1], ground[2] + 40);
  // The crate's front face: magenta top left, cyan top right, lit alike.
  const uint8_t* topLeft = p.at(342 - 25, 197 - 25);
  const uint8_t* topRight = p.at(342 + 25, 197 - 25);
  EXPECT_GT(topLeft[0], 120) << "magenta";
  EXPECT_LT(topLeft[1], 40);
  EXPECT_GT(topLeft[2], 120);
  EXPECT_LT(topRight[0], 40) << "cyan";
  EXPECT_GT(topRight[1], 120);
  EXPECT_GT(topRight[2], 120);
  EXPECT_TRUE(near(p.at(929, 176), 255, 128, 0, 3)) << "the spark glows in its own colour";
  EXPECT_TRUE(near(p.at(30, 30), 0, 0, 255, 2)) << "panel corner, away from the title";
  auto white = [](const uint8_t* c) { return c[0] > 200 && c[1] > 200 && c[2] > 200; };
  auto blueOnly = [](const uint8_t* c) { return c[0] < 10 && c[1] < 10 && c[2] > 240; };
  int titleInk = p.count(40, 30, 400, 130, white);
  EXPECT_GT(titleInk, 800) << "the title's letters";
  EXPECT_GT(p.count(40, 30, 400, 130, blueOnly), 10000) << "the panel around them";
  EXPECT_EQ(p.count(20, 20, 40, 140, white), 0) << "no ink at the panel's left margin";
  auto yellow = [](const uint8_t* c) { return c[0] > 180 && c[1] > 180 && c[2] < 90; };
  EXPECT_GT(p.count(1030, 630, 1250, 690, yellow), 150) << "the button's caption";
}

}  // namespace kostka::testing
