#pragma once
// The ammunition shop's rules, shared by the single-player game state and the multiplayer
// game controller; each passes its own display and the world whose profile holds the balance.
#include <functional>
#include <string>

namespace kostka {
class World;
class Button;
class Label;
}  // namespace kostka

namespace kostka::game::sklep {

struct Widok {
  Label* cena = nullptr;      // "x" + price
  Button* kup = nullptr;      // enabled when the balance covers the price
  Label* napisKup = nullptr;  // "BUY" or "NO\nCASH"
  Label* monety = nullptr;    // the coin label, "x" + balance
};

// The price check against the stored balance.
void sprawdzCene(World& swiat, const Widok& w, int cena);
// Pays the price from the stored balance and shows what is left.
void zaplac(World& swiat, const Widok& w, int cena);
// Buys the ammunition of `nazwa`: refills it, pays, equips the weapon and checks the price again.
// A name outside the table changes nothing; a balance short of the price (a stale buy button)
// spends nothing.
void kup(World& swiat, const Widok& w, const std::string& nazwa, int cena,
         const std::function<void(const std::string&)>& ustawBron);

}  // namespace kostka::game::sklep
