/*
 * Ties a game object to its number in the room. On creation it resolves the names in its observe
 * list to components, whose values the network then streams in that order, and registers itself
 * with the world's network; on destruction it leaves again. Questions of ownership go to the room
 * client.
 */
#include "bridge/network_view.h"

#include "bridge/network.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/reflection.h"
#include "engine/world.h"

namespace kostka {

void NetworkView::created() {
  for (const std::string& name : observe) {
    GameObject* o = &gameObject();
    std::string type = name;
    // "Door#NetworkTransform" means the NetworkTransform on the object found as "Door" from here;
    // a name without '#' is looked up on this object.
    if (size_t hash = name.find('#'); hash != std::string::npos) {
      Transform* t = transform().find(name.substr(0, hash));
      o = t ? &t->gameObject() : nullptr;
      type = name.substr(hash + 1);
    }
    Component* c = o ? o->component(type) : nullptr;
    if (!c)
      log::warning("network view on '{}': nothing to observe at '{}'", gameObject().name, name);
    observed.push_back(Ref<Component>(c));
  }
  Network& net = Network::of(world());
  // A number handed out during instantiation overrides the template's own, and must be in place
  // before attach files the view under it.
  if (int32_t n = net.takePendingNumber()) viewNumber = n;
  net.attach(*this);
}

void NetworkView::destroyed() {
  Network::of(world()).detach(*this);
}

bool NetworkView::isMine() const {
  return viewNumber != 0 && Network::of(world()).client().isMine(viewNumber);
}

int NetworkView::ownerNumber() const {
  return viewNumber != 0 ? Network::of(world()).client().ownerOf(viewNumber) : 0;
}

bool NetworkView::transferOwnership(int playerNumber) {
  return viewNumber != 0 &&
         Network::of(world()).client().transferOwnership(viewNumber, playerNumber);
}

KOSTKA_REGISTER(NetworkView) {
  t.field("viewNumber", &NetworkView::viewNumber);
  t.field("observe", &NetworkView::observe);
}

}  // namespace kostka
