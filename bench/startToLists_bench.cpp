// The start of the built program as a player sees it, beside the floor of a bare
// Qt Widgets program: both are started as processes, one after the other, pinned
// to the same cores, and timed from the spawn to the line each prints when its
// list is first painted. Run by hand, on a quiet machine, under xvfb-run, with
// --benchmark_filter=StartToLists --benchmark_repetitions=5.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "benchStatistics.h"
#include "playerHome.h"

namespace {

constexpr int kMods = 2000;

// Argument: the number of cores, the first ones of the machine.
void BM_StartToLists(benchmark::State& state) {
  const int cores = int(state.range(0));
  const QString coreList = QStringLiteral("0-%1").arg(cores - 1);
  const QString folder = QCoreApplication::applicationDirPath();
  const QProcessEnvironment environment =
      programEnvironment(playerHome(kMods, {.realisticBody = true}).tree.home, 500);
  double program = 0, bare = 0;
  for (auto _ : state) {
    program = timeToFirstPaint(folder + "/Kolvanix", coreList, environment);
    bare = timeToFirstPaint(folder + "/bareList", coreList, environment);
  }
  state.counters["kolvanix_s"] = program;
  state.counters["bare_s"] = bare;
  state.counters["ratio"] = program / bare;
}

BENCHMARK(BM_StartToLists)->Arg(2)->Arg(8)->Apply(repeatedRuns);

}  // namespace
