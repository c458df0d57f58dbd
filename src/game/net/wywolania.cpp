#include "game/net/wywolania.h"

#include "game/enemies/enemyCtrl.h"
#include "game/multiplayer/mainCharacterCtrlMulti.h"
#include "game/vehicles/carTrigger.h"

namespace kostka::game::siec {

// Whoever hits a character says so to its owner and is credited with the hit itself: a client
// cannot hand a kill (and in single deathmatch the point) to somebody else.
const RemoteCall<int32_t> graczDostalOdInnegoGracza{
    "graczDostalOdInnegoGracza",
    &mainCharacterCtrlMulti::graczDostalOdInnegoGracza,
    CallTo::ViewOwner,
    MaySend::AnyPlayer,
    {ArgumentIs::SenderNumber}};
// The client that steers a creature bites with it; the call does not say which creature.
const RemoteCall<> graczDostalOdBota{"graczDostalOdBota",
                                     &mainCharacterCtrlMulti::graczDostalOdBota, CallTo::ViewOwner,
                                     MaySend::AnyPlayer};
const RemoteCall<> dostalZGranata{"dostalZGranata", &mainCharacterCtrlMulti::dostalZGranata,
                                  CallTo::ViewOwner, MaySend::ViewOwner};
// Only a character's own client says that it died.
const RemoteCall<int32_t> zniszczColl{"zniszczColl", &mainCharacterCtrlMulti::zniszczColl,
                                      CallTo::OthersBuffered, MaySend::ViewOwner};
const RemoteCall<> zniszczCollBot{"zniszczCollBot", &mainCharacterCtrlMulti::zniszczCollBot,
                                  CallTo::OthersBuffered, MaySend::ViewOwner};
// Every other client that saw the death thanks the killer.
const RemoteCall<> aktualnijStats{"aktualnijStats", &mainCharacterCtrlMulti::aktualnijStats,
                                  CallTo::OnePlayer, MaySend::AnyPlayer};
// Any player's shot or missile may strike a creature or a vehicle.
const RemoteCall<> atakowany{"atakowany", &enemyCtrl::atakowany, CallTo::AllBuffered,
                             MaySend::AnyPlayer};
const RemoteCall<uint8_t> hpMaszyna{"hpMaszyna", &carTrigger::hpMaszyna, CallTo::AllBuffered,
                                    MaySend::AnyPlayer};
// A player boards and leaves with its own character only. The vehicle's owner changes with
// every boarding, and a late joiner replays the boardings of earlier drivers, so the rule is on
// the character rather than on the vehicle.
const RemoteCall<bool, int32_t> allowIn{"allowIn",
                                        &carTrigger::allowIn,
                                        CallTo::AllBuffered,
                                        MaySend::AnyPlayer,
                                        {ArgumentIs::Anything, ArgumentIs::SendersView}};

}  // namespace kostka::game::siec
