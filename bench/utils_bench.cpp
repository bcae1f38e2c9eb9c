#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QTreeWidget>

#include "utils/files/utils_files.h"
#include "utils/qt_utils.h"

namespace {

// The mod lists' row counter runs on every row change: a list of a few thousand mods,
// some filtered out, must be counted in far less than a frame.
void BM_countQTreeItems(benchmark::State& state) {
  QTreeWidget tree;
  for (int row = 0; row < state.range(0); ++row) {
    auto* item = new QTreeWidgetItem(&tree, {QStringLiteral("mod %1").arg(row)});
    item->setHidden(row % 7 == 0 && state.range(1));
  }
  for (auto _ : state) benchmark::DoNotOptimize(countQTreeItems(&tree));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_countQTreeItems)->Args({5000, 0})->Args({5000, 1});

void BM_crc32c(benchmark::State& state) {
  const QByteArray bytes(int(state.range(0)), '\x5A');
  for (auto _ : state) benchmark::DoNotOptimize(utils::crc32c(bytes.constData(), bytes.size()));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_crc32c)->Arg(1 << 20);

}  // namespace
