#include <benchmark/benchmark.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <utility>
#include <vector>

#include "dialogs/merge/giveMeDllNames.h"
#include "dialogs/merge/mergeEngine.h"
#include "modTree.h"
#include "platform/diskSync.h"
#include "utils/files/utils_files.h"

namespace {

// Mods of a typical merge, half with a LoadFolders.xml naming the root and 1.4 (one
// entry under a condition), half found by their version and Common folders.
void BM_foldersToMerge(benchmark::State& state) {
  QTemporaryDir dir;
  std::vector<merging::ActiveMod> mods;
  for (int i = 0; i < int(state.range(0)); ++i) {
    const QString path = dir.filePath(QStringLiteral("Mod%1").arg(i));
    for (const char* folder : {"About", "1.3", "1.4", "Common", "Textures", "Defs"})
      QDir().mkpath(path + "/" + folder);
    if (i % 2 == 0)
      writeFile(path + "/LoadFolders.xml",
                "<loadFolders>\n  <v1.3><li>/</li><li>1.3</li></v1.3>\n  <v1.4>\n    <li>/</li>\n"
                "    <li>1.4</li>\n    <li IfModActive=\"author.mod1\">Compat/Mod1</li>\n"
                "  </v1.4>\n</loadFolders>\n");
    mods.push_back({path, QStringLiteral("author.mod%1").arg(i)});
  }
  for (auto _ : state) benchmark::DoNotOptimize(merging::foldersToMerge(mods, "1.4.3901 rev21"));
}
BENCHMARK(BM_foldersToMerge)->Arg(2000)->Unit(benchmark::kMillisecond);

// 300 mods with a version folder holding two assemblies (a third of them the same bytes in
// every mod), Common with a Textures tree of 20 files, and Sounds at the root.
struct ContentMods {
  QTemporaryDir dir;
  std::vector<merging::ActiveMod> mods;
  // What the merge writes: each file once, from the last mod that brings it.
  std::vector<std::pair<QString, QString>> copies;

  explicit ContentMods(int count) {
    const QByteArray shared(48 * 1024, 's');
    int assembly = 0;
    const auto assemblyTarget = [&](const QString& name) {
      return out() + QStringLiteral("/Assemblies/%1_").arg(assembly++, 6, 10, QLatin1Char('0')) +
             name;
    };
    for (int i = 0; i < count; ++i) {
      const QString path = dir.filePath(QStringLiteral("Mods/Mod%1").arg(i));
      writeFile(path + "/About/About.xml", "<ModMetaData/>");
      writeFile(path + "/1.4/Defs/Things.xml", "<Defs/>");
      const QString own = QStringLiteral("Mod%1.dll").arg(i);
      writeFile(path + "/1.4/Assemblies/" + own,
                QByteArray(48 * 1024, char('A' + i % 26)) + QByteArray::number(i));
      copies.emplace_back(path + "/1.4/Assemblies/" + own, assemblyTarget(own));
      writeFile(path + "/1.4/Assemblies/Shared.dll",
                i % 3 == 0 ? shared : shared + QByteArray::number(i));
      if (i == 0 || i % 3 != 0)
        copies.emplace_back(path + "/1.4/Assemblies/Shared.dll", assemblyTarget("Shared.dll"));
      for (int t = 0; t < 20; ++t) {
        const QString texture =
            QStringLiteral("/Textures/Things/Set%1/Mod%2_%3.png").arg(t % 4).arg(i).arg(t);
        writeFile(path + "/Common" + texture, QByteArray(16 * 1024, 't'));
        copies.emplace_back(path + "/Common" + texture, out() + texture);
      }
      const QString sound = QStringLiteral("/Sounds/Mod%1.ogg").arg(i);
      writeFile(path + sound, QByteArray(64 * 1024, 'o'));
      copies.emplace_back(path + sound, out() + sound);
      mods.push_back({path, QStringLiteral("author.mod%1").arg(i)});
    }
  }
  QString out() const { return dir.filePath("Merged"); }
};

// Empties the merge's target and puts every pending write of the fixture on disk, so that
// no run pays for the mods made or the files removed before it.
void clear(const QString& folder) {
  QDir(folder).removeRecursively();
  QDir().mkpath(folder);
  platform::syncVolume(folder);
}

void BM_mergeContent(benchmark::State& state) {
  ContentMods mods(int(state.range(0)));
  const merging::FolderSelection folders = merging::foldersToMerge(mods.mods, "1.4");
  for (auto _ : state) {
    state.PauseTiming();
    clear(mods.out());
    state.ResumeTiming();
    GiveMeDllNames names(100000);
    merging::mergeContent(mods.out(), mods.mods, folders, names);
  }
  int files = 0;
  for (QDirIterator it(mods.out(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();
       it.next())
    ++files;
  state.counters["files"] = files;
}
BENCHMARK(BM_mergeContent)->Arg(300)->Unit(benchmark::kMillisecond);

// The same files copied with their times one by one into the places the merge gives them.
void BM_mergeCopyFloor(benchmark::State& state) {
  ContentMods mods(int(state.range(0)));
  const auto& copies = mods.copies;
  QStringList targetFolders;
  for (const auto& copy : copies) {
    const QString folder = QFileInfo(copy.second).path();
    if (!targetFolders.contains(folder)) targetFolders.append(folder);
  }
  for (auto _ : state) {
    state.PauseTiming();
    clear(mods.out());
    state.ResumeTiming();
    for (const QString& folder : targetFolders) QDir().mkpath(folder);
    for (const auto& [from, to] : copies) utils::copyFile(from, to, true);
  }
  state.counters["files"] = double(copies.size());
}
BENCHMARK(BM_mergeCopyFloor)->Arg(300)->Unit(benchmark::kMillisecond);

}  // namespace
