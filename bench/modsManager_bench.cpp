#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <ctime>
#include <map>
#include <memory>

#include "modTree.h"
#include "platform/environment.h"
#include "platform/listFolder.h"
#include "settings/settings.h"
#include "setup/modsManager.h"
#include "support/fake_registry.h"

namespace {

// One generated machine per size, kept for the whole run.
struct Machine {
  QTemporaryDir dir;
  ModTree tree;
  std::unique_ptr<SettingsManager> settings;
};

Machine& machine(int count) {
  static std::map<int, std::unique_ptr<Machine>> machines;
  auto& slot = machines[count];
  if (!slot) {
    slot = std::make_unique<Machine>();
    slot->tree = generateModTree(slot->dir.path(), count);
    platform::Environment environment;
    environment.home = slot->tree.home;
    environment.workingFolder = slot->dir.path();
    environment.defaultDriveRoot = slot->dir.path();
    environment.workingDriveRoot = slot->dir.path();
    environment.registry = std::make_shared<testsupport::FakeRegistry>();
    slot->settings = std::make_unique<SettingsManager>(environment);
    storeFolders(slot->tree, *slot->settings);
  }
  return *slot;
}

// Processor time of every thread of the process: the work a run costs whatever
// else the machine is doing.
double processCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The whole rescan: list file, version, rules, every record, active list.
void BM_populate(benchmark::State& state) {
  Machine& m = machine(int(state.range(0)));
  ModsManager manager(*m.settings);
  const double cpuBefore = processCpuMs();
  for (auto _ : state) manager.populate();
  state.counters["cpu_all_threads_ms"] = (processCpuMs() - cpuBefore) / double(state.iterations());
  state.counters["mods"] = double(manager.mods.size() + manager.config.size());
  state.counters["active"] = double(manager.config.size());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_populate)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Matching the active list (half of the mods) against the scan's records.
void BM_read_config(benchmark::State& state) {
  Machine& m = machine(int(state.range(0)));
  ModsManager manager(*m.settings);
  ModsManager::ModList all = manager.config;
  all.insert(all.end(), manager.mods.begin(), manager.mods.end());
  const QString list = QDir::toNativeSeparators(m.tree.config + "/ModsConfig.xml");
  for (auto _ : state) {
    manager.mods = all;
    manager.config.clear();
    benchmark::DoNotOptimize(manager.read_config(list, std::nullopt));
  }
  state.counters["active"] = double(manager.config.size());
}
BENCHMARK(BM_read_config)->Arg(2000)->Unit(benchmark::kMillisecond);

// The disk floor: list the mods folders and read every About.xml, nothing else.
void BM_readEveryAboutFile(benchmark::State& state) {
  Machine& m = machine(int(state.range(0)));
  for (auto _ : state) {
    qint64 bytes = 0;
    for (const QString& folder : {m.tree.workshopMods, m.tree.localMods, m.tree.expansions}) {
      for (const QString& name : platform::listFolder(folder).value_or(QStringList())) {
        QFile file(folder + "/" + name + "/About/About.xml");
        if (file.open(QIODevice::ReadOnly)) bytes += file.readAll().size();
      }
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_readEveryAboutFile)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
