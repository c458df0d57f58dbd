#pragma once
// What crosses the wire between the clients of a match besides the remote calls and the streams
// (their rows are in game/net/): the game version, the room and player properties, and the
// objects created for every client by template name. The components that send or handle a
// message only call these; no name of the wire is written anywhere else.
#include <cstdint>
#include <string>

#include "engine/math.h"
#include "platform/net/value.h"
#include "platform/room/client.h"
#include "platform/room/templates.h"

namespace kostka {
class GameObject;
class Network;
class NetworkView;
}  // namespace kostka

namespace kostka::game::siec {

inline constexpr const char* kWersjaGry = "v4.2";
inline constexpr int32_t kMaksGraczy = 8;

// Room properties.
inline constexpr const char* kTryb = "m";    // text: "0" capture the flag, "1", "2" deathmatch
inline constexpr const char* kCzas = "c";    // float: remaining time shown
inline constexpr const char* kStart = "st";  // double: match start on the service clock
inline constexpr const char* kCzerwoni = "red";
inline constexpr const char* kNiebiescy = "blue";
inline constexpr const char* kDlaKogoPkt = "dlaKogoPkt";  // int -1/0/1, or the scorer's name
inline constexpr const char* kKoniecGry = "koniecGry";    // bool
inline constexpr const char* kSufiksGracza = "_name";     // player name + this: int kills
// Player property: the team, 0 red, 1 blue.
inline constexpr const char* kKolorFlagi = "kolorFlagi";

inline constexpr const char* kPostac = "glownaPostac-Multiplayer";

// The options of a room made by the lobby: open, listed, 8 players, "m" = mode, "c" = 0.0f,
// the lobby lists "m" and "c".
room::RoomOptions opcjePokoju(const std::string& tryb);

// Typed reads of a property table; the fallback when the key is missing or of another type.
std::string tekst(const net::Table& t, const std::string& klucz, const std::string& inaczej = "");
int32_t liczba(const net::Table& t, const std::string& klucz, int32_t inaczej = 0);
bool prawda(const net::Table& t, const std::string& klucz, bool inaczej = false);
// "dlaKogoPkt" in its text form: "-1", "0", "1" or a name.
std::string dlaKogoPkt(const net::Table& t);

// ---- room property writers (whole table, guarded against concurrent writers, see Network)
// The character's start-up: a new score table in a fresh room, else only the player's own key.
void utworzWspolneWyniki(Network& net, const std::string& nazwaGracza);
// A team's point: "red" or "blue" += 1, "dlaKogoPkt" = 0 (red) or 1 (blue).
void punktDruzyny(Network& net, int druzyna);
// A single deathmatch kill: the player's key += 1, "dlaKogoPkt" = the name.
void punktGracza(Network& net, const std::string& nazwaGracza);
void koniecGry(Network& net);
// The master's time refresh: "c" = czas (and "koniecGry" when the time is out).
void odswiezCzas(Network& net, float czas, bool koniec);
// The match start, alone in a new table.
void ustawStart(Network& net, double start);
// The player's team.
void ustawKolorFlagi(Network& net, int druzyna);

// The character's own stream, in order, for the same tools while the character template does
// not observe a component that writes it: name and wire type of each value.
struct PoleStrumienia {
  const char* nazwa;
  net::ValueKind typ;
};
inline constexpr PoleStrumienia kStrumienPostaci[] = {
    {"mojaTex", net::ValueKind::Int},     {"nicknameStr", net::ValueKind::Text},
    {"rodzajFlagi", net::ValueKind::Int}, {"flagaAktywna", net::ValueKind::Int},
    {"nazwaAnim", net::ValueKind::Int},
};
// Animation indices of the character stream that tools cycle through.
inline constexpr int32_t kAnimPistolet = 0, kAnimIdle = 4, kAnimBiegnie = 5;
inline constexpr int32_t kBezFlagi = 3;  // "flagaAktywna": no flag in hand

// ---- objects created for every client
// Every template created below, with the most one player may hold at once: one character,
// which stays its player's. The room service refuses any other template (set as the list of
// the game's own server and of the objects a client builds, see room::setWireTemplates).
room::WireTemplates szablonySieci();
GameObject* stworzPostac(Network& net, Vec3 gdzie);
GameObject* stworzFlage(Network& net, bool niebieska, Vec3 gdzie);
// "krew", "iskry", "FxMissileExplosion"
GameObject* stworzEfekt(Network& net, const std::string& efekt, Vec3 gdzie);
// "bronie/granat", ... "bronie/nabojBazooki"
GameObject* stworzRzucany(Network& net, const std::string& bron, Vec3 gdzie, Quat obrot = {});
// "naboj", "FxMachinecunMuzzleFlash", "MissilePodMissileMulti"
GameObject* stworzPocisk(Network& net, const std::string& nazwa, Vec3 gdzie, Quat obrot);
GameObject* stworzBlok(Network& net, const std::string& nazwaBloku, Vec3 gdzie);
GameObject* stworzDoZebrania(Network& net, const std::string& tagBloku, Vec3 gdzie);
GameObject* stworzBota(Network& net, Vec3 gdzie);  // room-owned
// Destroys a replicated object on every client.
void zniszcz(Network& net, GameObject& obiekt);

}  // namespace kostka::game::siec
