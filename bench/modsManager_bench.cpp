#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <map>
#include <memory>

#include "modTree.h"
#include "platform/environment.h"
#include "platform/listFolder.h"
#include "settings/settings.h"
#include "setup/modsManager.h"
#include "support/fake_registry.h"
#include "utils/runtime/exc_logger.h"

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
    environment.system = platform::System::Windows;  // the rules file lies in AppData/LocalLow
    environment.home = slot->tree.home;
    environment.workingFolder = slot->dir.path();
    environment.defaultDriveRoot = slot->dir.path();
    environment.workingDriveRoot = slot->dir.path();
    environment.registry = std::make_shared<testsupport::FakeRegistry>();
    slot->settings = std::make_unique<SettingsManager>(environment);
    storeFolders(slot->tree, *slot->settings);
    // The program's own log file takes every record, as in a real session.
    exc_logger::openLogFile(slot->dir.path() + "/logs");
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

// The disk floor of the scan, on the pool the scan runs on: list the three mods
// folders, list each About folder once and read every file the scan opens
// (About.xml, PublishedFileId.txt, Manifest.xml), found in that listing.
qint64 scanFloor(const Machine& m) {
  std::vector<QString> mods;
  for (const QString& folder : {m.tree.workshopMods, m.tree.localMods, m.tree.expansions}) {
    for (const QString& name : platform::listSubfolders(folder).value_or(QStringList()))
      mods.push_back(folder + "/" + name);
  }
  std::atomic<qint64> bytes = 0;
  // The pool's threads do the work, as in the scan (whose calling thread writes the log).
  QtConcurrent::map(mods, [&](const QString& mod) {
    const QString about = mod + "/About";
    qint64 read = 0;
    for (const QString& entry : platform::listFolder(about).value_or(QStringList())) {
      const QString lower = entry.toLower();
      if (lower != "about.xml" && lower != "publishedfileid.txt" && lower != "manifest.xml")
        continue;
      QFile file(about + "/" + entry);
      if (file.open(QIODevice::ReadOnly)) read += file.readAll().size();
    }
    bytes += read;
  }).waitForFinished();
  return bytes;
}

double statistic(const std::vector<double>& values, bool largest) {
  return values.empty() ? 0
         : largest      ? *std::max_element(values.begin(), values.end())
                        : *std::min_element(values.begin(), values.end());
}

// The scan of every installed mod (find_mods) beside its disk floor, one after the
// other in each iteration, on a pool of `threads` threads (0: all cores). The time
// is the scan's; the counters give the floor and the ratio scan / floor (wall
// clock), and the processor time of each.
void BM_scanAgainstFloor(benchmark::State& state) {
  Machine& m = machine(int(state.range(0)));
  QThreadPool* pool = QThreadPool::globalInstance();
  const int poolSize = pool->maxThreadCount();
  const int threads = state.range(1) ? int(state.range(1)) : QThread::idealThreadCount();
  pool->setMaxThreadCount(threads);
  ModsManager manager(*m.settings);
  using Clock = std::chrono::steady_clock;
  double floorSeconds = 0;
  double scanSeconds = 0;
  double floorCpuMs = 0;
  double scanCpuMs = 0;
  for (auto _ : state) {
    const double cpuStart = processCpuMs();
    const auto start = Clock::now();
    benchmark::DoNotOptimize(scanFloor(m));
    const auto floorEnd = Clock::now();
    const double cpuFloorEnd = processCpuMs();
    manager.mods.clear();
    benchmark::DoNotOptimize(manager.find_mods());
    const auto scanEnd = Clock::now();
    scanCpuMs += processCpuMs() - cpuFloorEnd;
    floorCpuMs += cpuFloorEnd - cpuStart;
    const double scan = std::chrono::duration<double>(scanEnd - floorEnd).count();
    floorSeconds += std::chrono::duration<double>(floorEnd - start).count();
    scanSeconds += scan;
    state.SetIterationTime(scan);
  }
  pool->setMaxThreadCount(poolSize);
  const double n = double(state.iterations());
  state.counters["threads"] = threads;
  state.counters["scan_ms"] = scanSeconds * 1e3 / n;
  state.counters["floor_ms"] = floorSeconds * 1e3 / n;
  state.counters["ratio"] = scanSeconds / floorSeconds;
  // Processor time of all threads: what each costs whatever else the machine runs.
  state.counters["floor_cpu_ms"] = floorCpuMs / n;
  state.counters["scan_cpu_ms"] = scanCpuMs / n;
  state.counters["mods"] = double(manager.mods.size());
}
BENCHMARK(BM_scanAgainstFloor)
    ->ArgNames({"mods", "threads"})
    ->ArgsProduct({{500, 2000}, {2, 0}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return statistic(v, false); })
    ->ComputeStatistics("max", [](const std::vector<double>& v) { return statistic(v, true); });

}  // namespace
