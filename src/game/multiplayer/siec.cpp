#include "game/multiplayer/siec.h"

#include "bridge/network.h"
#include "bridge/network_view.h"
#include "engine/globals.h"
#include "engine/world.h"
#include "game/core/trafienie.h"
#include "game/net/wywolania.h"

namespace kostka::game::siec {

room::RoomOptions opcjePokoju(const std::string& tryb) {
  room::RoomOptions o;
  o.open = true;
  o.visible = true;
  o.maxPlayers = kMaksGraczy;
  // The score keys are left out on purpose: utworzWspolneWyniki takes a missing kCzerwoni as the
  // mark of a fresh room.
  o.properties[kTryb] = net::Value(tryb);
  o.properties[kCzas] = net::Value(0.0f);
  // Only the properties named here are meant for the lobby; the room list reads the mode from them
  // before anyone joins.
  o.lobbyProperties = {kTryb, kCzas};
  return o;
}

// The stored type must match exactly. A key holding an int32 gives the fallback here, just as a
// missing key does, and liczba and prawda follow the same rule.
std::string tekst(const net::Table& t, const std::string& klucz, const std::string& inaczej) {
  auto it = t.find(klucz);
  const std::string* s = it == t.end() ? nullptr : it->second.as<std::string>();
  return s ? *s : inaczej;
}

int32_t liczba(const net::Table& t, const std::string& klucz, int32_t inaczej) {
  auto it = t.find(klucz);
  const int32_t* i = it == t.end() ? nullptr : it->second.as<int32_t>();
  return i ? *i : inaczej;
}

bool prawda(const net::Table& t, const std::string& klucz, bool inaczej) {
  auto it = t.find(klucz);
  const bool* b = it == t.end() ? nullptr : it->second.as<bool>();
  return b ? *b : inaczej;
}

// The value has two types: a team number from punktDruzyny or a player name from punktGracza. Both
// come back as text, so a fresh room gives "-1" and a point for blue gives "1".
std::string dlaKogoPkt(const net::Table& t) {
  auto it = t.find(kDlaKogoPkt);
  if (it == t.end()) return "";
  if (const int32_t* i = it->second.as<int32_t>()) return std::to_string(*i);
  if (const std::string* s = it->second.as<std::string>()) return *s;
  return "";
}

// ---- room properties

void utworzWspolneWyniki(Network& net, const std::string& nazwaGracza) {
  const std::string klucz = nazwaGracza + kSufiksGracza;
  // The key is captured by value, so the edit does not depend on the caller's string still
  // existing when it runs.
  net.updateRoomProperties([klucz](net::Table& t) {
    if (!t.count(kCzerwoni)) {
      // A fresh room: the scores start here (the room's own keys stay as they are).
      t[kCzerwoni] = int32_t(0);
      t[kNiebiescy] = int32_t(0);
      t[kDlaKogoPkt] = int32_t(-1);
      t[kKoniecGry] = false;
      t[klucz] = int32_t(0);
      return true;
    }
    // A player whose key is already there keeps the score, and nothing is sent.
    if (t.count(klucz)) return false;
    t[klucz] = int32_t(0);
    return true;
  });
}

// Team 0 is red and any other number is blue. Score and receiver change in one update, so a client
// reacting to it finds both: with blue at 3, a point makes it 4 and sets kDlaKogoPkt to 1.
void punktDruzyny(Network& net, int druzyna) {
  net.updateRoomProperties([druzyna](net::Table& t) {
    const char* klucz = druzyna == 0 ? kCzerwoni : kNiebiescy;
    t[klucz] = liczba(t, klucz) + 1;
    t[kDlaKogoPkt] = int32_t(druzyna == 0 ? 0 : 1);
    return true;
  });
}

void punktGracza(Network& net, const std::string& nazwaGracza) {
  net.updateRoomProperties([nazwaGracza](net::Table& t) {
    const std::string klucz = nazwaGracza + kSufiksGracza;
    t[klucz] = liczba(t, klucz) + 1;
    // Stored as a string, unlike the team number, which is how dlaKogoPkt tells the two apart.
    t[kDlaKogoPkt] = nazwaGracza;
    return true;
  });
}

void koniecGry(Network& net) {
  // Every copy on every client reports the end once; only the first change is sent.
  net.updateRoomProperties([](net::Table& t) {
    if (prawda(t, kKoniecGry)) return false;
    t[kKoniecGry] = true;
    return true;
  });
}

void odswiezCzas(Network& net, float czas, bool koniec) {
  net.updateRoomProperties([czas, koniec](net::Table& t) {
    // The flag is only ever raised here; a later refresh with koniec false does not reopen a
    // finished match.
    if (koniec) t[kKoniecGry] = true;
    t[kCzas] = czas;
    return true;
  });
}

// The start does not depend on earlier content, so it is written directly. It is a double on the
// service's clock, as the script method below computes it.
void ustawStart(Network& net, double start) {
  net.setRoomProperties({{kStart, net::Value(start)}});
}

void ustawKolorFlagi(Network& net, int druzyna) {
  net.client().setPlayerProperties({{kKolorFlagi, net::Value(int32_t(druzyna))}});
}

// ---- objects

room::WireTemplates szablonySieci() {
  // Effects, shots and blocks come and go all match long: bounded only so that one player
  // cannot fill a room (20,000 objects) with one of them.
  constexpr size_t kWiele = 5000;
  return {
      {kPostac, 1, true},
      {"flaga_czerwona", 16},
      {"flaga_niebieska", 16},
      {"enemy 1_bot", 32},
      // The master's, one at each mark of the match scene (pojazdyMulti, stworyMulti).
      {"pojazdy/", 32},
      {"stwory/", 64},
      {"krew", kWiele},
      {"iskry", kWiele},
      {"FxMissileExplosion", kWiele},
      {"FxMachinecunMuzzleFlash", kWiele},
      {"naboj", kWiele},
      {"MissilePodMissileMulti", kWiele},
      {"bronie/", kWiele},
      {"szesciany/", kWiele},
      {"szescianyDoZebrania/", kWiele},
  };
}

namespace {
const bool zarejestrowane = (room::setWireTemplates(szablonySieci()), true);
}  // namespace

GameObject* stworzPostac(Network& net, Vec3 gdzie) {
  return net.instantiate(kPostac, gdzie, Quat(), 0);
}

// The room's, not the dying carrier's: a dropped flag stays when its carrier leaves the match,
// as it must until the other team takes it.
GameObject* stworzFlage(Network& net, bool niebieska, Vec3 gdzie) {
  return net.instantiateRoomObject(niebieska ? "flaga_niebieska" : "flaga_czerwona", gdzie, Quat(),
                                   0);
}

GameObject* stworzEfekt(Network& net, const std::string& efekt, Vec3 gdzie) {
  return net.instantiate(efekt, gdzie, Quat(), 0);
}

GameObject* stworzRzucany(Network& net, const std::string& bron, Vec3 gdzie, Quat obrot) {
  return net.instantiate(bron, gdzie, obrot, 0);
}

GameObject* stworzPocisk(Network& net, const std::string& nazwa, Vec3 gdzie, Quat obrot) {
  return net.instantiate(nazwa, gdzie, obrot, 0);
}

GameObject* stworzBlok(Network& net, const std::string& nazwaBloku, Vec3 gdzie) {
  // The block's name completes a resource path, so it must match the resource exactly; collectable
  // blocks use the same scheme under their own folder.
  return net.instantiate("szesciany/" + nazwaBloku, gdzie, Quat(), 0);
}

GameObject* stworzDoZebrania(Network& net, const std::string& tagBloku, Vec3 gdzie) {
  return net.instantiate("szescianyDoZebrania/" + tagBloku, gdzie, Quat(), 0);
}

GameObject* stworzBota(Network& net, Vec3 gdzie) {
  // A room object, like the flag, so the bot does not belong to the player whose client creates
  // it.
  return net.instantiateRoomObject("enemy 1_bot", gdzie, Quat(), 0);
}

void zniszcz(Network& net, GameObject& obiekt) {
  net.destroy(obiekt);
}

}  // namespace kostka::game::siec

namespace kostka::game {

// The room property writers, for scenario scripts and tools, on the room of the world they run.
KOSTKA_REGISTER_GLOBAL(siec) {
  t.method(
      "punktDruzyny", +[](World& w, int druzyna) { siec::punktDruzyny(Network::of(w), druzyna); });
  t.method(
      "punktGracza",
      +[](World& w, std::string nazwa) { siec::punktGracza(Network::of(w), nazwa); });
  t.method(
      "koniecGry", +[](World& w) { siec::koniecGry(Network::of(w)); });
  t.method(
      "utworzWspolneWyniki",
      +[](World& w, std::string nazwa) { siec::utworzWspolneWyniki(Network::of(w), nazwa); });
  t.property<int>("oczekujaceZmiany",
                  [](World& w) { return int(Network::of(w).pendingRoomUpdates()); });
  // A shot of the local player's weapon striking the replicated object with this view number,
  // through the one hit path, and a creature's bite on it.
  t.method(
      "trafWidok", +[](World& w, int widok) {
        if (NetworkView* v = Network::of(w).findView(widok)) {
          Trafienie strzal;
          strzal.bron = "pistolet";
          strzal.punkt = v->transform().position();
          traf(v->gameObject(), strzal);
        }
      });
  t.method(
      "ustawStartPrzed", +[](World& w, float sekund) {
        Network& net = Network::of(w);
        siec::ustawStart(net, net.client().time() - double(sekund));
      });
  t.method(
      "poprosOWidok",
      +[](World& w, int widok) { Network::of(w).client().requestOwnership(widok); });
  t.method(
      "stworzFlage", +[](World& w, bool niebieska, Vec3 gdzie) {
        siec::stworzFlage(Network::of(w), niebieska, gdzie);
      });
  t.method(
      "ugryzWidok", +[](World& w, int widok) {
        Network& net = Network::of(w);
        if (NetworkView* v = net.findView(widok)) siec::graczDostalOdBota.send(net, *v);
      });
}

}  // namespace kostka::game
