#include "platform/loadtest/players.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <queue>
#include <vector>

#include "platform/loadtest/ready_sockets.h"
#include "platform/room/client.h"
#include "platform/room/templates.h"

namespace kostka::room::load {

using net::Array;
using net::Value;

namespace {

// Each player's object: the game's character when the game named one (a server of the game
// takes only the game's templates), else one of the load test's own.
std::string playerTemplate() {
  for (const WireTemplate& t : wireTemplates())
    if (t.ownCharacter) return t.name;
  return "loadtest/player";
}

}  // namespace

struct Bot : RoomListener {
  RoomClient client{this};
  Shared* shared = nullptr;
  Counters* counters = nullptr;
  int index = 0, room = 0;
  int32_t view = 0;
  int othersSeen = 0;
  bool failed = false, connected = false, joining = false;
  double nextStream = 0, nextCall = 0;
  int32_t streamSeq = 0, callSeq = 0;
  // The last sequence number from each player of the room, by place in it (-1: none yet).
  std::vector<int32_t> lastStream, lastCall;

  std::string roomName() const { return fmt::format("load-{}", room); }
  bool ready() const {
    return client.inRoom() && view != 0 && othersSeen == shared->options.players - 1;
  }

  // The room's first player creates it; the others follow once it is there, as players of a
  // cluster would (eight creating one name at once could land it on a node the creator is
  // not sent to, and the creator be sent back).
  bool creator() const { return index % shared->options.players == 0; }
  void connectedToMaster() override {
    connected = true;
    if (creator()) join();
  }
  void join() {
    joining = true;
    RoomOptions o;
    o.maxPlayers = shared->options.players;
    client.joinOrCreateRoom(roomName(), o);
  }
  void follow() {
    if (connected && !joining && shared->roomsOpen[size_t(room)].load()) join();
  }
  void joinRoomFailed(JoinError, const std::string& why) override {
    fmt::print(stderr, "loadtest: player {} could not join {}: {}\n", index, roomName(), why);
    fail();
  }
  void connectionFailed(const std::string& why) override {
    fmt::print(stderr, "loadtest: player {} could not connect: {}\n", index, why);
    fail();
  }
  void disconnected(const std::string& why) override {
    if (shared->phase.load() == Done) return;  // our own goodbye
    fmt::print(stderr, "loadtest: player {} lost its connection: {}\n", index, why);
    fail();
  }
  void fail() {
    if (!failed) ++counters->failures;
    failed = true;
  }
  void joinedRoom() override {
    if (creator()) shared->roomsOpen[size_t(room)] = true;
    const std::string kind = playerTemplate();
    view = client.createObject(kind, {}, Quat::identity(), 0, Array{Value(index)});
  }
  void objectCreated(const View&) override { ++othersSeen; }

  // Every message carries [sender index, sequence number, send time].
  void received(const Array& values, std::vector<int32_t>& last, bool reliable, double serverTime) {
    const int32_t* from = values.size() == 3 ? values[0].as<int32_t>() : nullptr;
    const int32_t* seq = values.size() == 3 ? values[1].as<int32_t>() : nullptr;
    const double* sent = values.size() == 3 ? values[2].as<double>() : nullptr;
    if (!from || !seq || !sent || *from < 0 || *from / shared->options.players != room ||
        *from == index) {
      ++counters->misdelivered;
      return;
    }
    if (last.empty()) last.assign(size_t(shared->options.players), -1);
    int32_t& previous = last[size_t(*from % shared->options.players)];
    // Streams may skip (unreliable) but never go back; calls come one after another.
    if (reliable ? *seq != previous + 1 : *seq <= previous) ++counters->outOfOrder;
    previous = std::max(previous, *seq);
    if (*sent < shared->measureStart.load()) return;  // sent before the measurement
    ++counters->delivered;
    const double now = steadySeconds();
    counters->latency.add((now - *sent) * 1000.0);
    if (shared->split) {
      const double relayed = serverTime - shared->serverOffset;
      counters->toServer.add((relayed - *sent) * 1000.0);
      counters->fromServer.add((now - relayed) * 1000.0);
    }
  }
  void streamReceived(int32_t, const Array& values, const CallInfo& info) override {
    received(values, lastStream, false, info.time);
  }
  void remoteCall(int32_t, const std::string& method, const Array& args,
                  const CallInfo& info) override {
    if (method != "ping") {
      ++counters->misdelivered;
      return;
    }
    received(args, lastCall, true, info.time);
  }

  void tick(double now) {
    if (failed || view == 0) return;
    const LoadTestOptions& o = shared->options;
    // What is sent during the warm-up is delivered and checked, but counted by neither side.
    if (now >= nextStream) {
      nextStream += 1.0 / o.hz;
      const double t = steadySeconds();
      if (client.sendStream(view, Array{Value(index), Value(streamSeq++), Value(t)}) &&
          t >= shared->measureStart.load())
        ++counters->sent;
    }
    if (now >= nextCall) {
      nextCall += 1.0;
      const double t = steadySeconds();
      if (client.call(view, "ping", CallTarget::Others,
                      Array{Value(index), Value(callSeq++), Value(t)}) &&
          t >= shared->measureStart.load())
        ++counters->sent;
    }
  }
};

Players::Players(Shared& shared, int firstRoom, int rooms, int threads)
    : shared_(shared), counters_(size_t(std::max(1, threads))) {
  const int players = shared.options.players;
  const size_t n = counters_.size();
  for (int i = firstRoom * players; i < (firstRoom + rooms) * players; ++i) {
    auto b = std::make_unique<Bot>();
    b->shared = &shared;
    b->index = i;
    b->room = i / players;
    b->counters = &counters_[size_t(i) % n];
    bots_.push_back(std::move(b));
  }
  for (size_t t = 0; t < n; ++t) threads_.emplace_back([this, t, n] { run(t, n); });
}

Counters Players::join() {
  for (std::thread& t : threads_)
    if (t.joinable()) t.join();
  Counters total;
  for (const Counters& c : counters_) {
    total.merge(c);
    total.toServer.merge(c.toServer);
    total.fromServer.merge(c.fromServer);
  }
  return total;
}

void Players::run(size_t t, size_t threads) {
  const LoadTestOptions& o = shared_.options;
  std::vector<Bot*> mine;
  for (size_t i = t; i < bots_.size(); i += threads) mine.push_back(bots_[i].get());
  // Players arrive a few at a time: thousands of handshakes at once overflow the server's
  // socket and time out, which players never do.
  size_t connecting = 0;
  auto connectMore = [&] {
    size_t waiting = 0;
    for (size_t i = 0; i < connecting; ++i)
      if (!mine[i]->connected && !mine[i]->failed) ++waiting;
    for (; connecting < mine.size() && waiting < kConnectingPerThread; ++connecting, ++waiting) {
      Bot* b = mine[connecting];
      ConnectOptions c;
      c.address = shared_.address;
      c.port = shared_.port;
      c.appVersion = o.appVersion;
      c.playerName = fmt::format("bot{}", b->index);
      if (!b->client.connect(c)) b->fail();
    }
  };
  // Until every player is in, each is serviced in turn.
  bool counted = false;
  while (shared_.phase.load() == Setup) {
    if (connecting < mine.size()) connectMore();
    for (Bot* b : mine) b->follow();
    if (!counted && std::all_of(mine.begin(), mine.end(), [](Bot* b) { return b->ready(); })) {
      counted = true;
      ready_ += int(mine.size());
    }
    for (Bot* b : mine) b->client.service();
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  measure(mine);
  sayGoodbye(mine);
}

// While measuring, a player is serviced when a datagram has come for it (so the time it is
// taken at does not wait for the thread's other players), sends and is flushed when it is due
// to, and is serviced besides now and then, for what the transport does on its own
// (keep-alives, resends).
void Players::measure(const std::vector<Bot*>& mine) {
  const LoadTestOptions& o = shared_.options;
  // A player that has not been serviced for this long is serviced anyway (one in a room gets
  // datagrams many times a second, so that is rarely needed).
  constexpr double kSweep = 0.1;
  constexpr double kNap = 100e-6;  // seconds between two looks at the sockets, at most
  ReadySockets sockets;
  std::vector<double> serviced(mine.size(), 0);
  auto service = [&](size_t i, double now) {
    mine[i]->client.service();
    serviced[i] = now;
  };
  auto sweep = [&](double now) {
    for (size_t i = 0; i < mine.size(); ++i) {
      if (now - serviced[i] >= kSweep) service(i, now);
      sockets.watch(i, mine[i]->client.socketHandle());
    }
  };
  sweep(steadySeconds());
  // The players by when they next send, soonest first.
  using Due = std::pair<double, size_t>;
  std::priority_queue<Due, std::vector<Due>, std::greater<Due>> due;
  bool started = false;
  double nextSweep = steadySeconds() + kSweep;
  std::vector<size_t> ready;
  int phase = shared_.phase.load();
  while (phase != Done) {
    double now = steadySeconds();
    const double traffic = shared_.measureStart.load() - o.warmup;
    if (phase == Measuring && !started && now >= traffic) {
      started = true;
      // Spread the senders over one interval, as real clients would be.
      for (size_t i = 0; i < mine.size(); ++i) {
        Bot* b = mine[i];
        b->nextStream = now + spreadStart(b->index, 97, o.hz);
        b->nextCall = now + spreadStart(b->index, 101, 1.0);
        due.emplace(std::min(b->nextStream, b->nextCall), i);
      }
    }
    if (phase != Measuring) due = {};  // draining: only what is still on its way
    while (!due.empty() && due.top().first <= now) {
      const size_t i = due.top().second;
      due.pop();
      Bot* b = mine[i];
      b->tick(now);
      b->client.flush();  // what came for it is the look's to take (a service reads the socket)
      if (!b->failed) due.emplace(std::min(b->nextStream, b->nextCall), i);
    }
    if (now >= nextSweep) {
      sweep(now);
      nextSweep = now + kSweep / 4;
    }
    ready.clear();
    sockets.wait(0, ready);
    if (!ready.empty()) now = steadySeconds();
    for (size_t i : ready) service(i, now);
    // A nap, then a look at what has come, rather than a wait on the sockets: a thread that
    // waits on a socket is woken by each datagram, and on loopback the one who pays for the
    // waking is the sender, the server being measured (twice its CPU per message at 100 rooms).
    double until = std::min(nextSweep, steadySeconds() + kNap);
    if (!due.empty()) until = std::min(until, due.top().first);
    if (phase == Measuring && !started) until = std::min(until, traffic);
    const double nap = until - steadySeconds();
    if (nap > 0) std::this_thread::sleep_for(std::chrono::duration<double>(nap));
    phase = shared_.phase.load();
  }
}

Players::~Players() {
  join();
}

}  // namespace kostka::room::load
