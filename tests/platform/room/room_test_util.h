#pragma once
// A real room server on loopback and several clients in one thread: pump() steps the server
// and services every client until a condition holds (bounded, so a fault fails, never hangs).
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/transport.h"
#include "platform/room/client.h"
#include "platform/room/server.h"
#include "platform/room/wire.h"

namespace kostka::room::testing {

// A table of one key.
inline net::Table one(const std::string& key, net::Value v) {
  net::Table t;
  t.emplace(key, std::move(v));
  return t;
}

// A client that writes what it is told into a log of short lines.
struct Recorder : RoomListener {
  RoomClient client{this};
  std::vector<std::string> log;
  std::vector<std::pair<int32_t, net::Array>> streams;
  std::string failure;
  std::string refusal;  // the reason of the last refused request
  std::string joinReason;
  JoinError joinError = JoinError::None;

  bool has(const std::string& line) const {
    return std::find(log.begin(), log.end(), line) != log.end();
  }
  size_t count(const std::string& prefix) const {
    return size_t(std::count_if(log.begin(), log.end(),
                                [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
  }

  void connectedToMaster() override { log.push_back("connected"); }
  void connectionFailed(const std::string& why) override {
    failure = why;
    log.push_back("connection failed");
  }
  void disconnected(const std::string& why) override {
    failure = why;
    log.push_back("disconnected");
  }
  void joinedLobby() override { log.push_back("lobby"); }
  void roomListUpdated() override { log.push_back("room list"); }
  void joinedRoom() override { log.push_back("joined " + client.roomName()); }
  void joinRoomFailed(JoinError e, const std::string& why) override {
    joinError = e;
    joinReason = why;
    log.push_back(std::string("join failed: ") + joinErrorName(e));
  }
  void leftRoom() override { log.push_back("left"); }
  void playerEntered(const Player& p) override {
    log.push_back(fmt::format("entered {}", p.number));
  }
  void playerLeft(const Player& p) override {
    log.push_back(fmt::format("player left {}", p.number));
  }
  void masterClientSwitched(const Player& p) override {
    log.push_back(fmt::format("master {}", p.number));
  }
  void roomPropertiesChanged(const net::Table& t) override {
    log.push_back("room props " + net::Value(t).describe());
  }
  void playerPropertiesChanged(const Player& p, const net::Table& t) override {
    log.push_back(fmt::format("player props {} {}", p.number, net::Value(t).describe()));
  }
  void objectCreated(const View& v) override {
    log.push_back(fmt::format("created {} {}", v.number, v.templateName));
  }
  void objectDestroyed(int32_t view) override { log.push_back(fmt::format("destroyed {}", view)); }
  void ownershipChanged(const View& v, int32_t previous) override {
    log.push_back(fmt::format("owner {} {}->{}", v.number, previous, v.owner));
  }
  void ownershipRequested(const View& v, const Player& p) override {
    log.push_back(fmt::format("request {} by {}", v.number, p.number));
  }
  void remoteCall(int32_t view, const std::string& method, const net::Array& args,
                  const CallInfo& info) override {
    log.push_back(fmt::format("call {} {} {} from {}", view, method, net::Value(args).describe(),
                              info.sender));
  }
  void streamReceived(int32_t view, const net::Array& values, const CallInfo&) override {
    streams.emplace_back(view, values);
  }
  void requestFailed(const std::string& op, const std::string& why) override {
    log.push_back("failed " + op);
    refusal = why;
  }
};

class RoomTest : public ::testing::Test {
 protected:
  std::unique_ptr<RoomServer> server;
  std::vector<std::unique_ptr<Recorder>> clients;
  std::vector<std::function<void()>> pumps;  // extra things to service (raw hosts)

  void SetUp() override { startServer({}); }

  // A server for game version "v4.2" only, unless `anyVersion` (each version then has its own
  // lobby and rooms).
  void startServer(ServerOptions o, bool anyVersion = false) {
    o.bindAddress = "127.0.0.1";
    o.port = 0;
    if (o.appVersion.empty() && !anyVersion) o.appVersion = "v4.2";
    std::string error;
    server = RoomServer::create(o, &error);
    ASSERT_TRUE(server) << error;
  }

  ConnectOptions options(const std::string& name, const std::string& version = "v4.2") {
    ConnectOptions c;
    c.address = "127.0.0.1";
    c.port = server->port();
    c.appVersion = version;
    c.playerName = name;
    return c;
  }

  // Runs the server and every client until `done` holds; false after a few seconds without.
  bool pump(const std::function<bool()>& done, double seconds = 5) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      server->step(0);
      for (auto& c : clients) c->client.service();
      for (auto& f : pumps) f();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return false;
  }
  // Waits until everything the senders sent so far has reached every other player of their
  // rooms (for checking that something did NOT happen): each writes a player property, which
  // reaches the others after all it sent before.
  bool drain(const std::vector<Recorder*>& senders) {
    ++drains;
    std::vector<std::pair<Recorder*, std::string>> awaited;
    for (Recorder* s : senders) {
      net::Table mark;
      mark.emplace("drain", int32_t(drains));
      s->client.setPlayerProperties(mark);
      const std::string line = fmt::format("player props {} {}", s->client.localPlayerNumber(),
                                           net::Value(mark).describe());
      for (auto& c : clients)
        if (c.get() != s && c->client.inRoom() && c->client.roomName() == s->client.roomName())
          awaited.emplace_back(c.get(), line);
    }
    return pump([&] {
      return std::all_of(awaited.begin(), awaited.end(),
                         [](auto& a) { return a.first->has(a.second); });
    });
  }
  int drains = 0;

  Recorder& connect(const std::string& name, const std::string& version = "v4.2") {
    clients.push_back(std::make_unique<Recorder>());
    Recorder& r = *clients.back();
    EXPECT_TRUE(r.client.connect(options(name, version)));
    EXPECT_TRUE(pump([&] { return r.client.isConnected(); })) << name << " did not connect";
    return r;
  }
  Recorder& joined(const std::string& name, const std::string& room, const RoomOptions& o = {},
                   const std::string& version = "v4.2") {
    Recorder& r = connect(name, version);
    EXPECT_TRUE(r.client.joinOrCreateRoom(room, o));
    EXPECT_TRUE(pump([&] { return r.client.inRoom(); })) << name << " did not join " << room;
    return r;
  }
};

// A bare transport peer that speaks the protocol by hand (for hostile and vanishing clients).
struct RawPeer {
  std::unique_ptr<net::Host> host;
  net::PeerId peer = 0;
  std::vector<net::Value> received;
  bool closed = false;  // the connection failed or ended

  explicit RawPeer(uint16_t port, uint32_t timeoutMs = 0) {
    net::HostConfig cfg;
    cfg.timeoutMs = timeoutMs;
    host = net::Host::create(cfg);
    peer = host->connect("127.0.0.1", port, uint32_t(kProtocolVersion));
  }
  void service() {
    if (!host) return;
    std::vector<net::NetEvent> events;
    host->service(events, 0);
    for (auto& e : events) {
      if (e.type == net::NetEvent::Type::Disconnected) closed = true;
      if (e.type != net::NetEvent::Type::Received) continue;
      net::Value v;
      if (net::decode(e.payload, v)) received.push_back(std::move(v));
    }
  }
  // The fields of the last message of one code received (empty when none came).
  net::Array last(Msg code) const {
    for (auto it = received.rbegin(); it != received.rend(); ++it)
      if (auto a = it->as<net::Array>(); a && !a->empty() && (*a)[0] == net::Value(int32_t(code)))
        return *a;
    return {};
  }
  bool connected() const { return host && host->connected(peer); }
  void send(const std::vector<uint8_t>& bytes, net::Channel ch = net::Channel::Reliable) {
    host->send(peer, ch, bytes);
    host->flush();
  }
  // Messages of one code received so far.
  size_t count(Msg code) const {
    size_t n = 0;
    for (auto& v : received)
      if (auto a = v.as<net::Array>(); a && !a->empty() && (*a)[0] == net::Value(int32_t(code)))
        ++n;
    return n;
  }
};

}  // namespace kostka::room::testing
