#pragma once
// Whether the player asked for another first-person weapon this frame: a number key 1 to 7 of
// a weapon the player may take, or a request through the global state.
namespace kostka::game {

bool zmianaBroni();

}  // namespace kostka::game
