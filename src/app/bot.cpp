// `kostka bot --server HOST:PORT --bots N [--mode M] [--seconds S]`: headless players of the
// game against a running room service (one node or any node of a cluster). Prints the figures;
// the last line is the load generator's JSON summary with the join latencies added. Exits
// non-zero when a bot failed or a message was lost or misdelivered.
//
// The bots do not run the game's scenes (a world per player would not fit hundreds of players
// in one process); they send the game's own messages, built here from its wire module: the
// game version, the room options of the lobby, the character template, the streams laid out
// from the stream descriptions of the components the character template observes, and the
// kill flow's remote calls and score properties.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "app/command.h"
#include "bridge/stream_description.h"
#include "engine/log.h"
#include "engine/reflection.h"
#include "engine/resources.h"
#include "game/multiplayer/siec.h"
#include "game/net/wywolania.h"
#include "platform/loadtest/bot.h"

namespace kostka::app {
namespace {

namespace siec = game::siec;
using net::Value;
using net::ValueKind;

struct Field {
  std::string name;
  ValueKind kind;
};

// The streams of the character template as the game writes them: the observed components'
// descriptions in order, then the character's own stream while no observed component has it.
std::vector<Field> characterStream(std::string* warning) {
  std::vector<Field> fields;
  Resources resources;
  std::string error;
  const auto json = resources.templateJson(siec::kPostac, &error);
  if (!json) *warning = error;
  for (const auto& component :
       json ? json->value("components", nlohmann::json::array()) : nlohmann::json::array()) {
    if (component.value("type", "") != "NetworkView") continue;
    for (const auto& observed : component.value("observe", nlohmann::json::array())) {
      std::string type = observed.get<std::string>();
      if (const size_t hash = type.find('#'); hash != std::string::npos)
        type = type.substr(hash + 1);
      const TypeInfo* info = TypeRegistry::instance().find(type);
      const StreamDescription* d = info ? streamDescriptionOf(*info) : nullptr;
      if (!d) continue;
      // The bot writes as a client from before the optional values: it leaves them out.
      for (const StreamEntry& e : d->entries)
        if (!e.optional) fields.push_back({e.name, e.kind});
    }
  }
  const bool hasCharacter = std::any_of(fields.begin(), fields.end(), [](const Field& f) {
    return f.name == siec::kStrumienPostaci[0].nazwa;
  });
  if (!hasCharacter)
    for (const siec::PoleStrumienia& p : siec::kStrumienPostaci) fields.push_back({p.nazwa, p.typ});
  return fields;
}

Value zeroOf(ValueKind kind) {
  switch (kind) {
    case ValueKind::Byte:
      return net::byteValue(0);
    case ValueKind::Bool:
      return Value(false);
    case ValueKind::Int:
      return Value(int32_t(0));
    case ValueKind::Float:
      return Value(0.0f);
    case ValueKind::Double:
      return Value(0.0);
    case ValueKind::Text:
      return Value(std::string());
    case ValueKind::Vec3:
      return Value(Vec3());
    case ValueKind::Quat:
      return Value(Quat::identity());
    case ValueKind::Array:
      return Value(net::Array());
    case ValueKind::Table:
      return Value(net::Table());
    case ValueKind::Nil:
      break;
  }
  return Value();
}

// A bot's value of one stream field: what a player of the game would show.
Value valueOf(const Field& f, const room::BotState& me) {
  if (f.name == "nazwaWybranejBroni") return Value("pistolet");
  if (f.name == "mojaTex") return Value(int32_t(me.index % 6));
  if (f.name == "nicknameStr") return Value(me.name);
  if (f.name == "rodzajFlagi") return Value(int32_t(me.team));
  if (f.name == "flagaAktywna") return Value(me.mode == "0" ? int32_t(me.team) : siec::kBezFlagi);
  if (f.name == "nazwaAnim") return Value(int32_t(me.animation));
  return zeroOf(f.kind);
}

room::BotGame gameMessages(std::string* warning) {
  room::BotGame g;
  g.appVersion = siec::kWersjaGry;
  g.characterTemplate = siec::kPostac;
  g.modeKey = siec::kTryb;
  g.roomOptions = siec::opcjePokoju;
  g.roomNamePrefix = "room";
  const std::vector<Field> fields = characterStream(warning);
  for (const Field& f : fields) g.streamKinds.push_back(f.kind);
  g.stream = [fields](const room::BotState& me) {
    net::Array values;
    for (const Field& f : fields) values.push_back(valueOf(f, me));
    return values;
  };
  g.animations = {siec::kAnimIdle, siec::kAnimBiegnie, siec::kAnimPistolet};
  g.playerProperties = [](const room::BotState& me) {
    return net::Table{{siec::kKolorFlagi, Value(int32_t(me.team))}};
  };
  g.hitCall = siec::graczDostalOdInnegoGracza.name();
  g.deathCall = siec::zniszczColl.name();
  g.statsCall = siec::aktualnijStats.name();
  // As the dead player's client scores: the other team in team deathmatch, the killer in
  // single deathmatch, nothing in capture the flag (the flags score there).
  g.scoreChange = [](const net::Table& room, const room::BotState& dead,
                     const std::string& killer) {
    net::Table change;
    if (dead.mode == "1") {
      const char* other = dead.team != 0 ? siec::kCzerwoni : siec::kNiebiescy;
      change[other] = Value(siec::liczba(room, other) + 1);
      change[siec::kDlaKogoPkt] = Value(int32_t(dead.team != 0 ? 0 : 1));
    } else if (dead.mode == "2") {
      const std::string key = killer + siec::kSufiksGracza;
      change[key] = Value(siec::liczba(room, key) + 1);
      change[siec::kDlaKogoPkt] = Value(killer);
    }
    return change;
  };
  return g;
}

room::BotOptions options;
std::string appVersion = siec::kWersjaGry;

int runBots() {
  log::setQuiet(true);  // keep standard output to the figures
  std::string warning;
  room::BotGame game = gameMessages(&warning);
  if (!warning.empty())
    std::fprintf(stderr, "bot: the character template: %s; its streams are left out\n",
                 warning.c_str());
  game.appVersion = appVersion;
  const room::BotResult r = room::runBots(game, options);
  std::printf("%s\n", r.json().c_str());
  std::fflush(stdout);
  return r.errors() == 0 && r.players > 0 ? 0 : 1;
}

void configure(CLI::App& cmd) {
  cmd.footer(
      "The bots send the game's own messages, built from its wire module (names, room options, "
      "the streams of the components the character template observes), without running its "
      "scenes. Each stream carries three values more (sender, sequence, send time) for the "
      "latency, which game clients do not read.");
  cmd.add_option("--server", options.server, "HOST:PORT of the room service (any node)")
      ->required();
  cmd.add_option("--bots", options.bots, "Players")->capture_default_str();
  cmd.add_option("--mode", options.mode,
                 "Match mode: 0 capture the flag, 1 team deathmatch, 2 single deathmatch")
      ->capture_default_str()
      ->check(CLI::IsMember({"0", "1", "2"}));
  cmd.add_option("--seconds", options.seconds, "Seconds to measure")->capture_default_str();
  cmd.add_option("--hz", options.hz,
                 "Character stream messages per player per second (the game writes 10)")
      ->capture_default_str();
  cmd.add_option("--hits-hz", options.hitsHz, "Hits on another player per player per second")
      ->capture_default_str();
  cmd.add_option("--join-rate", options.joinRate, "Players entering the lobby per second")
      ->capture_default_str();
  cmd.add_option("--threads", options.threads,
                 "Client threads of each process (default: from the cores)");
  cmd.add_option("--procs", options.procs,
                 "Processes the bots are spread over (a share of the bots and of the join rate "
                 "each; their figures are merged)")
      ->check(CLI::Range(1, 64))
      ->capture_default_str();
  cmd.add_option("--app-version", appVersion, "Game version to send")->capture_default_str();
  cmd.add_flag("--quiet", options.quiet, "No progress lines");
}

const bool registered = registerCommand(
    {"bot", "Headless players of the game against a room service; prints its figures", configure,
     runBots});

}  // namespace
}  // namespace kostka::app
