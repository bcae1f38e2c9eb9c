#include <benchmark/benchmark.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QThread>
#include <memory>

#include "app/itemHelpers.h"
#include "app/textSearch.h"
#include "benchWindow.h"
#include "rmods/mod.h"
#include "ui_design.h"

namespace {

// Found in no file, so every file is read to its end.
const QString kText = QStringLiteral("kolvanix-absent-needle");

// "All mods" over the generated tree, from the click on Search to the idle tab,
// through two workers that are the built program in its child mode.
void BM_textSearch(benchmark::State& state) {
  const std::unique_ptr<Kolvanix> opened = openWindow(int(state.range(0)));
  Kolvanix& window = *opened;
  window.searchWorkerProgram = QCoreApplication::applicationDirPath() + "/Kolvanix";
  window.fileSearchSettings->setCurrentText(QStringLiteral("All mods"));
  for (auto _ : state) {
    window.runFileSearch(kText);
    while (!window.fileSearchStartBttn->isEnabled()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      QThread::msleep(1);
    }
  }
  window.searchThread->wait();
  state.counters["items"] =
      double(window.listIn->topLevelItemCount() + window.listOut->topLevelItemCount());
  settle(window);
}
BENCHMARK(BM_textSearch)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same files read, detected, decoded, lower-cased and tested in this process.
void BM_textSearchFloor(benchmark::State& state) {
  std::vector<SearchTarget> targets;
  {
    const std::unique_ptr<Kolvanix> opened = openWindow(int(state.range(0)));
    for (const auto& mod : listedMods({opened->listIn, opened->listOut}))
      targets.push_back({mod->path, mod->name});
    settle(*opened);
  }
  for (auto _ : state) {
    int found = 0;
    for (const SearchTarget& target : targets)
      found += multiSearch(kText, target, true, true, false) ? 1 : 0;
    benchmark::DoNotOptimize(found);
  }
  state.counters["items"] = double(targets.size());
}
BENCHMARK(BM_textSearchFloor)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
