#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTreeWidgetItem>
#include <filesystem>
#include <map>
#include <memory>

#include "benchWindow.h"
#include "dialogs/compressTexturesDialog.h"
#include "modTree.h"
#include "setup/modsManager.h"
#include "utils/images/utils_textures.h"

namespace {

// Mod folders shaped like real ones: About with its preview, Defs, Languages, Sounds,
// a version folder with assemblies and textures of its own, and a Textures tree of
// some thirty images over a few folders, among them a DDS file and a PSD.
struct TextureMods {
  QTemporaryDir dir;
  QStringList folders;

  explicit TextureMods(int count) {
    const QDir root(dir.path());
    const auto touch = [](const QString& path) { writeFile(path, QByteArray()); };
    for (int i = 0; i < count; ++i) {
      const QString mod = root.filePath(QStringLiteral("Mods/%1").arg(2000000000 + i * 7919));
      folders.append(mod);
      for (const char* file :
           {"About/About.xml", "About/Preview.png", "About/PublishedFileId.txt",
            "Defs/ThingDefs/Items.xml", "Defs/RecipeDefs/Recipes.xml",
            "Languages/English/Keyed/Keys.xml", "Languages/German/Keyed/Keys.xml",
            "Sounds/Things/hit.ogg", "1.5/Assemblies/Mod.dll", "1.5/Textures/UI/Icon.png",
            "Textures/Things/Item/Source.psd", "Textures/Things/Item/Old.dds"})
        touch(mod + "/" + file);
      const char* groups[] = {"Things/Item", "Things/Building", "Things/Pawn/Apparel", "UI"};
      for (int image = 0; image < 29; ++image)
        touch(QStringLiteral("%1/Textures/%2/image%3%4")
                  .arg(mod, groups[image % 4])
                  .arg(image)
                  .arg(image % 5 == 0 ? ".jpg" : ".png"));
    }
  }
};

TextureMods& textureMods(int count) {
  static std::map<int, std::unique_ptr<TextureMods>> made;
  auto& mods = made[count];
  if (!mods) mods = std::make_unique<TextureMods>(count);
  return *mods;
}

// The dialog's scan: every mod's images, as each opening lists them.
void BM_textureScan(benchmark::State& state) {
  const QStringList& folders = textureMods(int(state.range(0))).folders;
  qint64 images = 0;
  for (auto _ : state) {
    images = 0;
    for (const QString& folder : folders) images += utils::textureImagesOfMod(folder).size();
  }
  state.counters["mods"] = double(folders.size());
  state.counters["images"] = double(images);
}
BENCHMARK(BM_textureScan)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

// What listing the same mod folders costs at least: every entry, nothing else.
void BM_textureScanFloor(benchmark::State& state) {
  const QStringList& folders = textureMods(int(state.range(0))).folders;
  qint64 entries = 0;
  for (auto _ : state) {
    entries = 0;
    for (const QString& folder : folders)
      for (const auto& entry :
           std::filesystem::recursive_directory_iterator(folder.toStdU16String())) {
        benchmark::DoNotOptimize(&entry);
        ++entries;
      }
  }
  state.counters["entries"] = double(entries);
}
BENCHMARK(BM_textureScanFloor)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The tree of `count` mods with 30 images each: built, handed over and shown.
void BM_textureTree(benchmark::State& state) {
  const int count = int(state.range(0));
  auto window = openWindow(10);
  window->rimworld->mods.clear();
  window->rimworld->config.clear();
  QStringList images;
  for (int i = 0; i < 30; ++i)
    images.append(
        QStringLiteral("/home/player/Mods/Some Mod/Textures/Things/Item/image%1.png").arg(i));
  for (auto _ : state) {
    state.PauseTiming();
    auto dialog = std::make_unique<CompressTexturesDialog>(window.get());
    QApplication::processEvents();
    state.ResumeTiming();
    QList<QTreeWidgetItem*> items;
    items.reserve(count);
    for (int i = 0; i < count; ++i)
      items.append(CompressTexturesDialog::modItem(QStringLiteral("Mod number %1").arg(i),
                                                   QStringLiteral("/home/player/Mods/%1").arg(i),
                                                   images));
    dialog->addModItems(items);
    dialog->show();
    QApplication::processEvents();
    // The rows on screen painted.
    dialog->compressTexturesTree->viewport()->repaint();
    state.PauseTiming();
    dialog.reset();
    QApplication::processEvents();
    state.ResumeTiming();
  }
  window->close();
}
BENCHMARK(BM_textureTree)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
