#include "platform/ads/house_ad_clip.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/reflection.h"
#include "engine/ui/widgets.h"
#include "engine/world.h"

namespace kostka::ads {

float HouseAdClip::length() const {
  const GameObject* f = frames.get();
  return f ? float(f->transform().childCount()) * frameSeconds : 0;
}

void HouseAdClip::started() {
  if (GameObject* b = closeButton.get())
    if (Button* button = b->component<Button>())
      button->onClick.listen([self = Ref<HouseAdClip>(this)] {
        // The clip is looked up at each click, so the button does not rely on a raw pointer to it.
        if (HouseAdClip* c = self.get()) c->close();
      });
  show();
}

void HouseAdClip::frame(float) {
  if (closed_) return;
  // The clip holds the game's time still; its own countdown runs in real time.
  elapsed_ += world().clock().realDelta;
  show();
}

void HouseAdClip::show() {
  const float total = length();
  if (GameObject* f = frames.get()) {
    Transform& t = f->transform();
    // With frameSeconds 1 and five children, 2.4 s selects index 2, and from 5 s on the clamp
    // holds index 4, so the last frame stays visible until the clip is closed.
    const int current =
        frameSeconds > 0 ? std::min(int(elapsed_ / frameSeconds), t.childCount() - 1) : 0;
    for (int i = 0; i < t.childCount(); ++i) t.child(i)->gameObject().setActive(i == current);
  }
  const float left = std::max(total - elapsed_, 0.0f);
  if (Label* l = countdown.get()) {
    l->gameObject().setActive(left > 0);
    // Rounding up makes 2.3 s read as 3, so a visible countdown never shows 0.
    l->text = std::to_string(int(std::ceil(left)));
  }
  if (Image* p = progress.get()) p->fillAmount = total > 0 ? std::min(elapsed_ / total, 1.0f) : 1;
  if (GameObject* b = closeButton.get()) b->setActive(left <= 0);
}

void HouseAdClip::close() {
  if (closed_ || !finished()) return;
  // Set before the callback, so a second press or a nested call cannot report the closing twice.
  closed_ = true;
  if (onClosed) onClosed();
}

KOSTKA_REGISTER(HouseAdClip) {
  t.field("frames", &HouseAdClip::frames);
  t.field("frameSeconds", &HouseAdClip::frameSeconds);
  t.field("countdown", &HouseAdClip::countdown);
  t.field("progress", &HouseAdClip::progress);
  t.field("closeButton", &HouseAdClip::closeButton);
  t.method("close", &HouseAdClip::close);
}

}  // namespace kostka::ads
