// Mod list view: the undo and a double-click move on lists of real size, in the
// real main window (under a virtual X server).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QTreeWidget>
#include <memory>
#include <vector>

#include "app/itemHelpers.h"
#include "rmods/mod.h"
#include "setup/modsManager.h"
#include "support/kolvanix_window.h"
#include "ui_design.h"

namespace {

std::vector<std::shared_ptr<Mod>> generatedMods(int count) {
  std::vector<std::shared_ptr<Mod>> mods;
  for (int i = 0; i < count; ++i) {
    const QString name = QStringLiteral("Mod %1").arg((i * 7919) % count, 4, 10, QLatin1Char('0'));
    mods.push_back(Mod::fromValues({.path = QStringLiteral("/mods/") + name,
                                    .steam = i % 3 != 0,
                                    .name = name,
                                    .authors = QStringLiteral("Author %1").arg(i % 50),
                                    .packageId = QStringLiteral("author.mod%1").arg(i),
                                    .version = QStringLiteral("1.4, 1.5")}));
  }
  return mods;
}

struct BenchWindow {
  testsupport::WindowMachine machine;
  std::unique_ptr<Kolvanix> window;
  BenchWindow() {
    window = std::make_unique<Kolvanix>(qApp, false, machine.services());
    window->show();
    QApplication::processEvents();
  }
};

QTreeWidgetItem* modRow(const std::shared_ptr<Mod>& mod) {
  auto* row = new QTreeWidgetItem(QStringList{mod->name});
  row->setData(0, Qt::UserRole, rowRecordVariant(RowRecord(mod)));
  row->setToolTip(0, mod->path);
  row->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
  return row;
}

// Undo with `installed` mods, `active` of them active at start and now.
void restoreLists(benchmark::State& state) {
  const int installed = int(state.range(0));
  const int active = int(state.range(1));
  BenchWindow bench;
  Kolvanix& window = *bench.window;
  auto mods = generatedMods(installed);
  window.configOnStart.assign(mods.begin(), mods.begin() + active);
  window.rimworld->config = window.configOnStart;
  window.rimworld->mods.assign(mods.begin() + active, mods.end());
  window.gv->setText(QStringLiteral("1.5.4104 rev435"));
  for (auto _ : state) {
    window.restoreLists();
    QApplication::processEvents();
  }
}
BENCHMARK(restoreLists)->Args({2000, 500})->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One double-click activation with a name filter set in both lists: the move and
// the whole listOutChanged chain (checks, counters, both filters).
void moveOutByDoubleClick(benchmark::State& state) {
  const int installed = int(state.range(0));
  const int active = int(state.range(1));
  BenchWindow bench;
  Kolvanix& window = *bench.window;
  const auto mods = generatedMods(installed);
  QList<QTreeWidgetItem*> in, out;
  for (int i = 0; i < installed; ++i) (i < active ? out : in).append(modRow(mods[size_t(i)]));
  window.listOut->addTopLevelItems(out);
  window.listIn->addTopLevelItems(in);
  window.searchIn->setText(QStringLiteral("mod 1"));
  window.searchOut->setText(QStringLiteral("mod 1"));
  window.listIn->setCurrentItem(window.listIn->topLevelItem(0));
  QApplication::processEvents();
  for (auto _ : state) {
    // The clicked row is current and selected: its leaving changes the selection.
    window.moveOut(window.listIn->model()->index(0, 0));
    state.PauseTiming();
    // Back again, so every round moves from the same lists.
    window.moveIn(window.listOut->model()->index(window.listOut->topLevelItemCount() - 1, 0),
                  false);
    window.listIn->setCurrentItem(window.listIn->topLevelItem(0));
    QApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(moveOutByDoubleClick)->Args({2000, 500})->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
