/*
 * Subscribes at start-up to the ownership requests the network reports and answers inside the
 * callback, handing the view to the requesting player's number without a check of who asks or what
 * the view belongs to.
 */
#include "game/multiplayer/transferOwnershipNet.h"

#include "bridge/network.h"
#include "bridge/network_view.h"
#include "engine/log.h"
#include "engine/reflection.h"
#include "engine/world.h"

namespace kostka::game {

void transferOwnershipNet::started() {
  NetworkCallbacks cb;
  cb.ownershipRequested = [](NetworkView& widok, const room::Player& kto) {
    log::info("OnOwnershipRequest(): Player {} ('{}') requests ownership of view {} ('{}').",
              kto.number, kto.name, widok.viewNumber, widok.gameObject().name);
    widok.transferOwnership(kto.number);
  };
  Network::of(world()).subscribe(*this, std::move(cb));
}

KOSTKA_REGISTER(transferOwnershipNet) {}

}  // namespace kostka::game
