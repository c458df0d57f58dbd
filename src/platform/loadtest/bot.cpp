/*
 * Simulates a crowd of players against a room service and measures how well it relays. Each Bot
 * connects, joins or makes a room, creates a character and then sends stream updates and hits,
 * while its listener callbacks check and count what the others sent. steer() moves one shared
 * phase from Setup through Measuring and Draining to Done, and the worker threads of runHere()
 * read it to decide what their bots do. runBots() does this in one process, or through runSpread()
 * in forked ones that report back over pipes; both ways yield a ProcessResult, from which the
 * BotResult is computed.
 */
#include "platform/loadtest/bot.h"

#include <fmt/format.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <thread>
#include <unordered_map>

#include "platform/loadtest/measure.h"

namespace kostka::room {

namespace {

using net::Array;
using net::Value;
using net::ValueKind;

// The phase only moves forward. Workers call play() only in Measuring, and Done ends every loop
// that watches the phase.
enum Phase : int { Setup, Measuring, Draining, Done };

// Size of Control::settled, one slot per process. runBots() clamps `procs` to it, which keeps a
// process's slot index in range.
constexpr int kMaxProcs = 64;

// How a run goes on, set by the process that steers it and read by every bot thread, also of
// the other bot processes (`--procs`: in memory all of them map).
struct Control {
  std::atomic<int> phase{Setup};
  std::atomic<double> measureStart{0};
  std::atomic<int> settled[kMaxProcs]{};  // bots in with every character seen, or failed
};

// Forked bot processes each get a copy of this; only what `control` points to is common to them.
// `failuresTold` therefore limits the messages per process, not per run.
struct Shared {
  const BotGame* game = nullptr;
  BotOptions options;
  std::string address;
  uint16_t port = 0;
  Control* control = nullptr;
  std::atomic<int> failuresTold{0};
};

// Tally::merge() cannot know the fields added here, so runHere() and runSpread() add them by hand,
// and writeResult() and readResult() carry them. A new field has to be handled in all four.
struct Counters : Tally {
  uint64_t expected = 0, deaths = 0;
  Histogram joinDirect, joinRedirected;
};

// Where a bot is in the lobby flow.
enum class Step { Waiting, Connecting, Lobby, Joining, Retrying, InRoom, Failed };

constexpr int kJoinAttempts = 10;
// The measuring tail after the game's values: sender index, sequence number, send time.
constexpr size_t kTail = 3;

struct Bot : RoomListener {
  RoomClient client{this};
  Shared* shared = nullptr;
  // Belongs to one worker thread and is shared by that worker's bots, so it needs no lock or
  // atomics.
  Counters* counters = nullptr;
  BotState me;
  double startAt = 0;
  Step step = Step::Waiting;
  double joinAsked = 0, retryAt = 0;
  int attempts = 0;
  int32_t view = 0;
  struct Character {
    int32_t owner = 0;
    int sender = -1;  // the owning bot's index, from its player name
  };
  std::unordered_map<int32_t, Character> characters;  // the others', by view
  int hp = 100;
  double nextStream = 0, nextHit = 0;
  int32_t streamSeq = 0;
  std::unordered_map<int, int32_t> lastStream;  // by sender index
  std::mt19937 random;

  const BotGame& game() const { return *shared->game; }
  bool measuring() const { return shared->control->phase.load() == Measuring; }
  // True with a character of its own and one known character per other player: in a room of 4,
  // `characters` must hold 3. A newcomer makes it false again until its character appears, so the
  // number of settled bots can drop as well as rise.
  bool ready() const {
    return step == Step::InRoom && view != 0 && characters.size() + 1 == client.players().size();
  }
  bool settled() const { return ready() || step == Step::Failed; }
  int others() const { return int(client.players().size()) - 1; }

  void fail(const std::string& why) {
    // One breakdown may be reported by several callbacks; a bot that has already failed is not
    // counted again.
    if (step == Step::Failed) return;
    // Said even when quiet, but only the first few: a dead server fails every bot at once.
    if (shared->failuresTold.fetch_add(1) < 10) fmt::print(stderr, "bot: {} {}\n", me.name, why);
    ++counters->failures;
    step = Step::Failed;
  }

  // ---- the lobby flow
  void begin() {
    ConnectOptions c;
    c.address = shared->address;
    c.port = shared->port;
    c.appVersion = game().appVersion;
    c.playerName = me.name;
    step = Step::Connecting;
    if (!client.connect(c)) fail("could not start connecting");
  }
  void connectedToMaster() override {
    if (!client.joinLobby()) fail("could not join the lobby");
  }
  void joinedLobby() override {
    // Only a bot that was waiting for the lobby asks for a room here. One in Retrying keeps its
    // pause, and one in Joining does not ask twice.
    if (step == Step::Connecting || step == Step::Lobby) ask();
  }
  void ask() {
    net::Table match{{game().modeKey, Value(me.mode)}};
    // Bot 17 offers the prefix with "17" first, then with "17-1", "17-2" and so on, so a name that
    // was refused is not offered again.
    const std::string name =
        attempts == 0 ? fmt::format("{}{}", game().roomNamePrefix, me.index)
                      : fmt::format("{}{}-{}", game().roomNamePrefix, me.index, attempts);
    // Set anew by each request, so the join time covers the last attempt only, without earlier
    // refusals and pauses.
    joinAsked = steadySeconds();
    step = Step::Joining;
    if (!client.joinRandomOrCreateRoom(match, name, game().roomOptions(me.mode)))
      fail("could not ask for a room");
  }
  void joinRoomFailed(JoinError, const std::string& why) override {
    // A room that filled up or a name taken meanwhile: ask again, as a player would.
    if (++attempts >= kJoinAttempts) return fail("found no room: " + why);
    step = Step::Retrying;
    // The pause grows by 50 ms per refusal: 50 ms after the first, 450 ms after the ninth. The
    // tenth fails the bot. The worker loop calls retry() once this time has passed.
    retryAt = steadySeconds() + 0.05 * attempts;
  }
  void retry() {
    if (client.inLobby()) return ask();
    // A failed redirect leaves the client on the other node, outside its lobby.
    step = Step::Lobby;
    // joinedLobby() makes the next request, and does so only because `step` is already Lobby.
    if (!client.joinLobby()) fail("could not join the lobby again");
  }
  void connectionFailed(const std::string& why) override { fail("could not connect: " + why); }
  void disconnected(const std::string& why) override {
    // At Done the bots leave on purpose, so a connection that ends then is no failure.
    if (shared->control->phase.load() != Done) fail("lost its connection: " + why);
  }

  void joinedRoom() override {
    const double took = (steadySeconds() - joinAsked) * 1000.0;
    (client.nodeRedirectsFollowed() > 0 ? counters->joinRedirected : counters->joinDirect)
        .add(took);
    // The player list includes the bot itself: the first to arrive sees 1 player and takes team 0,
    // the second sees 2 and takes team 1, and so on in turn.
    me.team = client.players().size() % 2 == 1 ? 0 : 1;
    if (game().playerProperties) client.setPlayerProperties(game().playerProperties(me));
    std::uniform_real_distribution<float> spot(-20.f, 20.f);
    view = client.createObject(game().characterTemplate, Vec3(spot(random), 1.f, spot(random)),
                               Quat::identity(), 0);
    if (view == 0) return fail("could not create its character");
    step = Step::InRoom;
  }
  void objectCreated(const View& v) override {
    if (v.templateName != game().characterTemplate) return;
    Character c{v.owner, -1};
    // With an owner that is not in the player list or is no bot, `sender` stays -1. No bot sends
    // that as its index, so streams for such a character count as misdelivered.
    if (const Player* p = client.findPlayer(v.owner)) c.sender = senderIndex(p->name);
    characters[v.number] = c;
  }
  void objectDestroyed(int32_t v) override { characters.erase(v); }
  // "bot17" -> 17; -1 for a player that is no bot of this run.
  static int senderIndex(const std::string& name) {
    if (name.size() <= 3 || name.compare(0, 3, "bot") != 0) return -1;
    int i = 0;
    for (size_t k = 3; k < name.size(); ++k) {
      if (name[k] < '0' || name[k] > '9') return -1;
      i = i * 10 + (name[k] - '0');
    }
    return i;
  }

  // ---- the match
  void play(double now) {
    if (step != Step::InRoom) return;
    const BotOptions& o = shared->options;
    // The deadline advances by a fixed period rather than from `now`, so a late pass is made up by
    // the next ones and the average rate holds. At 20 Hz the deadlines lie 50 ms apart. One call
    // sends at most one update.
    if (now >= nextStream) {
      nextStream += 1.0 / o.hz;
      // Idle, running and firing in turn, a second each.
      if (!game().animations.empty())
        me.animation =
            game()
                .animations[size_t(streamSeq / std::max(1, int(o.hz))) % game().animations.size()];
      Array values = game().stream(me);
      // streamReceived() reads this tail by position and type: int32_t, int32_t, double. Changing
      // the order or a type here makes receivers count every update as misdelivered unless kTail
      // and the reads there change too.
      values.push_back(Value(int32_t(me.index)));
      values.push_back(Value(streamSeq++));
      values.push_back(Value(steadySeconds()));
      if (client.sendStream(view, values)) count(others());
    }
    if (now >= nextHit && !characters.empty()) {
      nextHit += 1.0 / o.hitsHz;
      auto it = characters.begin();
      std::advance(it, std::uniform_int_distribution<size_t>(0, characters.size() - 1)(random));
      // Goes to the character's owner alone, who applies the damage in its own remoteCall(), so
      // one receiver is expected. The argument must equal the sender number the receiver is told,
      // or the hit counts as misdelivered.
      if (client.callPlayer(it->first, game().hitCall, it->second.owner,
                            {Value(client.localPlayerNumber())}))
        count(1);
    }
  }
  // Each receiver that gets the message adds one to `delivered`, so `expected` minus `delivered`
  // is the loss. With an empty player list others() is -1, which would turn into a huge unsigned
  // number without the max.
  void count(int receivers) {
    ++counters->sent;
    counters->expected += uint64_t(std::max(0, receivers));
  }

  void streamReceived(int32_t v, const Array& values, const CallInfo&) override {
    auto c = characters.find(v);
    const std::vector<ValueKind>& kinds = game().streamKinds;
    // The size is checked before anything is indexed, and the loop stops at the first value of the
    // wrong kind, so the reads of the tail below stay in range.
    bool fits = c != characters.end() && values.size() == kinds.size() + kTail;
    for (size_t i = 0; fits && i < kinds.size(); ++i) fits = values[i].kind() == kinds[i];
    const int32_t* from = fits ? values[kinds.size()].as<int32_t>() : nullptr;
    const int32_t* seq = fits ? values[kinds.size() + 1].as<int32_t>() : nullptr;
    const double* sent = fits ? values[kinds.size() + 2].as<double>() : nullptr;
    // The index in the message must be that of the bot owning the view it arrived on, which
    // exposes an update delivered under the wrong character.
    if (!from || !seq || !sent || *from != c->second.sender) {
      ++counters->misdelivered;
      return;
    }
    // emplace() leaves an existing entry as it is, and the starting -1 lets sequence number 0
    // pass. For 5, 7, 6 the jump to 7 is accepted, 6 counts as out of order, and the max keeps the
    // last number at 7.
    auto [last, fresh] = lastStream.emplace(*from, -1);
    if (*seq <= last->second) ++counters->outOfOrder;  // may skip, never go back
    last->second = std::max(last->second, *seq);
    if (*sent < shared->control->measureStart.load()) return;
    ++counters->delivered;
    counters->latency.add((steadySeconds() - *sent) * 1000.0);
  }

  void remoteCall(int32_t v, const std::string& method, const Array& args,
                  const CallInfo& info) override {
    const int32_t* number = args.size() == 1 ? args[0].as<int32_t>() : nullptr;
    if (method == game().hitCall && v == view && number && *number == info.sender) {
      ++counters->delivered;
      // A hit that arrives in Draining still counts as delivered but does no damage, so it sets
      // off no further messages while the run winds down.
      if (measuring()) hit(*number);
    } else if (method == game().deathCall && characters.count(v) && number) {
      ++counters->delivered;
      // Every other client credits the killer once.
      if (measuring() && client.findPlayer(*number) &&
          client.callPlayer(v, game().statsCall, *number))
        count(1);
    } else if (method == game().statsCall && args.empty()) {
      ++counters->delivered;
    } else {
      ++counters->misdelivered;
    }
  }
  void hit(int32_t by) {
    // 5 to 9 points a hit, so a bot at 100 dies after 12 to 20 hits.
    hp -= std::uniform_int_distribution<int>(5, 9)(random);
    if (hp > 0) return;
    // Dead: the others hear of it, the score changes, and the bot plays on at full health
    // (a player would leave and come back; the bot keeps the load steady).
    hp = 100;
    ++counters->deaths;
    if (client.call(view, game().deathCall, CallTarget::OthersBuffered, {Value(by)}))
      count(others());
    const Player* killer = client.findPlayer(by);
    // The killer may have left the room by now, and a game may have no score; an empty table means
    // there is nothing to change.
    if (game().scoreChange && killer) {
      const net::Table change = game().scoreChange(client.roomProperties(), me, killer->name);
      if (!change.empty()) client.setRoomProperties(change);
    }
  }
};

}  // namespace

std::string BotResult::json() const {
  std::string perNode;
  // Builds the inside of a JSON object, address to number of bots, with a comma before all but the
  // first entry. The braces around it come from the doubled ones in the format string below, which
  // fmt prints as single braces.
  for (const auto& [address, count] : nodes)
    perNode += fmt::format("{}\"{}\": {}", perNode.empty() ? "" : ", ", address, count);
  return summaryJson(
      rooms, players, deliveredPerSecond, p50Ms, p99Ms, -1, errors(),
      fmt::format("\"joins_direct\": {}, \"join_direct_p50_ms\": {:.3f}, "
                  "\"join_direct_p99_ms\": {:.3f}, \"joins_redirected\": {}, "
                  "\"join_redirected_p50_ms\": {:.3f}, \"join_redirected_p99_ms\": {:.3f}, "
                  "\"deaths\": {}, \"nodes\": {{{}}}",
                  direct.count, direct.p50Ms, direct.p99Ms, redirected.count, redirected.p50Ms,
                  redirected.p99Ms, deaths, perNode));
}

namespace {

// What the bots of one process counted.
struct ProcessResult {
  Counters counters;
  std::set<std::string> rooms;
  std::map<std::string, int> nodes;
  int players = 0;
};

// Runs bots [first, first + count) in this process, joining at `joinRate` a second, until the
// run is done; `proc` is this process's place in the control's counts.
ProcessResult runHere(Shared& shared, int first, int count, double joinRate, int proc) {
  const BotOptions& o = shared.options;
  Control& control = *shared.control;
  const int cores = int(std::max(2u, std::thread::hardware_concurrency()));
  // Without a `threads` option, 4 cores give 1 thread, 8 give 5, and 11 or more give 8, but never
  // more threads than bots. hardware_concurrency() may return 0, which the max above covers.
  const int threads =
      std::min(std::max(1, count), o.threads > 0 ? o.threads : std::clamp(cores - 3, 1, 8));
  const double begin = steadySeconds();
  std::vector<std::unique_ptr<Bot>> bots;
  // Must not be resized from here on: the bots keep pointers to its elements.
  std::vector<Counters> counters{size_t(threads)};
  for (int i = 0; i < count; ++i) {
    auto b = std::make_unique<Bot>();
    b->shared = &shared;
    // The same split as the workers' stride below, so one thread alone writes each Counters. With
    // 3 threads, worker 1 has bots 1, 4, 7 and so on.
    b->counters = &counters[size_t(i % threads)];
    b->me.index = first + i;
    b->me.name = fmt::format("bot{}", first + i);
    b->me.mode = o.mode;
    b->startAt = begin + double(i) / joinRate;
    // Seeded from the bot's number in the whole run, so bots of different processes draw different
    // sequences and a bot draws the same one in each run.
    b->random.seed(uint32_t(first + i) * 2654435761u + 1);
    bots.push_back(std::move(b));
  }

  // Per worker: bots settled (in with every other character seen, or failed), and at the
  // start of the measurement the rooms and nodes of the ready ones.
  std::vector<std::atomic<int>> settled(static_cast<size_t>(threads));
  struct Seen {
    std::set<std::string> rooms;
    std::map<std::string, int> nodes;
    int players = 0;
  };
  std::vector<Seen> seen(static_cast<size_t>(threads));
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      pthread_setname_np(pthread_self(), "bots");
      std::vector<Bot*> mine;
      for (size_t i = size_t(t); i < bots.size(); i += size_t(threads))
        mine.push_back(bots[i].get());
      bool started = false;
      while (control.phase.load() != Done) {
        const double now = steadySeconds();
        const int phase = control.phase.load();
        if (phase == Setup) {
          int n = 0;
          for (Bot* b : mine) {
            // begin() and retry() are called in Setup only, so no bot starts connecting once the
            // measurement is on.
            if (b->step == Step::Waiting && now >= b->startAt) b->begin();
            if (b->step == Step::Retrying && now >= b->retryAt) b->retry();
            n += b->settled();
          }
          settled[size_t(t)] = n;
        }
        // Done once per worker, and at the agreed start time rather than when the phase is first
        // noticed, so all workers and processes begin together.
        if (phase == Measuring && !started && now >= control.measureStart.load()) {
          started = true;
          for (Bot* b : mine) {
            if (!b->ready()) continue;
            ++seen[size_t(t)].players;
            seen[size_t(t)].rooms.insert(b->client.roomName());
            ++seen[size_t(t)].nodes[b->client.nodeAddress()];
            // Spread the senders over one interval, as real clients would be.
            b->nextStream = now + spreadStart(b->me.index, 97, o.hz);
            b->nextHit = now + spreadStart(b->me.index, 101, o.hitsHz);
          }
        }
        for (Bot* b : mine) {
          if (started && phase == Measuring) b->play(now);
          // Runs in every phase before Done: joining needs it during Setup, and Draining consists
          // of nothing else.
          b->client.service();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
      sayGoodbye(mine);
    });
  }
  // This thread only adds up its workers' counts and passes them to steer(), which may be running
  // in another process.
  while (control.phase.load() != Done) {
    int n = 0;
    for (auto& c : settled) n += c.load();
    control.settled[proc] = n;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  for (auto& w : workers) w.join();
  // The bots point into `counters`, which is declared after them and would otherwise be destroyed
  // before them on return.
  bots.clear();

  ProcessResult r;
  for (size_t t = 0; t < counters.size(); ++t) {
    const Counters& c = counters[t];
    r.counters.merge(c);
    r.counters.expected += c.expected;
    r.counters.deaths += c.deaths;
    r.counters.joinDirect.merge(c.joinDirect);
    r.counters.joinRedirected.merge(c.joinRedirected);
    r.rooms.insert(seen[t].rooms.begin(), seen[t].rooms.end());
    for (const auto& [node, n] : seen[t].nodes) r.nodes[node] += n;
    r.players += seen[t].players;
  }
  return r;
}

// Everyone in (held a moment, so that the last arrivals' characters are seen everywhere),
// then measure, then let the last messages arrive. False when some bots were not in in time.
bool steer(Control& control, int bots, double setupEnd, double seconds,
           const std::function<void(const std::string&)>& say, double& start, double& end) {
  const double begin = steadySeconds();
  auto settledCount = [&] {
    int n = 0;
    for (auto& s : control.settled) n += s.load();
    return n;
  };
  double allSince = 0;
  while (steadySeconds() < setupEnd) {
    const double now = steadySeconds();
    // `allSince` is 0 while someone is missing. The full count has to hold for 0.3 s without a
    // break; a drop starts the wait again. Failed bots count as settled, so they do not hold up
    // the run until `setupEnd`.
    if (settledCount() < bots)
      allSince = 0;
    else if (allSince == 0)
      allSince = now;
    else if (now - allSince >= 0.3)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const int in = settledCount();
  if (in < bots)
    fmt::print(stderr, "bot: {} of {} bots were not in a room with every character seen in time\n",
               bots - in, bots);
  say(fmt::format("in their rooms after {:.1f} s; measuring", steadySeconds() - begin));
  start = steadySeconds() + 0.1;
  // Has to be stored before the phase: a worker that sees Measuring reads the start time at once,
  // and a leftover 0 would let it begin too early.
  control.measureStart = start;
  control.phase = Measuring;
  // The 0.1 s is the lead given to `start`, so `end - start` comes to about `seconds`.
  std::this_thread::sleep_until(std::chrono::steady_clock::now() +
                                std::chrono::duration<double>(0.1 + seconds));
  end = steadySeconds();
  control.phase = Draining;
  std::this_thread::sleep_for(std::chrono::seconds(1));
  control.phase = Done;
  return in >= bots;
}

// A bot process's report to the one that started it, after the run:
//   "tally SENT DELIVERED MISDELIVERED OUT_OF_ORDER FAILURES EXPECTED DEATHS PLAYERS", three
//   "histogram" lines (the relay latency, direct joins, redirected joins), "room NAME" per
//   room, "node COUNT ADDRESS" per node, "end".
void writeResult(FILE* out, const ProcessResult& r) {
  const Counters& c = r.counters;
  std::fprintf(out, "tally %llu %llu %llu %llu %llu %llu %llu %d\n", (unsigned long long)c.sent,
               (unsigned long long)c.delivered, (unsigned long long)c.misdelivered,
               (unsigned long long)c.outOfOrder, (unsigned long long)c.failures,
               (unsigned long long)c.expected, (unsigned long long)c.deaths, r.players);
  // The lines carry no names; readResult() tells the three apart by their order alone.
  for (const Histogram* h : {&c.latency, &c.joinDirect, &c.joinRedirected}) writeHistogram(out, *h);
  for (const std::string& room : r.rooms) std::fprintf(out, "room %s\n", room.c_str());
  for (const auto& [node, n] : r.nodes) std::fprintf(out, "node %d %s\n", n, node.c_str());
  std::fprintf(out, "end\n");
  // A bot process leaves through _exit(), which does not flush stdio, so the report would be lost
  // without this.
  std::fflush(out);
}

// Accepts only a complete report, with all three histograms and the closing "end". On false, as
// when the process died while writing, `r` may be partly filled and must not be used.
bool readResult(FILE* in, ProcessResult& r) {
  std::string line;
  int histograms = 0;
  Counters& c = r.counters;
  Histogram* h[] = {&c.latency, &c.joinDirect, &c.joinRedirected};
  while (readLine(in, line)) {
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "tally") {
      unsigned long long v[7] = {};
      for (unsigned long long& x : v) words >> x;
      words >> r.players;
      c.sent = v[0], c.delivered = v[1], c.misdelivered = v[2], c.outOfOrder = v[3];
      c.failures = v[4], c.expected = v[5], c.deaths = v[6];
    } else if (word == "histogram") {
      if (histograms >= 3 || !readHistogram(words, *h[histograms])) return false;
      ++histograms;
    } else if (word == "room") {
      r.rooms.insert(line.substr(5));
    } else if (word == "node") {
      int n = 0;
      words >> n;
      std::string address;
      // The address is the rest of the line, which is why the count is written before it.
      std::getline(words >> std::ws, address);
      r.nodes[address] += n;
    } else if (word == "end") {
      return histograms == 3;
    }
  }
  return false;
}

// --procs N: the bots are spread over N child processes (a share each, named and numbered as
// in one process, so they meet in rooms as one crowd would), steered through shared memory;
// each sends back what it counted. Null when the processes could not be started.
std::unique_ptr<ProcessResult> runSpread(Shared& shared, int procs, double setupEnd,
                                         const std::function<void(const std::string&)>& say,
                                         double& start, double& end, bool& allIn) {
  const BotOptions& o = shared.options;
  // An anonymous shared mapping stays the same memory across fork(), so it has to exist before the
  // first child. The Control is built in it by hand and likewise destroyed by hand at the end.
  void* memory =
      mmap(nullptr, sizeof(Control), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return nullptr;
  Control* control = new (memory) Control();
  shared.control = control;
  std::vector<pid_t> children;
  std::vector<FILE*> results;
  bool failed = false;
  for (int i = 0; i < procs && !failed; ++i) {
    // 10 bots over 3 processes start at 0, 3 and 6, giving 3, 3 and 4 bots: no gap and no overlap.
    // The 64-bit product cannot overflow for large counts.
    const int first = int(int64_t(o.bots) * i / procs);
    const int count = int(int64_t(o.bots) * (i + 1) / procs) - first;
    int fds[2];
    if (pipe(fds) != 0) {
      failed = true;
      break;
    }
    // Text still in the buffers would be copied into the child and could be printed twice.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) {
      close(fds[0]);
      close(fds[1]);
      failed = true;
      break;
    }
    if (pid == 0) {
      close(fds[0]);
      prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlive the run
      std::signal(SIGINT, SIG_IGN);      // the parent ends the run
      for (FILE* f : results) std::fclose(f);
      // Each process joins its bots at its share of the rate, so together they reach `joinRate`.
      const ProcessResult r = runHere(shared, first, count, o.joinRate / procs, i);
      FILE* out = fdopen(fds[1], "w");
      if (out) writeResult(out, r);
      _exit(out ? 0 : 1);
    }
    // With the write end open here, readResult() would never see the end of the pipe if the child
    // died, and later children would inherit it too.
    close(fds[1]);
    children.push_back(pid);
    results.push_back(fdopen(fds[0], "r"));
  }
  std::unique_ptr<ProcessResult> total;
  if (!failed) {
    allIn = steer(*control, o.bots, setupEnd, o.seconds, say, start, end);
    total = std::make_unique<ProcessResult>();
  }
  // After a run this changes nothing. When a process could not be started, it releases the ones
  // already running, which would otherwise wait in Setup while the reads below block on them.
  control->phase = Done;
  for (size_t i = 0; i < results.size(); ++i) {
    ProcessResult r;
    // Read before waitpid(): a child whose report exceeds the pipe's buffer blocks until it is
    // read, so waiting first could hang both sides.
    const bool read = results[i] && readResult(results[i], r);
    if (results[i]) std::fclose(results[i]);
    int status = 0;
    waitpid(children[i], &status, 0);
    if (!total) continue;
    if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      fmt::print(stderr, "bot: bot process {} ended without its figures\n", i + 1);
      // A missing report adds one failure, however many bots the process had; the figures of the
      // others still count.
      ++total->counters.failures;
      continue;
    }
    total->counters.merge(r.counters);
    total->counters.expected += r.counters.expected;
    total->counters.deaths += r.counters.deaths;
    total->counters.joinDirect.merge(r.counters.joinDirect);
    total->counters.joinRedirected.merge(r.counters.joinRedirected);
    total->rooms.insert(r.rooms.begin(), r.rooms.end());
    for (const auto& [node, n] : r.nodes) total->nodes[node] += n;
    total->players += r.players;
  }
  control->~Control();
  munmap(memory, sizeof(Control));
  return total;
}

}  // namespace

BotResult runBots(const BotGame& game, const BotOptions& opts) {
  BotResult result;
  Shared shared;
  shared.game = &game;
  shared.options = opts;
  BotOptions& o = shared.options;
  o.bots = std::max(1, o.bots);
  // No more processes than bots, so each gets at least one. The lower bounds on the rates below
  // keep the divisions by them finite.
  o.procs = std::clamp(o.procs, 1, std::min(kMaxProcs, o.bots));
  o.hz = std::clamp(o.hz, 0.1, 1000.0);
  o.hitsHz = std::clamp(o.hitsHz, 0.01, 100.0);
  o.joinRate = std::clamp(o.joinRate, 1.0, 100000.0);
  auto say = [&](const std::string& s) {
    if (!o.quiet) fmt::print(stderr, "bot: {}\n", s);
  };
  // Splits at the last colon. atoi() gives 0 for a port without digits, which the range check then
  // refuses.
  const auto colon = o.server.rfind(':');
  const int port = colon == std::string::npos ? 0 : std::atoi(o.server.c_str() + colon + 1);
  if (colon == std::string::npos || colon == 0 || port < 1 || port > 65535) {
    fmt::print(stderr, "bot: --server must be HOST:PORT, not '{}'\n", o.server);
    result.failures = 1;
    return result;
  }
  shared.address = o.server.substr(0, colon);
  shared.port = uint16_t(port);
  raiseFileLimit();
  say(fmt::format("{} bots in mode \"{}\" at {} Hz for {} s against {}{}", o.bots, o.mode, o.hz,
                  o.seconds, o.server,
                  o.procs > 1 ? fmt::format(", from {} processes", o.procs) : std::string()));

  // The time all joins take at the given rate plus a minute: 200 bots at 50 a second get 4 + 60 =
  // 64 s.
  const double setupEnd = steadySeconds() + double(o.bots) / o.joinRate + 60;
  double start = 0, end = 0;
  bool allIn = true;
  ProcessResult here;
  const ProcessResult* r = &here;
  std::unique_ptr<ProcessResult> spread;
  if (o.procs > 1) {
    spread = runSpread(shared, o.procs, setupEnd, say, start, end, allIn);
    if (!spread) {
      fmt::print(stderr, "bot: could not start {} bot processes\n", o.procs);
      result.failures = 1;
      return result;
    }
    r = spread.get();
  } else {
    Control control;
    shared.control = &control;
    // steer() needs a thread of its own because runHere() returns only after Done. `allIn`,
    // `start` and `end` are written there and may be read only after the join.
    std::thread steering(
        [&] { allIn = steer(control, o.bots, setupEnd, o.seconds, say, start, end); });
    here = runHere(shared, 0, o.bots, o.joinRate, 0);
    steering.join();
  }

  const Counters& total = r->counters;
  result.expected = total.expected;
  result.deaths = total.deaths;
  result.nodes = r->nodes;
  result.players = r->players;
  result.sent = total.sent;
  result.delivered = total.delivered;
  result.misdelivered = total.misdelivered;
  result.outOfOrder = total.outOfOrder;
  // Bots that were merely late report no failure themselves, so a setup that ran out of time adds
  // one.
  result.failures = total.failures + (allIn ? 0 : 1);
  const Histogram& latency = total.latency;
  result.rooms = int(r->rooms.size());
  const double window = end - start;
  // The counts are unsigned, so a plain difference would wrap around if more was delivered than
  // expected.
  result.lost = result.expected > result.delivered ? result.expected - result.delivered : 0;
  result.deliveredPerSecond = window > 0 ? double(result.delivered) / window : 0;
  result.p50Ms = latency.percentile(0.50);
  result.p99Ms = latency.percentile(0.99);
  result.maxMs = latency.max;
  auto joins = [](const Histogram& h) {
    return JoinTimes{int(h.total), h.percentile(0.5), h.percentile(0.99), h.max};
  };
  result.direct = joins(total.joinDirect);
  result.redirected = joins(total.joinRedirected);
  say(fmt::format(
      "{} players in {} rooms on {} nodes, {} deaths; sent {} messages, delivered {} of {} ({} "
      "lost, {} "
      "misdelivered, {} out of order, {} bot failures); stream latency p50 {:.3f} ms, p99 "
      "{:.3f} ms, max {:.3f} ms; joins: {} direct (p50 {:.1f} ms, p99 {:.1f} ms), {} "
      "redirected (p50 {:.1f} ms, p99 {:.1f} ms)",
      result.players, result.rooms, result.nodes.size(), result.deaths, result.sent,
      result.delivered, result.expected, result.lost, result.misdelivered, result.outOfOrder,
      result.failures, result.p50Ms, result.p99Ms, result.maxMs, result.direct.count,
      result.direct.p50Ms, result.direct.p99Ms, result.redirected.count, result.redirected.p50Ms,
      result.redirected.p99Ms));
  return result;
}

}  // namespace kostka::room
