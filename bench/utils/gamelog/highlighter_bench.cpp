// A game log line can be megabytes long (a dumped list, a stack of XML).
#include <benchmark/benchmark.h>

#include <QRegularExpression>
#include <QTextDocument>

#include "utils/gamelog/highlighter.h"

namespace {

// A long run of one character, then a short dotted name. A run of "(" or "["
// (the pattern's own prefix characters) makes the expression backtrack at every
// start; a run of letters it gets through quickly.
QString longLine(QChar fill, int length) {
  return QString(length, fill) + QStringLiteral(" Some.Mod.Type");
}

void footprintByExpression(benchmark::State& state, QChar fill) {
  const QRegularExpression expression(footprint::pattern);
  const QString line = longLine(fill, int(state.range(0)));
  for (auto _ : state) {
    int count = 0;
    auto it = expression.globalMatch(line);
    while (it.hasNext()) count += it.next().capturedLength(1);
    benchmark::DoNotOptimize(count);
  }
}
BENCHMARK_CAPTURE(footprintByExpression, brackets, QChar('('))
    ->Arg(400)
    ->Arg(1600)
    ->Arg(6400)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(footprintByExpression, letters, QChar('a'))
    ->Arg(6400)
    ->Unit(benchmark::kMillisecond);

void footprintMatches(benchmark::State& state, QChar fill) {
  const QString line = longLine(fill, int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(footprint::matches(line));
}
BENCHMARK_CAPTURE(footprintMatches, brackets, QChar('('))
    ->Arg(6400)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

// The whole highlighter on a one-megabyte line of brackets.
void highlightLongLogLine(benchmark::State& state) {
  const QString line = longLine('(', int(state.range(0)));
  QTextDocument document;
  MyHighlighter highlighter(&document);
  for (auto _ : state) {
    document.setPlainText(line);
    highlighter.rehighlight();
  }
}
BENCHMARK(highlightLongLogLine)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
