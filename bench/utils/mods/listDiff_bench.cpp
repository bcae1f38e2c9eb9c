// The mismatch dialog's side-by-side comparison on large lists.
#include "utils/mods/listDiff.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

QString identifier(int i) {
  return QStringLiteral("author%1.somemodname%2").arg(i % 97).arg(i);
}

// Two lists of `lines` lines that differ in `changes` places: removed, added
// and renamed lines spread over the whole list.
void BM_findDiffs(benchmark::State& state) {
  const int lines = int(state.range(0));
  const int changes = int(state.range(1));
  std::mt19937 rng(28);
  QStringList old;
  for (int i = 0; i < lines; ++i) old << identifier(i);
  QStringList fresh = old;
  for (int c = 0; c < changes; ++c) {
    const int at = int(rng() % unsigned(fresh.size()));
    switch (c % 3) {
      case 0: fresh.removeAt(at); break;
      case 1: fresh.insert(at, identifier(lines + c)); break;
      default: fresh[at] += QStringLiteral("_continued"); break;
    }
  }
  for (auto _ : state) benchmark::DoNotOptimize(utils::sideBySide(old, fresh));
}
BENCHMARK(BM_findDiffs)->Args({2000, 100})->Unit(benchmark::kMillisecond);

// Two lists without a line in common whose identifiers look alike, so that most
// pairs pass the cheap similarity bounds and are scored in full.
void BM_findDiffsNoLineInCommon(benchmark::State& state) {
  const int lines = int(state.range(0));
  QStringList old, fresh;
  for (int i = 0; i < lines; ++i) {
    old << identifier(i);
    fresh << identifier(lines + i);
  }
  for (auto _ : state) benchmark::DoNotOptimize(utils::sideBySide(old, fresh));
}
BENCHMARK(BM_findDiffsNoLineInCommon)->Args({500, 500})->Unit(benchmark::kMillisecond);

}  // namespace
