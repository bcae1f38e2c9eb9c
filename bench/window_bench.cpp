#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <map>
#include <memory>

#include "app/kolvanix.h"
#include "modTree.h"
#include "platform/environment.h"
#include "settings/settings.h"
#include "support/fake_registry.h"
#include "support/http_server.h"
#include "ui_design.h"

namespace {

// A generated machine of `count` mods (half of them active), built once per size.
struct Machine {
  QTemporaryDir dir;
  ModTree tree;
  KolvanixServices services;
};

Machine& machine(int count) {
  static std::map<int, std::unique_ptr<Machine>> machines;
  auto& slot = machines[count];
  if (slot) return *slot;
  slot = std::make_unique<Machine>();
  slot->tree = generateModTree(slot->dir.path(), count);
  platform::Environment& environment = slot->services.environment;
  environment.home = slot->tree.home;
  environment.workingFolder = QDir(slot->dir.path()).filePath("work");
  environment.defaultDriveRoot = slot->dir.path();
  environment.workingDriveRoot = slot->dir.path();
  environment.searchPath.clear();
  environment.registry = std::make_shared<testsupport::FakeRegistry>();
  QDir().mkpath(environment.workingFolder + "/database");
  QFile version(environment.workingFolder + "/database/Version.txt");
  if (version.open(QIODevice::WriteOnly)) version.write("1.0.0\n");
  version.close();
  SettingsManager settings(environment);
  storeFolders(slot->tree, settings);
  return *slot;
}

// The window of a machine, its first fill done. Each benchmark run builds its own
// and closes it before returning, while the application is whole.
std::unique_ptr<Kolvanix> openWindow(int count) {
  return std::make_unique<Kolvanix>(qApp, false, machine(count).services);
}

// Between runs: the answers of the checks and scans the last run started.
void settle(Kolvanix& window) {
  if (window.gameVersionThread) window.gameVersionThread->wait();
  if (window.thread2) window.thread2->wait();
  QCoreApplication::processEvents();
}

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
