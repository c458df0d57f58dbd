#pragma once
// Whether the player asked for another first-person weapon this frame: a number key 1 to 7 of
// a weapon the player may take, or a request through the game state of the world.
namespace kostka {
class World;
}

namespace kostka::game {

bool zmianaBroni(World& swiat);

}  // namespace kostka::game
