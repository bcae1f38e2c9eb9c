// The active-list check as it runs after every move: 500 active mods among
// 2,000 installed, a mod database of 30,000 entries and 2,000 community rules.
// The name table and the community rules' index are built once per load, as
// the window builds them, so only the check itself is timed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "listCheckSetting.h"

namespace {

using checkbench::Setting;
using checkbench::setting;

void BM_checkForIssues(benchmark::State& state) {
  const Setting s =
      setting(int(state.range(0)), int(state.range(1)), int(state.range(2)), int(state.range(3)));
  int marked = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(loadOrder::differsFromSaved(s.active, s.saved));
    const loadOrder::ListIssues issues =
        loadOrder::checkIssues(s.active, s.inactive, s.names, s.community, "1.4.3704 rev724");
    marked = issues.warningsCount + issues.errorsCount;
    benchmark::DoNotOptimize(issues);
  }
  state.counters["warnings+errors"] = marked;
}
BENCHMARK(BM_checkForIssues)
    ->ArgNames({"active", "installed", "db", "rules"})
    ->Args({500, 2000, 30000, 2000})
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min",
                        [](const std::vector<double>& v) {
                          return *std::min_element(v.begin(), v.end());
                        })
    ->ComputeStatistics("max", [](const std::vector<double>& v) {
      return *std::max_element(v.begin(), v.end());
    });

}  // namespace
