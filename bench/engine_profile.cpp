// The profile store: a burst of 50,000 writes committed at once, and reading them back.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "engine/profile_store.h"

namespace {

using namespace kostka;

// The process id in the name keeps two runs at the same time from sharing a database.
std::filesystem::path benchFile() {
  return std::filesystem::temp_directory_path() /
         ("kostka_bench_profile_" + std::to_string(::getpid()) + ".db");
}

void cleanUp(const std::filesystem::path& f) {
  // SQLite's WAL mode keeps its log and index beside the database, so they go with it; a file that
  // isn't there is no error.
  for (auto suffix : {"", "-wal", "-shm"}) std::filesystem::remove(f.string() + suffix);
}

void WriteBurstAndFlush(benchmark::State& state) {
  const int n = int(state.range(0));
  auto file = benchFile();
  for (auto _ : state) {
    state.PauseTiming();
    cleanUp(file);
    ProfileStore p(file);
    state.ResumeTiming();
    for (int i = 0; i < n; ++i) p.setInt("szescianNr" + std::to_string(i), i);
    // The store's destructor, run as the iteration ends, is timed too.
    p.flush();
  }
  cleanUp(file);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(WriteBurstAndFlush)->Arg(50000)->Unit(benchmark::kMillisecond);

void OpenAndReadBack(benchmark::State& state) {
  const int n = int(state.range(0));
  auto file = benchFile();
  cleanUp(file);
  {
    // This scope closes the store before the timed loop opens the same file.
    ProfileStore p(file);
    for (int i = 0; i < n; ++i) p.setInt("szescianNr" + std::to_string(i), i);
  }
  for (auto _ : state) {
    ProfileStore p(file);
    // Opening is timed along with the reads. For 50,000 keys the sum is 1,249,975,000.
    long sum = 0;
    for (int i = 0; i < n; ++i) sum += p.getInt("szescianNr" + std::to_string(i));
    benchmark::DoNotOptimize(sum);
  }
  cleanUp(file);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(OpenAndReadBack)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace
