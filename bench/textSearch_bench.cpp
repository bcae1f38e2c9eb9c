#include <benchmark/benchmark.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTreeWidget>
#include <memory>
#include <stdexcept>

#include "app/itemHelpers.h"
#include "app/textSearch.h"
#include "benchStatistics.h"
#include "benchWindow.h"
#include "rmods/mod.h"
#include "ui_design.h"

namespace {

// Found in no file, so every file is read to its end.
const QString kText = QStringLiteral("kolvanix-absent-needle");

// From the click on Search to the idle tab.
void searchUntilIdle(Kolvanix& window, const QString& text) {
  window.runFileSearch(text);
  while (!window.fileSearchStartBttn->isEnabled()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
}

// "All mods" over the generated tree, through the workers that are the built
// program in its child mode.
void BM_textSearch(benchmark::State& state) {
  const std::unique_ptr<Kolvanix> opened = openWindow(int(state.range(0)));
  Kolvanix& window = *opened;
  window.searchWorkerProgram = QCoreApplication::applicationDirPath() + "/Kolvanix";
  window.fileSearchSettings->setCurrentText(QStringLiteral("All mods"));
  for (auto _ : state) searchUntilIdle(window, kText);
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

// Seconds that grep with `options` takes over the folders.
double grepSeconds(const QString& options, const QString& text, const QStringList& folders) {
  QProcess grep;
  grep.setStandardOutputFile(QProcess::nullDevice());
  QElapsedTimer clock;
  clock.start();
  grep.start(QStringLiteral("grep"), QStringList{options, text} + folders);
  if (!grep.waitForFinished(600000)) throw std::runtime_error("grep did not end");
  return double(clock.nsecsElapsed()) / 1e9;
}

// The search of every mod of a 2,000-mod machine with a released mod's body each,
// translations included, beside grep over the same mod folders. Arguments: case
// insensitive (0 or 1); a text found in no file (0), or in nearly every XML file (1).
void BM_TextSearchVsGrep(benchmark::State& state) {
  const bool caseInsensitive = state.range(0) != 0;
  const QString text = state.range(1) ? QStringLiteral("<li>") : kText;
  const ModTreeOptions realistic{.realisticBody = true};
  const ModTree& tree = benchMachine(2000, realistic).tree;
  const std::unique_ptr<Kolvanix> opened = openWindow(2000, realistic);
  Kolvanix& window = *opened;
  window.searchWorkerProgram = QCoreApplication::applicationDirPath() + "/Kolvanix";
  window.fileSearchSettings->setCurrentText(QStringLiteral("All mods"));
  window.fileSearchCase->setChecked(caseInsensitive);
  window.skipTranslationsCheck->setChecked(false);
  double search = 0, grep = 0;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    searchUntilIdle(window, text);
    search = double(clock.nsecsElapsed()) / 1e9;
    grep = grepSeconds(caseInsensitive ? QStringLiteral("-ril") : QStringLiteral("-rl"), text,
                       {tree.workshopMods, tree.localMods, tree.expansions});
  }
  window.searchThread->wait();
  state.counters["search_s"] = search;
  state.counters["grep_s"] = grep;
  state.counters["ratio"] = search / grep;
  state.counters["mods"] = double(window.fileSearchTree->topLevelItemCount());
  settle(window);
}

BENCHMARK(BM_TextSearchVsGrep)->ArgsProduct({{0, 1}, {0, 1}})->Apply(repeatedRuns);

// The file rows the search tree holds.
int fileRows(const QTreeWidget* tree) {
  int files = 0;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) files += tree->topLevelItem(i)->childCount();
  return files;
}

// A text in thousands of files, as a player searches it: from the click on Search
// in the shown tab, with the tab's own choices, until the window is idle with
// every row in the tree, beside `grep -rilF` over the same mod folders.
void BM_SearchManyHits(benchmark::State& state) {
  const QString text = QStringLiteral("<li>");
  const ModTreeOptions realistic{.realisticBody = true, .definitionLists = true};
  const ModTree& tree = benchMachine(2000, realistic).tree;
  const std::unique_ptr<Kolvanix> opened = openWindow(2000, realistic);
  Kolvanix& window = *opened;
  window.searchWorkerProgram = QCoreApplication::applicationDirPath() + "/Kolvanix";
  window.fileSearchSettings->setCurrentText(QStringLiteral("All mods"));
  window.tabWidget->setCurrentWidget(window.tab_5);
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) state.SkipWithError("window not shown");
  window.fileSearchLine->setText(text);
  double search = 0, grep = 0;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(window.fileSearchStartBttn, Qt::LeftButton);
    while (!window.fileSearchStartBttn->isEnabled()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      QThread::msleep(1);
    }
    // The last batch laid out and painted.
    for (int pass = 0; pass < 2; ++pass) {
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
    }
    search = double(clock.nsecsElapsed()) / 1e9;
    grep = grepSeconds(QStringLiteral("-rilF"), text,
                       {tree.workshopMods, tree.localMods, tree.expansions});
  }
  window.searchThread->wait();
  const int files = fileRows(window.fileSearchTree);
  if (files < 3000) state.SkipWithError("fewer than 3,000 matching files");
  state.counters["search_s"] = search;
  state.counters["grep_s"] = grep;
  state.counters["ratio"] = search / grep;
  state.counters["files"] = files;
  state.counters["mods"] = double(window.fileSearchTree->topLevelItemCount());
  settle(window);
}
BENCHMARK(BM_SearchManyHits)->Apply(repeatedRuns);

}  // namespace
