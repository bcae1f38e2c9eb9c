#include <benchmark/benchmark.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <utility>
#include <vector>

#include "dialogs/packs/packDialog.h"
#include "modTree.h"
#include "platform/diskSync.h"
#include "rmods/mod.h"
#include "support/kolvanix_window.h"
#include "ui_design.h"
#include "utils/files/utils_files.h"

namespace {

// The configuration part of a Steam collection pack: About, Config with the matching
// settings files and ModsConfig.xml, HugsLib.
void BM_packConfigs(benchmark::State& state) {
  const int count = int(state.range(0));
  testsupport::WindowMachine machine;
  testsupport::RecordingWindow window(machine);
  QTemporaryDir dir;
  const QString config = dir.filePath("user/Config");
  std::vector<std::shared_ptr<Mod>> mods;
  for (int i = 0; i < count; ++i) {
    const QString id = QString::number(2'000'000'000 + i);
    const QString name = QStringLiteral("Alpha Widget %1").arg(i, 4, 10, QLatin1Char('0'));
    mods.push_back(Mod::fromValues(
        {.path = "/s/steamapps/workshop/content/294100/" + id,
         .steam = true,
         .code = id,
         .image = "/s/steamapps/workshop/content/294100/" + id + "/About/Preview.png",
         .name = name,
         .desc = "A description of " + name,
         .packageId = "author.widget" + id}));
    writeFile(QStringLiteral("%1/Mod_AlphaWidget%2_Settings.xml")
                  .arg(config)
                  .arg(i, 4, 10, QLatin1Char('0')),
              QByteArray(2000, 'x'));
  }
  for (int i = 0; i < 4 * count - count; ++i)
    writeFile(QStringLiteral("%1/Other_Setting_%2.xml").arg(config).arg(i), QByteArray(2000, 'y'));
  writeFile(dir.filePath("user/HugsLib/ModSettings.xml"), QByteArray(20000, 'h'));
  window.cf->setText(config);
  PackDialog dialog(&window, mods);
  dialog.path->setText(dir.filePath("pack"));
  dialog.steamModeRB->setChecked(true);
  dialog.version->setText(QStringLiteral("1.5"));
  QDir().mkpath(dir.filePath("pack"));
  for (auto _ : state) dialog.packConfigs(&window, QString());
  state.counters["copied"] = double(QDir(dir.filePath("pack/Config")).count() - 2);
}
BENCHMARK(BM_packConfigs)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

// 100 mods of 100 files each in a few folders, 10 kB a file: about 100 MB.
struct ModsTree {
  QTemporaryDir dir;
  QStringList mods;
  QStringList folders;  // relative to the tree, parents first
  QStringList files;    // relative to the tree
};

const ModsTree& modsTree() {
  static const std::unique_ptr<ModsTree> tree = [] {
    auto made = std::make_unique<ModsTree>();
    const QByteArray content(10'000, 'c');
    for (int m = 0; m < 100; ++m) {
      const QString mod = QStringLiteral("src/Mod%1").arg(m);
      made->mods.append(mod);
      made->folders.append(mod);
      for (int f = 0; f < 5; ++f) {
        const QString folder = QStringLiteral("%1/Textures/Part%2").arg(mod).arg(f);
        made->folders.append(QStringLiteral("%1/Textures").arg(mod));
        made->folders.append(folder);
        for (int i = 0; i < 20; ++i) {
          const QString file = QStringLiteral("%1/tex%2.png").arg(folder).arg(i);
          writeFile(made->dir.filePath(file), content);
          made->files.append(file);
        }
      }
    }
    made->folders.removeDuplicates();
    return made;
  }();
  return *tree;
}

// Empties the copies' target and puts the fixture's pending writes on disk, so that no
// run's flush pays for what was made or removed before it.
void clearTarget(const ModsTree& tree) {
  QDir(tree.dir.filePath("dst")).removeRecursively();
  QDir().mkpath(tree.dir.filePath("dst"));
  platform::syncVolume(tree.dir.filePath("dst"));
}

QString targetOf(const ModsTree& tree, const QString& relative) {
  return tree.dir.filePath("dst/" + relative.mid(4));
}

void BM_copytree(benchmark::State& state) {
  const ModsTree& tree = modsTree();
  for (auto _ : state) {
    state.PauseTiming();
    clearTarget(tree);
    state.ResumeTiming();
    // As a pack copies its mods: one flush at the end.
    for (const QString& mod : tree.mods)
      utils::copytree(tree.dir.filePath(mod), targetOf(tree, mod), utils::TreeSync::ByCaller);
    platform::syncVolume(tree.dir.filePath("dst"));
  }
  state.SetBytesProcessed(state.iterations() * qint64(tree.files.size()) * 10'000);
}
BENCHMARK(BM_copytree)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);

// The floor: the same files copied by a plain loop into folders made beforehand.
void BM_copyFloor(benchmark::State& state) {
  const ModsTree& tree = modsTree();
  for (auto _ : state) {
    state.PauseTiming();
    clearTarget(tree);
    state.ResumeTiming();
    for (const QString& folder : tree.folders) QDir().mkdir(targetOf(tree, folder));
    for (const QString& file : tree.files)
      utils::copyFile(tree.dir.filePath(file), targetOf(tree, file), true);
  }
  state.SetBytesProcessed(state.iterations() * qint64(tree.files.size()) * 10'000);
}
BENCHMARK(BM_copyFloor)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5);

}  // namespace
