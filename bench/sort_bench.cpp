// The sort engine on a large active list: the working list, the merged rules, the
// load-bottom marking, both stages of the dependency dictionary and the order,
// without a missing dependency or a loop. Beside it, the one config.ini rewrite of
// the sort counter on disk.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>
#include <memory>

#include "setup/sortResolution.h"
#include "sortSetting.h"

namespace {

using sortbench::setting;
using sortbench::settingsIn;
using sortbench::SortSetting;
using sortbench::spread;

// Arguments: active mods, installed mods, community rules entries, user rules entries.
void BM_sortEngine(benchmark::State& state) {
  SortSetting& s =
      setting(int(state.range(0)), int(state.range(1)), int(state.range(2)), int(state.range(3)));
  {
    SortGraph graph = buildSortGraph(s.rows, *s.rimworld, s.community);
    if (!findMissingDependencies(graph).isEmpty()) state.SkipWithError("missing dependencies");
    if (!sortWithoutMissing(graph, s.rows).loops.isEmpty()) state.SkipWithError("loops");
  }
  for (auto _ : state) {
    SortGraph graph = buildSortGraph(s.rows, *s.rimworld, s.community);
    const MissingDependencies missing = findMissingDependencies(graph);
    benchmark::DoNotOptimize(missing);
    benchmark::DoNotOptimize(sortWithoutMissing(graph, s.rows));
  }
}
BENCHMARK(BM_sortEngine)->Args({500, 2000, 2000, 200})->Apply(spread);

// The sort counter's rewrite of config.ini on the disk (not a memory folder).
void BM_countAutosortOnDisk(benchmark::State& state) {
  QTemporaryDir dir(QDir::currentPath() + "/kolvanix-autosort-bench-XXXXXX");
  const std::unique_ptr<SettingsManager> settings = settingsIn(dir.path());
  for (auto _ : state) benchmark::DoNotOptimize(countAutosort(*settings));
}
BENCHMARK(BM_countAutosortOnDisk)->Apply(spread);

}  // namespace
