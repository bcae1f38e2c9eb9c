#include <benchmark/benchmark.h>

#include <memory>

#include "benchWindow.h"
#include "ui_design.h"

namespace {

// A later fill, as after a click on the refresh button: rescan of the mods
// folders, database copies, new folder watchers, both lists.
void BM_windowPopulate(benchmark::State& state) {
  const std::unique_ptr<Kolvanix> opened = openWindow(int(state.range(0)));
  Kolvanix& window = *opened;
  for (auto _ : state) {
    window.populate();
    state.PauseTiming();
    settle(window);
    state.ResumeTiming();
  }
  state.counters["rows"] =
      double(window.listIn->topLevelItemCount() + window.listOut->topLevelItemCount());
  state.counters["active"] = double(window.listOut->topLevelItemCount());
}
BENCHMARK(BM_windowPopulate)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first fill at start: the records the window's constructor read, no rescan,
// no database read, no watchers.
void BM_windowPopulateFirst(benchmark::State& state) {
  const std::unique_ptr<Kolvanix> opened = openWindow(int(state.range(0)));
  Kolvanix& window = *opened;
  for (auto _ : state) {
    window.firstStart = true;
    window.populate();
    state.PauseTiming();
    settle(window);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_windowPopulateFirst)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
