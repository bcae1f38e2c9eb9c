/*
 * Times filling the pack content list of the main window from a pack on disk. Each benchmark
 * builds a window and a temporary pack folder with its mod list and ModPack.xml, then hands both
 * to a shared runner. The runner selects the pack with signals blocked, so the view runs only
 * inside the timed loop, and finally checks the row count. One pack refers to Workshop mods held
 * in the window's memory, the other carries its mods as folders.
 */
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QSignalBlocker>
#include <QTemporaryDir>

#include "modTree.h"
#include "rmods/mod.h"
#include "setup/modsManager.h"
#include "support/kolvanix_window.h"
#include "ui_design.h"
#include "utils/qt_utils.h"

namespace {

// Entries go in unescaped, so callers must pass identifiers without XML special characters such as
// & or <.
QByteArray modsConfig(const QString& version, const QStringList& entries) {
  QString text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ModsConfigData>\n<version>" +
                 version + "</version>\n<activeMods>\n";
  for (const QString& entry : entries) text += "  <li>" + entry + "</li>\n";
  return (text + "</activeMods>\n</ModsConfigData>\n").toUtf8();
}

// Selects the one listed pack, whose rows are then filled and shown.
void runView(benchmark::State& state, testsupport::RecordingWindow& window,
             const testsupport::WindowMachine& machine, const QString& pack, int rows) {
  // The first fill of the lists clears the pack list: let it end first.
  window.show();
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  machine.prompter->messages.clear();
  // The list widget given as parent owns the item, so nothing here deletes it.
  auto* item = new QListWidgetItem(QStringLiteral("pack"), window.modPackList);
  item->setData(Qt::UserRole, rowRecordVariant(Mod::fromValues({.path = pack, .code = "bench"})));
  {
    // Selecting would otherwise emit the selection signal and run its slots before the timing
    // starts.
    const QSignalBlocker quiet(window.modPackList);
    item->setSelected(true);
  }
  for (auto _ : state) {
    // The test window only records the slot: the real view runs here.
    window.Kolvanix::showPackContent();
    // Inside the timed loop, so that the events the fill has queued count towards its cost.
    QCoreApplication::processEvents();
  }
  // Looks at the last pass, yet also catches rows piling up: two passes that appended 500 each
  // would leave 1000.
  if (window.modPackContent->count() != rows) state.SkipWithError("wrong row count");
  window.close();
}

// A new-style Steam collection pack against 2,000 installed Workshop mods.
void BM_showPackContent(benchmark::State& state) {
  const int count = int(state.range(0));
  // Declared before the window that is built on it, so it is destroyed after that window.
  testsupport::WindowMachine machine;
  testsupport::RecordingWindow window(machine);
  QTemporaryDir dir;
  QStringList entries;
  QString packMods;
  window.rimworld->mods.clear();
  window.rimworld->config.clear();
  for (int i = 0; i < 2000; ++i) {
    const QString id = QString::number(2'000'000'000 + i);
    window.rimworld->mods.push_back(Mod::fromValues({.path = "/w/294100/" + id,
                                                     .steam = true,
                                                     .code = id,
                                                     .name = "Workshop mod " + id,
                                                     .packageId = "author.mod" + id}));
    // Every fourth mod is listed until `count` is reached: 2000 / 4 = 500, so only a larger count
    // leaves entries to the loop below. The entry adds `_steam` to the record's packageId.
    if (i % 4 == 0 && entries.size() < count) entries << "author.mod" + id + "_steam";
  }
  // The rest missing, each with its Mod element.
  for (int i = int(entries.size()); i < count; ++i) {
    entries << QStringLiteral("gone.mod%1_steam").arg(i);
    packMods +=
        QStringLiteral("<Mod id=\"%1\" packageId=\"gone.mod%1\"><Name>Gone %1</Name></Mod>\n")
            .arg(i);
  }
  writeFile(dir.filePath("Config/ModsConfig.xml"), modsConfig("1.4", entries));
  writeFile(dir.filePath("About/ModPack.xml"),
            ("<ModPack isSteam=\"True\">\n" + packMods + "</ModPack>\n").toUtf8());
  runView(state, window, machine, dir.path(), count);
}
BENCHMARK(BM_showPackContent)->Arg(500)->Unit(benchmark::kMillisecond)->Repetitions(5);

// A new-style local pack of mod folders, read from the disk at every selection.
void BM_showLocalPackContent(benchmark::State& state) {
  const int count = int(state.range(0));
  testsupport::WindowMachine machine;
  testsupport::RecordingWindow window(machine);
  QTemporaryDir dir;
  QStringList entries;
  for (int i = 0; i < count; ++i) {
    const QString id = QStringLiteral("author.local%1").arg(i);
    entries << id;
    // The first arg fills %1 and the second %2: folder Local7 gets the name Local 7 and the
    // identifier author.local7, the same one the list names.
    writeFile(dir.filePath(QStringLiteral("Mods/Local%1/About/About.xml").arg(i)),
              QStringLiteral("<ModMetaData><name>Local %1</name><author>A</author>"
                             "<packageId>%2</packageId><supportedVersions><li>1.4</li>"
                             "</supportedVersions></ModMetaData>")
                  .arg(i)
                  .arg(id)
                  .toUtf8());
  }
  writeFile(dir.filePath("Config/ModsConfig.xml"), modsConfig("1.4", entries));
  writeFile(dir.filePath("About/ModPack.xml"), "<ModPack isSteam=\"False\"/>\n");
  runView(state, window, machine, dir.path(), count);
}
BENCHMARK(BM_showLocalPackContent)->Arg(500)->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace
