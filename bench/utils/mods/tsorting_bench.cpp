// Sorting a large active mod list: 2,000 mods, about 6,000 dependency edges.
#include "utils/mods/tsorting.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

tsorting::Dependencies largeModList() {
  // The standard fixes the output of mt19937 for a given seed, so every run sorts the same graph.
  std::mt19937 rng(2026);
  const int mods = 2000;
  auto id = [](int i) { return QStringLiteral("author%1.somemodname%2").arg(i % 97).arg(i); };
  tsorting::Dependencies source;
  source.reserve(mods);
  for (int i = 0; i < mods; ++i) {
    QStringList deps;
    if (i > 0) deps.append(id(0));                    // everything after the game itself
    if (i > 1 && rng() % 10 < 4) deps.append(id(1));  // a common framework
    // Picks from 2 to i - 1, so edges only point to earlier mods and no cycle can arise. The guard
    // i > 2 also keeps the modulus above zero: for i = 3 it is 1, which gives mod 2.
    if (i > 2) deps.append(id(2 + int(rng() % unsigned(i - 2))));
    if (i > 2 && rng() % 10 < 6) deps.append(id(2 + int(rng() % unsigned(i - 2))));
    source.emplace_back(id(i), deps);
  }
  return source;
}

void BM_TopologicalSortOfLargeModList(benchmark::State& state) {
  const tsorting::Dependencies source = largeModList();
  int edges = 0;
  for (const auto& entry : source) edges += entry.second.size();
  for (auto _ : state) benchmark::DoNotOptimize(tsorting::main(source));
  // Counts list entries, so a mod whose two random picks coincide adds two.
  state.counters["edges"] = edges;
}
BENCHMARK(BM_TopologicalSortOfLargeModList)->Unit(benchmark::kMillisecond);

}  // namespace
