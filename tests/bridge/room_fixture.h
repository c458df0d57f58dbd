#pragma once
// A room on a real server on loopback: the world's game client in room "r" with other players
// (bare room clients, without the game) joined, and a content folder of the test's own.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bridge/network.h"
#include "engine/profile_store.h"
#include "engine/resources.h"
#include "engine/world.h"
#include "platform/room/client.h"
#include "platform/room/server.h"

namespace kostka::testing {

class RoomFixture : public ::testing::Test {
 protected:
  std::filesystem::path content;
  std::unique_ptr<room::RoomServer> server;
  std::unique_ptr<World> world;
  std::vector<room::RoomClient*> peers;  // the other players, stepped by pump()

  // Writes `templates` (name to JSON) into the content folder, starts the server, puts the
  // world's client ("a") in room "r" and joins `peers` under `names`. Call through
  // ASSERT_NO_FATAL_FAILURE.
  void startRoom(const std::string& folder, const std::map<std::string, std::string>& templates,
                 const std::vector<std::pair<room::RoomClient*, std::string>>& others,
                 ProfileStore* profile = nullptr, const std::string& name = "a") {
    const auto* unit = ::testing::UnitTest::GetInstance();
    content = std::filesystem::temp_directory_path() /
              (folder + "_" + std::to_string(unit->random_seed()) + "_" +
               unit->current_test_info()->name());
    std::filesystem::create_directories(content / "resources");
    for (const auto& [file, json] : templates)
      std::ofstream(content / "resources" / (file + ".json")) << json;
    room::ServerOptions so;
    so.bindAddress = "127.0.0.1";
    so.port = 0;
    so.appVersion = "v4.2";
    std::string error;
    server = room::RoomServer::create(so, &error);
    ASSERT_TRUE(server) << error;

    world = std::make_unique<World>();
    if (profile) world->setProfile(profile);
    world->resources().setRoot(content);
    Network& net = Network::of(*world);
    ASSERT_TRUE(net.client().connect(options(name)));
    ASSERT_TRUE(pump([&] { return net.client().isConnected(); }));
    net.client().createRoom("r");
    ASSERT_TRUE(pump([&] { return net.client().inRoom(); }));
    for (const auto& [peer, peerName] : others) {
      peers.push_back(peer);
      ASSERT_TRUE(peer->connect(options(peerName)));
      ASSERT_TRUE(pump([&] { return peer->isConnected(); }));
      peer->joinRoom("r");
      ASSERT_TRUE(pump([&] { return peer->inRoom(); }));
    }
    ASSERT_TRUE(pump([&] { return net.client().players().size() == 1 + others.size(); }));
  }

  void TearDown() override {
    world.reset();
    std::filesystem::remove_all(content);
  }

  room::ConnectOptions options(const std::string& name) {
    room::ConnectOptions o;
    o.port = server->port();
    o.appVersion = "v4.2";
    o.playerName = name;
    return o;
  }

  // Steps the server, the world and the other players until `done` holds (bounded).
  bool pump(const std::function<bool()>& done) {
    for (int i = 0; i < 2000; ++i) {
      server->step(0);
      world->step(1.0f / 60.0f);
      for (room::RoomClient* p : peers) {
        p->service();
        p->flush();
      }
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  // Runs a few more rounds so that what is in flight arrives.
  void settle() {
    int rounds = 0;
    pump([&] { return ++rounds > 30; });
  }
};

}  // namespace kostka::testing
