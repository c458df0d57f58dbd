// A built world of 20,000 pieces: saving it to the profile beside a raw SQLite bulk insert of
// the same 100,001 keys in one transaction; loading it back into a scene (templates created,
// combined into static geometry) beside one scan of the saved table, and the first frames after
// the load; and the frame of "Lvl1" holding it, the world step and the drawing reported apart,
// with the static geometry's rebuilds counted per frame.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/nav/navigation.h"
#include "engine/physics/physics_world.h"
#include "engine/profile_store.h"
#include "engine/render/frame_drawer.h"
#include "engine/render/gl_context.h"
#include "engine/render/renderer.h"
#include "engine/ui/ui_system.h"
#include "engine/ui/ui_types.h"
#include "engine/world.h"
#include "game/building/zapisSwiata.h"
#include "game/building/zapiszDane.h"

namespace {

using namespace kostka;
using game::zapiszDane;
namespace zapisSwiata = game::zapisSwiata;

constexpr int kPieces = 20000;
constexpr float kFrame = 1 / 60.0f;

std::filesystem::path benchFile(const char* what) {
  return std::filesystem::temp_directory_path() /
         ("kostka_bench_" + std::string(what) + "_" + std::to_string(::getpid()) + ".db");
}

void cleanUp(const std::filesystem::path& f) {
  for (auto suffix : {"", "-wal", "-shm"}) std::filesystem::remove(f.string() + suffix);
}

// A 100 x 100 floor two pieces high, of four kinds.
std::vector<zapisSwiata::Rekord> builtWorld() {
  static const char* kinds[] = {"c_trawa_klocek", "c_ziemia_klocek", "c_kamien_klocek",
                                "c_cegla_klocek"};
  std::vector<zapisSwiata::Rekord> out;
  for (int i = 0; i < kPieces; ++i) {
    int x = i % 100, z = (i / 100) % 100, y = i / 10000;
    out.push_back({kinds[(x * 7 + z * 3 + y) % 4],
                   {2.5f * float(x - 50), 1.25f + 2.5f * float(y), 2.5f * float(z - 50)},
                   float((x + z) % 4) * 90});
  }
  return out;
}

// The save as the game does it: the store's in-memory writes and one commit.
void SaveWorld(benchmark::State& state) {
  auto records = builtWorld();
  auto file = benchFile("save");
  for (auto _ : state) {
    state.PauseTiming();
    cleanUp(file);
    auto p = std::make_unique<ProfileStore>(file);
    state.ResumeTiming();
    zapisSwiata::zapisz(*p, records);
    state.PauseTiming();
    p.reset();
    state.ResumeTiming();
  }
  cleanUp(file);
  state.counters["keys"] = double(kPieces * 5 + 1);
}
BENCHMARK(SaveWorld)->Unit(benchmark::kMillisecond)->MinTime(2);

// The floor to compare with: the same keys and values straight into the same table.
void RawSqliteBulkInsert(benchmark::State& state) {
  auto records = builtWorld();
  auto file = benchFile("raw");
  for (auto _ : state) {
    state.PauseTiming();
    cleanUp(file);
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db,
                 "CREATE TABLE profile (key TEXT PRIMARY KEY, type INTEGER NOT NULL, value) "
                 "WITHOUT ROWID",
                 nullptr, nullptr, nullptr);
    state.ResumeTiming();
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO profile (key, type, value) VALUES (?, ?, ?)", -1,
                       &st, nullptr);
    auto put = [&](const std::string& key, int type, auto bind) {
      sqlite3_reset(st);
      sqlite3_bind_text(st, 1, key.c_str(), int(key.size()), SQLITE_TRANSIENT);
      sqlite3_bind_int(st, 2, type);
      bind();
      sqlite3_step(st);
    };
    for (int i = 0; i < kPieces; ++i) {
      const auto& r = records[size_t(i)];
      put(zapisSwiata::kluczNazwy(i), 2, [&] {
        sqlite3_bind_text(st, 3, r.nazwa.c_str(), int(r.nazwa.size()), SQLITE_TRANSIENT);
      });
      put(zapisSwiata::kluczX(i), 1, [&] { sqlite3_bind_double(st, 3, r.pozycja.x); });
      put(zapisSwiata::kluczY(i), 1, [&] { sqlite3_bind_double(st, 3, r.pozycja.y); });
      put(zapisSwiata::kluczObrotu(i), 1, [&] { sqlite3_bind_double(st, 3, r.yObrot); });
      put(zapisSwiata::kluczZ(i), 1, [&] { sqlite3_bind_double(st, 3, r.pozycja.z); });
    }
    put(std::string(zapisSwiata::kLiczba), 0, [&] { sqlite3_bind_int(st, 3, kPieces); });
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    state.PauseTiming();
    sqlite3_close(db);
    state.ResumeTiming();
  }
  cleanUp(file);
  state.counters["keys"] = double(kPieces * 5 + 1);
}
BENCHMARK(RawSqliteBulkInsert)->Unit(benchmark::kMillisecond)->MinTime(2);

// The floor for the load: one scan of the saved world's table, every row's key and value read.
void ScanTable(benchmark::State& state) {
  auto file = benchFile("scan");
  cleanUp(file);
  {
    ProfileStore p(file);
    zapisSwiata::zapisz(p, builtWorld());
  }
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT key, type, value FROM profile", -1, &st, nullptr);
  size_t bytes = 0;
  for (auto _ : state) {
    sqlite3_reset(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
      bytes += size_t(sqlite3_column_bytes(st, 0));
      bytes += size_t(sqlite3_column_int(st, 1));
      bytes += sqlite3_column_type(st, 2) == SQLITE_TEXT ? size_t(sqlite3_column_bytes(st, 2))
                                                         : size_t(sqlite3_column_double(st, 2));
    }
  }
  benchmark::DoNotOptimize(bytes);
  sqlite3_finalize(st);
  sqlite3_close(db);
  cleanUp(file);
  state.counters["rows"] = double(kPieces * 5 + 1);
}
BENCHMARK(ScanTable)->Unit(benchmark::kMillisecond)->MinTime(2);

void installAll(World& world) {
  installPhysics(world);
  installNavigation(world);
  installUi(world);
  installRendering(world);
  setScreenSize(1280, 720);
}

// A world with the game's systems over `profile` and the saved world's container, not loaded.
std::unique_ptr<World> worldToLoad(ProfileStore& profile) {
  auto world = std::make_unique<World>();
  world->setProfile(&profile);
  installAll(*world);
  world->create("Swiat").add<zapiszDane>();
  return world;
}

// From the saved keys to a drawn world: every template created under the container, then
// combined into static geometry, and the first ray into it (a tap) answered.
void LoadWorld(benchmark::State& state) {
  ProfileStore profile(":memory:");
  zapisSwiata::zapisz(profile, builtWorld());
  for (auto _ : state) {
    state.PauseTiming();
    auto world = worldToLoad(profile);
    GameObject& swiat = *world->find("Swiat");
    auto& zapis = *swiat.component<zapiszDane>();
    state.ResumeTiming();
    zapis.zaladujDane();
    zapis.infoUpdate();
    benchmark::DoNotOptimize(physics(*world).rayCast({0, 100, 0}, {0, -1, 0}));
    state.PauseTiming();
    benchmark::DoNotOptimize(swiat.transform().childCount());
    world.reset();
    state.ResumeTiming();
  }
  state.counters["pieces"] = kPieces;
}
BENCHMARK(LoadWorld)->Unit(benchmark::kMillisecond)->MinTime(2);

// The first frames after the load: where the pieces' colliders settle into the physics world.
void FirstFramesAfterLoad(benchmark::State& state) {
  ProfileStore profile(":memory:");
  zapisSwiata::zapisz(profile, builtWorld());
  for (auto _ : state) {
    state.PauseTiming();
    auto world = worldToLoad(profile);
    auto& zapis = *world->find("Swiat")->component<zapiszDane>();
    zapis.zaladujDane();
    zapis.infoUpdate();
    state.ResumeTiming();
    for (int i = 0; i < 4; ++i) world->step(kFrame);
    state.PauseTiming();
    world.reset();
    state.ResumeTiming();
  }
  state.counters["frames"] = 4;
}
BENCHMARK(FirstFramesAfterLoad)->Unit(benchmark::kMillisecond)->MinTime(2);

// "Lvl1" with the world loaded and combined, as a player finds it 2.5 s after the start.
struct Level {
  ProfileStore profile{":memory:"};
  World world;
  Level() {
    zapisSwiata::zapisz(profile, builtWorld());
    world.setProfile(&profile);
    installAll(world);
    world.loadScene("Lvl1");
    for (int i = 0; i < 160; ++i) world.step(kFrame);
  }
};

void Lvl1WorldStep(benchmark::State& state) {
  Level level;
  for (auto _ : state) level.world.step(kFrame);
  state.counters["renderers"] = double(level.world.system<RendererList>()->renderers().size());
}
BENCHMARK(Lvl1WorldStep)->Unit(benchmark::kMillisecond)->MinTime(2);

void Lvl1Draw(benchmark::State& state) {
  OffscreenContext context;
  RenderTarget target;
  std::string error;
  if (!context.open(&error) || !target.create(1280, 720, &error)) {
    state.SkipWithError(("no OpenGL context to draw with: " + error).c_str());
    return;
  }
  auto drawer = std::make_unique<FrameDrawer>();
  if (!drawer->init(&error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  {
    Level level;
    target.bind();
    drawer->draw(level.world, 1280, 720, 0);
    glFinish();
    drawer->scene().resetStats();
    for (auto _ : state) {
      drawer->draw(level.world, 1280, 720, 0);
      glFinish();
    }
    const auto& s = drawer->scene().stats();
    double frames = double(state.iterations());
    state.counters["static_rebuilds_per_frame"] = double(s.staticRebuilds) / frames;
    state.counters["static_drawn"] = double(s.staticInstances) / frames;
    state.counters["draw_calls"] = double(s.drawCalls) / frames;
  }
  context.makeCurrent();
  drawer.reset();
}
BENCHMARK(Lvl1Draw)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace
