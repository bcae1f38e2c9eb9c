#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QTreeWidgetItem>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "benchWindow.h"
#include "dialogs/modsStrippingDialog.h"
#include "rmods/mod.h"
#include "setup/modsManager.h"
#include "setup/modsStripping.h"
#include "support/recording_prompter.h"
#include "ui_design.h"

namespace {

const QString kGameVersion = QStringLiteral("1.5.4104 rev435");
const QStringList kLanguages = {QStringLiteral("english")};

// Every mod folder of the machine: Workshop, local, expansions.
QStringList modFolders(const ModTree& tree) {
  QStringList folders;
  for (const QString& parent : {tree.workshopMods, tree.localMods, tree.expansions}) {
    const QDir dir(parent);
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
      folders.append(dir.filePath(name));
  }
  return folders;
}

// The three tests and the folder size of every mod, as the stripping tree runs
// them for each mod that gets a row.
void BM_strippingScan(benchmark::State& state) {
  const QStringList folders = modFolders(benchMachine(int(state.range(0))).tree);
  qint64 offered = 0;
  for (auto _ : state) {
    offered = 0;
    qint64 bytes = 0;
    for (const QString& folder : folders) {
      offered += stripping::scanMod(folder, kGameVersion, kLanguages).size();
      bytes += stripping::get_size(folder);
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["mods"] = double(folders.size());
  state.counters["offered"] = double(offered);
}
BENCHMARK(BM_strippingScan)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the disk costs at least: one walk of the same folders that reads the status
// of every entry once.
void BM_strippingDiskFloor(benchmark::State& state) {
  const QStringList folders = modFolders(benchMachine(int(state.range(0))).tree);
  qint64 entries = 0;
  for (auto _ : state) {
    entries = 0;
    for (const QString& folder : folders) {
      for (const auto& entry :
           std::filesystem::recursive_directory_iterator(folder.toStdU16String())) {
        benchmark::DoNotOptimize(std::filesystem::symlink_status(entry.path()));
        ++entries;
      }
    }
  }
  state.counters["entries"] = double(entries);
}
BENCHMARK(BM_strippingDiskFloor)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Answers every question with its second button: the first fill's offer to
// download the mods the generated active list misses is skipped.
class SkippingPrompter : public testsupport::RecordingPrompter {
 public:
  int warning(const Message& message) override {
    RecordingPrompter::warning(message);
    return 1;
  }
};

// The mods of a machine with something to remove, scanned once per size.
struct Scanned {
  std::vector<std::shared_ptr<Mod>> mods;
  std::vector<std::shared_ptr<stripping::RemovalMap>> maps;
  std::vector<qint64> sizes;

  explicit Scanned(int count) {
    for (const QString& folder : modFolders(benchMachine(count).tree)) {
      auto map = std::make_shared<stripping::RemovalMap>(
          stripping::scanMod(folder, kGameVersion, kLanguages));
      if (map->isEmpty()) continue;
      mods.push_back(std::make_shared<Mod>(folder));
      maps.push_back(map);
      sizes.push_back(stripping::get_size(folder));
    }
  }

  void fill(ModsStrippingDialog& dialog) const {
    QList<QTreeWidgetItem*> rows;
    for (size_t i = 0; i < mods.size(); ++i)
      rows.append(ModsStrippingDialog::modRows(mods[i], maps[i], sizes[i]));
    dialog.addModRows(rows);
  }
};

const Scanned& scanned(int count) {
  static std::map<int, std::unique_ptr<Scanned>> made;
  auto& slot = made[count];
  if (!slot) slot = std::make_unique<Scanned>(count);
  return *slot;
}

// The window the dialogs are built on: a machine without mods, so that their own
// filling costs nothing; they get the scanned rows instead.
std::unique_ptr<Kolvanix> emptyWindow() {
  KolvanixServices services = benchMachine(0).services;
  services.prompter = std::make_shared<SkippingPrompter>();
  auto window = std::make_unique<Kolvanix>(qApp, false, services);
  settle(*window);
  return window;
}

// Building every mod row with its path rows, adding them and showing the totals.
void BM_strippingRows(benchmark::State& state) {
  const Scanned& machine = scanned(int(state.range(0)));
  const std::unique_ptr<Kolvanix> window = emptyWindow();
  for (auto _ : state) {
    state.PauseTiming();
    auto dialog = std::make_unique<ModsStrippingDialog>(window.get());
    state.ResumeTiming();
    machine.fill(*dialog);
    state.PauseTiming();
    dialog.reset();
    state.ResumeTiming();
  }
  state.counters["rows"] = double(machine.mods.size());
}
BENCHMARK(BM_strippingRows)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Select All on the filled tree, checking and unchecking in turn, headers updated.
void BM_strippingSelectAll(benchmark::State& state) {
  const Scanned& machine = scanned(int(state.range(0)));
  const std::unique_ptr<Kolvanix> window = emptyWindow();
  ModsStrippingDialog dialog(window.get());
  machine.fill(dialog);
  for (auto _ : state) dialog.selectAll();
  state.counters["rows"] = double(dialog.sizeReductionTree->topLevelItemCount());
}
BENCHMARK(BM_strippingSelectAll)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
