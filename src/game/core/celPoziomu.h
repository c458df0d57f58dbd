#pragma once
// The level goal as an event. Whatever scores toward the goal of the level in play (a kill in
// the campaign: a soldier, a shark) announces it here; the goal counter of the level
// (enemies/poziomy) takes it through its entry "dodajPunkt". The scorers know nothing of the
// counter, and a level without one simply counts nothing.
namespace kostka {
class Component;
class World;
}  // namespace kostka

namespace kostka::game {

// One more point toward the goal of the level in play in `swiat`.
void punktDoCeluPoziomu(World& swiat);

// The counter that takes the points in its world from now on (the level's, as it starts).
void ustawLicznikCeluPoziomu(Component& licznik);

}  // namespace kostka::game
