#include <benchmark/benchmark.h>

#include <QApplication>
#include <QByteArray>
#include <QTreeWidget>

#include "utils/qt_utils.h"
#include "utils/utils_files.h"

namespace {

// Tree widgets need an application object; benchmarks run without a screen.
void ensureApplication() {
  static int argc = 1;
  static char name[] = "kolvanix_bench";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance()) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication application(argc, argv);
}

// The mod lists' row counter runs on every row change: a list of a few thousand mods,
// some filtered out, must be counted in far less than a frame.
void BM_countQTreeItems(benchmark::State& state) {
  ensureApplication();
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
