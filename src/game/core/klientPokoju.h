#pragma once
// The room client the running match is connected through. The multiplayer controller that
// owns the client points this at it while it lives and clears it when it goes; screens that
// leave the match (loadLvl) disconnect through it.
namespace kostka::room {
class RoomClient;
}

namespace kostka::game {

inline room::RoomClient* klientPokoju = nullptr;

}  // namespace kostka::game
