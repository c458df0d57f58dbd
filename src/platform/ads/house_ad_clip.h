#pragma once
// Plays one house advertisement on screen: its frames (the children of `frames`) one after
// another, `frameSeconds` each, with a countdown and a progress bar; the close button appears
// when the last frame has had its time.
#include <functional>

#include "engine/component.h"
#include "engine/game_object.h"

namespace kostka {
class Label;
class Image;
}  // namespace kostka

namespace kostka::ads {

class HouseAdClip : public Component {
 public:
  Ref<GameObject> frames;
  float frameSeconds = 1;
  Ref<Label> countdown;
  Ref<Image> progress;
  Ref<GameObject> closeButton;

  // Told once when the viewer closes the finished clip.
  std::function<void()> onClosed;

  void started() override;
  void frame(float dt) override;

  float length() const;
  float elapsed() const { return elapsed_; }
  bool finished() const { return elapsed_ >= length(); }
  // The close button's action: only a finished clip closes.
  void close();

 private:
  void show();
  float elapsed_ = 0;
  bool closed_ = false;
};

}  // namespace kostka::ads
