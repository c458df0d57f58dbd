/*
 * Records overlay drawing as a list of commands and answers button clicks along the way.
 * drawOverlays() starts a pass with the screen size and this frame's pointer releases, then lets
 * the active components draw. Drawing calls append to the list in call order, and a button keeps
 * no state between passes.
 */
#include "engine/ui/gui.h"

#include "engine/component.h"
#include "engine/ui/input.h"
#include "engine/world.h"

namespace kostka {

void Gui::begin(float screenWidth, float screenHeight, std::vector<PointerRelease> releases) {
  width_ = screenWidth;
  height_ = screenHeight;
  releases_ = std::move(releases);
  commands_.clear();
}

void Gui::box(GuiRect r, Color fill) {
  GuiCommand c;
  c.kind = GuiCommand::Kind::Box;
  c.rect = r;
  c.color = fill;
  commands_.push_back(std::move(c));
}

void Gui::box(GuiRect r, const GuiStyle& style, std::string_view text) {
  GuiCommand c;
  c.kind = GuiCommand::Kind::Box;
  c.rect = r;
  c.color = style.background;
  c.text = std::string(text);
  c.style = style;
  commands_.push_back(std::move(c));
}

void Gui::picture(GuiRect r, std::string_view picture, Color tint) {
  GuiCommand c;
  c.kind = GuiCommand::Kind::Picture;
  c.rect = r;
  c.picture = std::string(picture);
  c.color = tint;
  commands_.push_back(std::move(c));
}

void Gui::text(GuiRect r, std::string_view text, const GuiStyle& style) {
  GuiCommand c;
  c.kind = GuiCommand::Kind::Text;
  c.rect = r;
  c.text = std::string(text);
  c.style = style;
  c.color = style.textColor;
  commands_.push_back(std::move(c));
}

// Both ends of the click are flipped before the test: on a screen 720 high, a release at y 700
// lies 20 below the top.
bool Gui::button(GuiRect r, std::string_view caption, const GuiStyle& style) {
  GuiCommand c;
  c.kind = GuiCommand::Kind::Button;
  c.rect = r;
  c.text = std::string(caption);
  c.style = style;
  c.color = style.background;
  commands_.push_back(std::move(c));
  // Input positions are from the bottom left; the overlay's from the top left.
  for (const PointerRelease& rel : releases_)
    if (r.contains(rel.position.x, height_ - rel.position.y) &&
        r.contains(rel.pressPosition.x, height_ - rel.pressPosition.y))
      return true;
  return false;
}

void drawOverlays(World& world, Gui& gui) {
  // This comes before the hold check so that the previous pass's commands are gone even when
  // nothing draws.
  gui.begin(screenWidth(), screenHeight(), input(world).pointerReleases());
  // Nothing of the game draws over a full-screen interruption that holds its time.
  if (world.clock().timeHolds > 0) return;
  // A hook may create or destroy components, so the loop runs over its own list of references and
  // checks each again just before the call.
  std::vector<Ref<Component>> list;
  for (Component* c : world.overlayComponents())
    if (c) list.emplace_back(c);
  for (auto& r : list)
    if (Component* c = r.get(); c && c->isActiveAndEnabled()) c->overlay(gui);
}

}  // namespace kostka
