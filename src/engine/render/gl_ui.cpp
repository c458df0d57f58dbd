/*
 * Turns the UI tree and a list of overlay commands into Dear ImGui draw lists, then uploads and
 * draws those lists with a GL program of its own. init() has to succeed before draw(), which opens
 * an ImGui frame, walks the active canvases with drawTree(), adds the overlay on top and hands the
 * finished lists to render(). Within that frame the helpers share list_, which they append to, and
 * height_, which turns the UI's upward y into ImGui's downward y. Pictures are loaded on first use
 * and kept in pictures_ until the destructor.
 */
#include "engine/render/gl_ui.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/render/camera.h"
#include "engine/render/gl_api.h"
#include "engine/render/gl_context.h"
#include "engine/render/gl_program.h"
#include "engine/ui/gui.h"
#include "engine/ui/ui.h"
#include "engine/world.h"

namespace kostka {
namespace {

// Locations 0 to 2 must match the attribute indices in pointAttributes(), which binds them by
// number.
const char* kVertexShader = R"(
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColour;
uniform mat4 uProjection;
out vec2 vUv;
out vec4 vColour;
void main() {
  vUv = aUv;
  vColour = aColour;
  gl_Position = uProjection * vec4(aPosition, 0.0, 1.0);
}
)";

// One shader serves text, shapes and pictures: ImGui points the vertices of plain shapes at a
// white spot of the font atlas, so there the product is just the vertex colour.
const char* kFragmentShader = R"(
in vec2 vUv;
in vec4 vColour;
uniform sampler2D uTexture;
out vec4 fragColour;
void main() { fragColour = vColour * texture(uTexture, vUv); }
)";

// `alpha` scales only the opacity: a colour with alpha 0.5 and `alpha` 0.5 is packed with 0.25,
// which is 64 of 255.
ImU32 packed(Color c, float alpha = 1) {
  return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a * alpha));
}

Color times(Color a, Color b) {
  return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

unsigned program(std::string* error) {
  return buildProgram(kVertexShader, kFragmentShader, "UI", error);
}

// Where an element is on the screen: its box in pixels (origin bottom left), and how many
// pixels one of its own units is. World-space canvases go through the camera.
bool placeOnScreen(const UiRect& rect, const Camera* camera, bool worldSpace, UiBox& box,
                   float& scale) {
  UiBox local = rect.localBox();
  if (!worldSpace) {
    box = rect.screenBox();
    // Pixels per local unit: a box 50 units high that covers 100 pixels gives 2. A flat box would
    // divide by zero, so it takes the canvas's scale, or 1 without a canvas.
    scale = local.height > 1e-4f ? box.height / local.height
                                 : (rect.canvas() ? rect.canvas()->scale() : 1.0f);
    return box.width > 0 || box.height > 0;
  }
  if (!camera) return false;
  const Transform& t = rect.gameObject().transform();
  // The limits start inside out, so the first corner replaces all four.
  float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
  for (int i = 0; i < 4; ++i) {
    // The two low bits of i pick the corner: 0 is (min, min), 1 (max, min), 2 (min, max) and 3
    // (max, max).
    Vec3 corner{i & 1 ? local.maxX() : local.minX(), i & 2 ? local.maxY() : local.minY(), 0};
    Vec3 s = camera->worldToScreen(t.transformPoint(corner));
    // One corner at or before the near plane drops the whole element; it is not cut at the plane.
    if (s.z <= camera->nearPlane) return false;  // behind the camera
    minX = std::min(minX, s.x), maxX = std::max(maxX, s.x);
    minY = std::min(minY, s.y), maxY = std::max(maxY, s.y);
  }
  // The upright box around the four projected corners: a turned element is drawn unturned, at the
  // size that encloses it.
  box = {minX, minY, maxX - minX, maxY - minY};
  scale = local.height > 1e-4f ? box.height / local.height : 1.0f;
  return true;
}

}  // namespace

UiDrawer::UiDrawer() = default;

// The GL context must still be current here. A non-zero program_ tells that init() got as far as
// making GL objects; the ImGui context is made earlier and so is checked on its own.
UiDrawer::~UiDrawer() {
  if (program_) {
    glDeleteProgram(program_);
    glDeleteVertexArrays(1, &vao_);
    glDeleteBuffers(1, &vbo_);
    glDeleteBuffers(1, &ibo_);
    glDeleteTextures(1, &fontTexture_);
    glDeleteTextures(1, &white_);
    // Names without a usable file share white_, which is already deleted above and must not be
    // deleted again for each of them.
    for (auto& [name, id] : pictures_)
      if (id != white_) glDeleteTextures(1, &id);
  }
  if (context_) ImGui::DestroyContext(context_);
}

// Only a program that fails to build makes this return false; a missing font file falls back to
// ImGui's own font with a warning.
bool UiDrawer::init(const std::string& fontFile, std::string* error) {
  context_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  // Null names keep ImGui from writing its settings and log files to the working directory.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  // Lists past 64k vertices are drawn from an offset into the vertex buffer (see render()).
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  // Latin with its Central European letters: the game's texts are Polish; and the infinity
  // sign, the ammunition count of melee weapons.
  static const ImWchar ranges[] = {0x0020, 0x00FF, 0x0100, 0x017F, 0x2010,
                                   0x205E, 0x221E, 0x221E, 0};
  // ImGui keeps the pointer to `ranges` until the atlas is built, so the array has to be static or
  // otherwise outlive this call. Glyphs are rasterised once at 36 pixels and scaled to each size
  // drawText() asks for.
  if (std::filesystem::is_regular_file(fontFile))
    font_ = io.Fonts->AddFontFromFileTTF(fontFile.c_str(), 36.0f, nullptr, ranges);
  if (!font_) {
    log::warning("no font at '{}': using the built-in one", fontFile);
    font_ = io.Fonts->AddFontDefault();
  }
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  // This builds the atlas, so the fonts must be added before it. The pixels belong to ImGui and
  // are only borrowed for the upload below.
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);

  program_ = program(error);
  if (!program_) return false;
  uProjection_ = glGetUniformLocation(program_, "uProjection");
  uTexture_ = glGetUniformLocation(program_, "uTexture");
  glGenTextures(1, &fontTexture_);
  glBindTexture(GL_TEXTURE_2D, fontTexture_);
  // GL's default minifying filter reads mipmaps, and none are made here: without this line the
  // texture would be incomplete and sample as black.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  // The GL name travels through ImGui as an opaque id, and render() casts it back to bind the
  // texture.
  io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(intptr_t(fontTexture_)));
  // Stands in for pictures that cannot be loaded: white times the vertex colour leaves a plain box
  // in that colour.
  const uint8_t whitePixel[4] = {255, 255, 255, 255};
  glGenTextures(1, &white_);
  glBindTexture(GL_TEXTURE_2D, white_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, whitePixel);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

  glGenVertexArrays(1, &vao_);
  glGenBuffers(1, &vbo_);
  glGenBuffers(1, &ibo_);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  // The index buffer binding is stored in the vertex array, so it has to follow
  // glBindVertexArray().
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  glEnableVertexAttribArray(2);
  pointAttributes(0);
  glBindVertexArray(0);
  return true;
}

// Needs vao_ and vbo_ bound, since each pointer is recorded in the vertex array together with the
// current array buffer. With ImGui's usual 20-byte vertex, firstVertex 1000 starts the attributes
// at byte 20000.
void UiDrawer::pointAttributes(unsigned firstVertex) {
  // ES 3.0 has no draw call with a base vertex, so the attributes start at the first vertex.
  const intptr_t base = intptr_t(firstVertex) * intptr_t(sizeof(ImDrawVert));
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert),
                        reinterpret_cast<void*>(base + intptr_t(offsetof(ImDrawVert, pos))));
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert),
                        reinterpret_cast<void*>(base + intptr_t(offsetof(ImDrawVert, uv))));
  // Normalised: a colour byte of 255 reaches the shader as 1.0.
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ImDrawVert),
                        reinterpret_cast<void*>(base + intptr_t(offsetof(ImDrawVert, col))));
}

// Failures are cached too, as white_, so a missing picture is looked for and warned about once per
// name.
unsigned UiDrawer::picture(World& world, const std::string& name) {
  if (auto it = pictures_.find(name); it != pictures_.end()) return it->second;
  // A picture is a file under resources/, named with or without ".png".
  unsigned id = 0;
  auto file = world.resources().file(name);
  // Empty names, absolute paths and names containing ".." get the white texture without a load
  // being tried.
  bool safe = name.find("..") == std::string::npos && !name.empty() && name.front() != '/';
  if (safe && isFile(file)) id = loadTexture(file.string(), false);
  // The name as written goes first: "icon" tries "icon" and then "icon.png".
  if (safe && !id && isFile(world.resources().file(name + ".png")))
    id = loadTexture(world.resources().file(name + ".png").string(), false);
  if (!id) {
    log::warning("no picture '{}' under {}: drawing a plain box", name,
                 (world.resources().root() / "resources").string());
    id = white_;
  }
  pictures_.emplace(name, id);
  return id;
}

void UiDrawer::drawText(const std::string& text, float size, TextAlign align, bool wrap, UiBox box,
                        Color colour, float* caretX, float* caretY) {
  // Returning early leaves caretX and caretY unwritten, so callers must set them beforehand.
  if (size <= 0.5f) return;
  const char* p = text.c_str();
  const char* end = p + text.size();
  // Words are never broken: when the widest word is wider than the box, the text is drawn
  // smaller until it fits ("FLAMETHROWER" in a narrow shop entry stays one word).
  if (wrap && box.width > 0) {
    float widest = 0;
    for (const char* w = p; w < end;) {
      const char* we = std::find_if(w, end, [](char ch) { return ch == ' ' || ch == '\n'; });
      if (we > w) widest = std::max(widest, font_->CalcTextSizeA(size, 1e30f, 0, w, we).x);
      w = we < end ? we + 1 : end;
    }
    // A widest word of 120 in a box of 100 takes size 20 down to 20 * 100 / 120 * 0.98 = 16.3. The
    // spare 2% keeps rounding from breaking the word after all.
    if (widest > box.width) size *= box.width / widest * 0.98f;
    if (size <= 0.5f) return;
  }
  const float scale = size / font_->FontSize;
  // Lines, broken at newlines and (when wrapping) at the box's width.
  std::vector<std::pair<const char*, const char*>> lines;
  // The outer loop takes one newline-separated piece at a time, the inner one cuts it to the box's
  // width. The inner loop runs at least once, so an empty piece still takes up a line: "a\n\nb"
  // gives three.
  while (true) {
    const char* nl = std::find(p, end, '\n');
    const char* q = p;
    do {
      const char* cut = nl;
      // A box no wider than the font size is not wrapped, as it would hold about one character a
      // line.
      if (wrap && box.width > size)
        cut = std::min(nl, font_->CalcWordWrapPositionA(scale, q, nl, box.width));
      if (cut == q && cut < nl) ++cut;  // rounding left no room at all: take a character
      lines.emplace_back(q, cut);
      // Spaces at a break are dropped, so that the next line starts with its word.
      q = cut;
      while (q < nl && *q == ' ') ++q;
    } while (q < nl);
    if (nl == end) break;
    p = nl + 1;
  }
  const float lineHeight = size * 1.15f;
  float total = lineHeight * float(lines.size());
  // Relies on TextAlign's values running row by row from the top left: 5 gives column 2 and row 1,
  // the right of the middle row.
  int a = int(align);
  int column = a % 3, row = a / 3;  // 0 top/left, 1 middle, 2 bottom/right
  // Screen y grows upward in the UI; the draw list's grows downward.
  float top = height_ - box.maxY();
  // Two lines of size 20 total 46, so in a box 100 high they start 27 below its top. Text taller
  // than the box gets a negative offset and sticks out equally at both ends.
  if (row == 1) top += (box.height - total) * 0.5f;
  if (row == 2) top += box.height - total;
  ImU32 c = packed(colour);
  float y = top;
  float lastX = box.x, lastY = top;
  for (auto& [b, e] : lines) {
    float w = font_->CalcTextSizeA(size, 1e30f, 0, b, e).x;
    float x = box.x;
    if (column == 1) x += (box.width - w) * 0.5f;
    if (column == 2) x += box.width - w;
    // Whole pixels keep the glyphs sharp. Only the drawn position is rounded, not y itself, so the
    // error does not add up over many lines.
    list_->AddText(font_, size, ImVec2(std::round(x), std::round(y)), c, b, e);
    lastX = x + w;
    lastY = y;
    y += lineHeight;
  }
  // The caret goes to the end of the last line, in the draw list's downward coordinates.
  if (caretX) *caretX = lastX;
  if (caretY) *caretY = lastY;
}

// Draws the element and then its children, so children cover their parent. An inactive or
// destroyed object hides its whole subtree, while one that merely has no rect or cannot be placed
// still has its children visited.
void UiDrawer::drawTree(World& world, GameObject& o, const Camera* camera, bool worldSpace,
                        double time, bool root) {
  if (!o.activeSelf() || o.destroyed()) return;
  // A canvas inside a canvas is drawn in its own turn.
  if (!root && o.component<Canvas>()) return;
  float alpha = CanvasGroup::alphaAt(o);
  UiRect* rect = o.component<UiRect>();
  UiBox box;
  float scale = 1;
  bool placed = rect && alpha > 0.001f && placeOnScreen(*rect, camera, worldSpace, box, scale);
  auto corner = [&](float x, float y) { return ImVec2(x, height_ - y); };

  if (placed) {
    // Buttons and toggles tint their own picture while pressed or locked.
    Color tint{1, 1, 1, 1};
    // The tints below replace each other and are not multiplied, so an object with several locked
    // controls is dimmed only once.
    if (auto* b = o.component<Button>(); b && b->enabled()) {
      if (!b->isInteractable())
        tint = {0.78f, 0.78f, 0.78f, 0.5f};
      else if (b->isPressed())
        tint = {0.78f, 0.78f, 0.78f, 1};
    }
    if (auto* t = o.component<Toggle>(); t && t->enabled() && !t->isInteractable())
      tint = {0.78f, 0.78f, 0.78f, 0.5f};
    if (auto* f = o.component<InputField>(); f && f->enabled() && !f->interactable)
      tint = {0.78f, 0.78f, 0.78f, 0.5f};

    for (Image* img : o.componentsOf<Image>()) {
      if (!img->enabled()) continue;
      Color c = times(img->color, tint);
      c.a *= alpha;
      if (c.a <= 0.001f) continue;
      // The fill cuts from the right: 0.25 of a box 200 wide draws the left 50. A picture's u
      // coordinate stops at the same fraction, so it is cropped and not squeezed.
      float fill = clamp01(img->fillAmount);
      ImVec2 a = corner(box.x, box.maxY()), b = corner(box.x + box.width * fill, box.y);
      if (img->shape == ImageShape::Circle) {
        ImVec2 centre((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
        // The shorter side sets the radius, so the circle stays round in an oblong box and shrinks
        // once the filled width is the shorter one.
        float radius = std::min(std::abs(b.x - a.x), std::abs(b.y - a.y)) * 0.5f;
        list_->AddCircleFilled(centre, radius, packed(c), 48);
      } else if (img->picture.empty()) {
        list_->AddRectFilled(a, b, packed(c));
      } else {
        unsigned tex = picture(world, img->picture);
        list_->AddImage(reinterpret_cast<ImTextureID>(intptr_t(tex)), a, b, ImVec2(0, 0),
                        ImVec2(fill, 1), packed(c));
      }
    }
    // Labels come after the images, so text lies over the object's own pictures. They follow the
    // group's alpha but not the tint.
    for (Label* l : o.componentsOf<Label>()) {
      if (!l->enabled() || l->text.empty()) continue;
      Color c = l->color;
      c.a *= alpha;
      if (c.a <= 0.001f) continue;
      float cx = 0, cy = 0;
      drawText(l->text, l->fontSize * scale, l->align, true, box, c, &cx, &cy);
      // The caret of the field being typed into, blinking.
      if (InputField* f = InputField::focusedField(world);
          f && f->textLabel.get() == l && std::fmod(time, 1.0) < 0.6) {
        float h = l->fontSize * scale * 1.1f;
        list_->AddRectFilled(ImVec2(cx + 1, cy),
                             ImVec2(cx + 1 + std::max(1.5f, scale * 1.5f), cy + h), packed(c));
      }
    }
  }

  // A scroll view shows its content only inside its viewport.
  bool clipped = false;
  // The clip comes from screenBox(), which placeOnScreen() uses only for canvases that are not in
  // world space, so world-space content is left unclipped.
  if (auto* sv = o.component<ScrollView>(); sv && sv->enabled() && !worldSpace) {
    GameObject* vp = sv->viewport ? sv->viewport.get() : &o;
    if (UiRect* vr = vp->component<UiRect>()) {
      UiBox v = vr->screenBox();
      // The last argument intersects this rectangle with the current one, so a scroll view inside
      // another cannot show content outside the outer one.
      list_->PushClipRect(corner(v.x, v.maxY()), corner(v.maxX(), v.y), true);
      clipped = true;
    }
  }
  for (Transform* child : o.transform().children())
    drawTree(world, child->gameObject(), camera, worldSpace, time, false);
  // Every push needs its pop, or the clip would carry over to the siblings drawn next.
  if (clipped) list_->PopClipRect();
}

// The commands' rectangles already have ImGui's top-left origin, so shapes use them as they are;
// only drawText() needs a flipped box. With height_ 720, y 10 and height 30 the box's y is 680,
// and drawText() gets back to 720 - 710 = 10.
void UiDrawer::drawOverlay(World& world, const Gui& gui) {
  for (const GuiCommand& cmd : gui.commands()) {
    ImVec2 a(cmd.rect.x, cmd.rect.y), b(cmd.rect.x + cmd.rect.width, cmd.rect.y + cmd.rect.height);
    // Text boxes take the overlay's top-left coordinates back to the UI's bottom-left ones.
    UiBox box{cmd.rect.x, height_ - cmd.rect.y - cmd.rect.height, cmd.rect.width, cmd.rect.height};
    switch (cmd.kind) {
      case GuiCommand::Kind::Box:
        // With neither text nor a visible background it is a plain fill; otherwise a visible
        // background takes precedence over the command's colour.
        if (cmd.text.empty() && cmd.style.background.a <= 0) {
          list_->AddRectFilled(a, b, packed(cmd.color));
        } else {
          list_->AddRectFilled(
              a, b, packed(cmd.style.background.a > 0 ? cmd.style.background : cmd.color));
          drawText(cmd.text, cmd.style.fontSize, cmd.style.align, cmd.style.wordWrap, box,
                   cmd.style.textColor);
        }
        break;
      case GuiCommand::Kind::Text:
        if (cmd.style.background.a > 0) list_->AddRectFilled(a, b, packed(cmd.style.background));
        drawText(cmd.text, cmd.style.fontSize, cmd.style.align, cmd.style.wordWrap, box,
                 cmd.style.textColor);
        break;
      case GuiCommand::Kind::Button: {
        Color bg =
            cmd.style.background.a > 0 ? cmd.style.background : Color{0.2f, 0.2f, 0.24f, 0.85f};
        list_->AddRectFilled(a, b, packed(bg), 4);
        list_->AddRect(a, b, packed({1, 1, 1, 0.35f}), 4);
        // Button captions are centred whatever alignment the style holds.
        drawText(cmd.text, cmd.style.fontSize, TextAlign::Center, cmd.style.wordWrap, box,
                 cmd.style.textColor);
        break;
      }
      case GuiCommand::Kind::Picture: {
        unsigned tex = picture(world, cmd.picture);
        list_->AddImage(reinterpret_cast<ImTextureID>(intptr_t(tex)), a, b, ImVec2(0, 0),
                        ImVec2(1, 1), packed(cmd.color));
        break;
      }
    }
  }
}

void UiDrawer::draw(World& world, const Gui* overlay, int width, int height, double time) {
  // Reset before the early return, so that a skipped draw reports no draw calls.
  drawCalls_ = 0;
  if (!context_ || width <= 0 || height <= 0) return;
  // ImGui's current context is global, and other code may have switched it since init().
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  // The UI is laid out in screen units; the target may have another size (offscreen
  // pictures), and is then drawn scaled.
  io.DisplaySize = ImVec2(screenWidth(), screenHeight());
  // ImGui expects a positive step. Nothing here is timed by it: the caret blinks by `time`.
  io.DeltaTime = 1.0f / 60.0f;
  ImGui::NewFrame();
  // The foreground list needs no ImGui window but must be fetched after NewFrame(). Its pointer is
  // good only for this frame, hence the reset at the end.
  list_ = ImGui::GetForegroundDrawList();
  height_ = screenHeight();

  const Camera* camera = Camera::main(world);
  for (Canvas* canvas : Canvas::all(world)) {
    if (!canvas->isActiveAndEnabled()) continue;
    drawTree(world, canvas->gameObject(), camera, canvas->worldSpace, time, true);
  }
  if (overlay) drawOverlay(world, *overlay);

  ImGui::Render();
  render(ImGui::GetDrawData(), width, height);
  list_ = nullptr;
}

void UiDrawer::render(ImDrawData* data, int width, int height) {
  if (!data || data->CmdListsCount == 0) return;
  glViewport(0, 0, width, height);
  // Screen units to target pixels: a 1280x720 screen drawn into 640x360 gives 0.5 for both.
  const float sx = float(width) / data->DisplaySize.x, sy = float(height) / data->DisplaySize.y;
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  // Alpha has factors of its own so that an opaque target stays opaque: 0.5 over 1 gives 0.5 + 1 *
  // 0.5 = 1, where the colour factors would give 0.75.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_SCISSOR_TEST);
  glUseProgram(program_);
  const float l = 0, r = data->DisplaySize.x, t = 0, b = data->DisplaySize.y;
  // Column-major. It maps x from 0..r to -1..1 and y from 0..b to 1..-1, which puts ImGui's top
  // edge at the top of the target.
  const float projection[16] = {2 / (r - l), 0, 0, 0,  0, 2 / (t - b),       0,
                                0,           0, 0, -1, 0, (r + l) / (l - r), (t + b) / (b - t),
                                0,           1};
  glUniformMatrix4fv(uProjection_, 1, GL_FALSE, projection);
  glUniform1i(uTexture_, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(vao_);
  for (int n = 0; n < data->CmdListsCount; ++n) {
    const ImDrawList* cl = data->CmdLists[n];
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(cl->VtxBuffer.Size * int(sizeof(ImDrawVert))),
                 cl->VtxBuffer.Data, GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(cl->IdxBuffer.Size * int(sizeof(ImDrawIdx))),
                 cl->IdxBuffer.Data, GL_STREAM_DRAW);
    unsigned firstVertex = 0;
    // The previous list may have left the attributes at a later vertex.
    pointAttributes(firstVertex);
    for (const ImDrawCmd& cmd : cl->CmdBuffer) {
      if (cmd.UserCallback) continue;
      float x0 = std::max(cmd.ClipRect.x * sx, 0.0f), y0 = std::max(cmd.ClipRect.y * sy, 0.0f);
      float x1 = std::min(cmd.ClipRect.z * sx, float(width));
      float y1 = std::min(cmd.ClipRect.w * sy, float(height));
      // Nothing would show, and glScissor() rejects a negative size.
      if (x1 <= x0 || y1 <= y0) continue;
      // GL measures the scissor from the bottom: in a target 720 high, a clip from y 100 to 200
      // starts at 520 and is 100 high.
      glScissor(int(x0), int(float(height) - y1), int(x1 - x0), int(y1 - y0));
      glBindTexture(GL_TEXTURE_2D, GLuint(reinterpret_cast<intptr_t>(cmd.GetTexID())));
      // The new offset is remembered in the same step, so that commands sharing it do not set the
      // attributes again.
      if (cmd.VtxOffset != firstVertex) pointAttributes(firstVertex = cmd.VtxOffset);
      // IdxOffset counts indices while GL wants bytes, and the index type follows the size ImGui
      // was built with.
      glDrawElements(GL_TRIANGLES, GLsizei(cmd.ElemCount),
                     sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                     reinterpret_cast<void*>(intptr_t(cmd.IdxOffset * sizeof(ImDrawIdx))));
      drawCalls_++;
    }
  }
  // Depth testing and culling stay off and the program stays bound, so whatever draws next must
  // set the state it needs.
  glBindVertexArray(0);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
}

}  // namespace kostka
