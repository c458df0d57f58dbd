#pragma once
// Position replication: the owner of the object's network view writes its world position and
// rotation on the view's stream; every other client eases its copy towards the last pose it
// read (a tenth of a second behind, as the stream ticks ten times a second). Observe it like any
// other component ("NetworkTransform" in the view's "observe" list). Scene field: "smoothing"
// (12: how fast a copy closes the gap, per second; 0 jumps).
#include "engine/component.h"
#include "engine/math.h"

namespace kostka {

class NetworkTransform : public Component {
 public:
  float smoothing = 12;

  void frame(float dt) override;

  // The stream's two values.
  Vec3 writtenPosition();
  Quat writtenRotation();
  void readPosition(Vec3 p);
  void readRotation(Quat q);

 private:
  bool mine() const;
  bool hasPose_ = false;
  Vec3 position_;
  Quat rotation_;
};

}  // namespace kostka
