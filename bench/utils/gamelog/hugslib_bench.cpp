#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

#include "utils/gamelog/utils_hugslib.h"

namespace {

// A mod line whose identifier is a long run of tabs that also stands, one character
// short, before it: a plain search for "(" + identifier compares the whole run at
// every position.
QStringList tabRunLine(int length) {
  const QString run(length / 2, QLatin1Char('\t'));
  return {QStringLiteral("Loaded mods:"),
          run + run + QStringLiteral("(") + run + QStringLiteral("):")};
}

// Many "(" with no ")" behind them: every one starts a match attempt.
QStringList openRunLine(int length) {
  return {QString(length, QLatin1Char('(')) + QStringLiteral("a):")};
}

void BM_parseHugsLibLog_tabRun(benchmark::State& state) {
  const QStringList lines = tabRunLine(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(utils::parseHugsLibLog(lines));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_parseHugsLibLog_tabRun)->RangeMultiplier(2)->Range(10000, 320000)->Complexity();

void BM_parseHugsLibLog_openRun(benchmark::State& state) {
  const QStringList lines = openRunLine(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(utils::parseHugsLibLog(lines));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_parseHugsLibLog_openRun)->RangeMultiplier(2)->Range(10000, 320000)->Complexity();

}  // namespace
