#pragma once
// The network view: makes its object one replicated object of the room. It holds the view
// number (the same on every client), the owner's player number, and the components whose
// replication streams it carries, in the order they are written and read.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/component.h"

namespace kostka {

class NetworkView : public Component {
 public:
  int viewNumber = 0;  // 0: not (yet) known to the room service
  // The observed components as the template names them: "TYPE" on this object or
  // "PATH#TYPE" below it, in stream order.
  std::vector<std::string> observe;
  // The same, found when the object is made.
  std::vector<Ref<Component>> observed;

  void created() override;
  void destroyed() override;

  // This client steers the object: it owns it, or it is the room's and we are the master.
  bool isMine() const;
  // The owner's player number (0: the room).
  int ownerNumber() const;
  // Transfers the object to a player (our own number takes it over).
  bool transferOwnership(int playerNumber);
};

}  // namespace kostka
