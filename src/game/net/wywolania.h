#pragma once
// The remote calls of a match, one row each (wywolania.cpp): name, argument types, where the
// call goes, who may send it and the method that handles it. Senders use these fronts:
//
//   siec::hpMaszyna.send(net, *widok, uint8_t(0));
//   siec::aktualnijStats.sendTo(net, *widok, zabojca);
//
// The table of rules is in docs/protocol.md.
#include <cstdint>

#include "bridge/remote_call.h"

namespace kostka::game::siec {

// To the owner of the hit character, with the sender's own player number.
extern const RemoteCall<int32_t> graczDostalOdInnegoGracza;
// To the owner of the bitten character.
extern const RemoteCall<> graczDostalOdBota;
// Sent by nothing in the game; only a character's own client may deliver it.
extern const RemoteCall<> dostalZGranata;
// From the dead character's owner to the others, buffered: the killer's player number.
extern const RemoteCall<int32_t> zniszczColl;
extern const RemoteCall<> zniszczCollBot;
// To the killer (sendTo), on the dead character.
extern const RemoteCall<> aktualnijStats;
// To every client, buffered, on a creature.
extern const RemoteCall<> atakowany;
// To every client, buffered, on a vehicle: 0 a bullet, 1 a missile.
extern const RemoteCall<uint8_t> hpMaszyna;
// To every client, buffered, on a vehicle: leaving (true) or boarding, the character's view.
extern const RemoteCall<bool, int32_t> allowIn;

}  // namespace kostka::game::siec
