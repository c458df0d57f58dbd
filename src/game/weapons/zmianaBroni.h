#pragma once
// Whether the player asked for another first-person weapon this frame: a number key 1 to 7 or
// a request through the global state.
namespace kostka::game {

bool zmianaBroni();

}  // namespace kostka::game
