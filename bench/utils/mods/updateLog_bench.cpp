/*
 * Times two kinds of work around mod dates and lists. The scan benchmarks share a generated mod
 * tree on disk, which datedTree() builds once per size and keeps; one dates the mods through
 * updateLog, the other does only the raw listing and time stamp reads for comparison. The tab
 * benchmarks each set up a TabsBench, a real window with filled lists, and time a refill or a
 * filter change together with the event processing that follows.
 */
#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeWidget>
#include <filesystem>
#include <map>
#include <memory>

#include "modTree.h"
#include "rmods/mod.h"
#include "support/kolvanix_window.h"
#include "ui_design.h"
#include "utils/mods/updateLog.h"
#include "utils/qt_utils.h"
#include "utils/text/pycompat.h"

namespace fs = std::filesystem;

namespace {

// A generated tree whose mods carry a released mod's body, and its mod folders.
struct DatedTree {
  // Owns the files: the folder is deleted with this object, so the paths in the other two members
  // hold only while it lives.
  QTemporaryDir dir;
  ModTree tree;
  QStringList mods;
};

// The library calls a benchmark function several times while it looks for a suitable iteration
// count, so the costly tree is cached for the life of the process. The returned reference stays
// valid when other sizes are added.
DatedTree& datedTree(int count) {
  static std::map<int, std::unique_ptr<DatedTree>> trees;
  // For a new count this inserts a null pointer, and the reference lets the code below fill it in
  // place.
  auto& slot = trees[count];
  if (slot) return *slot;
  slot = std::make_unique<DatedTree>();
  slot->tree = generateModTree(slot->dir.path(), count, {.realisticBody = true});
  for (const QString& folder :
       {slot->tree.expansions, slot->tree.workshopMods, slot->tree.localMods}) {
    for (const QString& name : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
      slot->mods.append(QDir(folder).filePath(name));
  }
  return *slot;
}

// The folders the scan lists and the files whose times it reads, found once.
struct ScanWork {
  std::vector<fs::path> folders;
  std::vector<fs::path> files;
};

// Lists `folder` itself, then goes down into its subfolders, except those named "textures" in any
// case. An About/Preview.PNG is collected because the extension is lower-cased first; the same
// file below Textures is not. The filter has to stay in step with the real scan, or the floor
// measures different work.
void collect(const fs::path& folder, ScanWork& work) {
  work.folders.push_back(folder);
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const QString name = QString::fromStdString(entry.path().filename().string());
    if (entry.is_regular_file()) {
      const QString extension = pycompat::lower(pycompat::splitext(name).second);
      if (QStringList{".dll", ".xml", ".txt", ".png", ".jpg", ".jpeg", ".psd"}.contains(extension))
        work.files.push_back(entry.path());
    } else if (entry.is_directory() && pycompat::lower(name) != "textures") {
      collect(entry.path(), work);
    }
  }
}

// Every mod folder dated as the scan does, warm.
void BM_modDateScan(benchmark::State& state) {
  const DatedTree& tree = datedTree(int(state.range(0)));
  for (auto _ : state) {
    double newest = 0;
    for (const QString& mod : tree.mods) {
      const auto row = updateLog::updateLogRow({mod, {}, false, {}, {}});
      // A folder that yields no row is passed over and leaves the maximum as it was.
      if (row) newest = std::max(newest, row->second.time);
    }
    benchmark::DoNotOptimize(newest);
  }
  state.counters["mods"] = double(tree.mods.size());
}
BENCHMARK(BM_modDateScan)->Arg(2000)->Unit(benchmark::kMillisecond);

// The floor under it: the same folders listed and the same time stamps read,
// nothing else.
void BM_modDateScanFloor(benchmark::State& state) {
  const DatedTree& tree = datedTree(int(state.range(0)));
  ScanWork work;
  for (const QString& mod : tree.mods) collect(fs::path(mod.toStdString()), work);
  for (auto _ : state) {
    size_t entries = 0;
    for (const QString& mod : tree.mods) benchmark::DoNotOptimize(QFileInfo(mod).birthTime());
    for (const fs::path& folder : work.folders) {
      std::error_code error;
      // With an error code, a folder that can't be opened gives the end iterator, and so does a
      // failed increment. Errors therefore end that listing instead of throwing; a plain ++ could
      // throw.
      for (fs::directory_iterator it(folder, error); it != fs::directory_iterator();
           it.increment(error))
        ++entries;
    }
    for (const fs::path& file : work.files) {
      std::error_code error;
      benchmark::DoNotOptimize(fs::last_write_time(file, error));
    }
    benchmark::DoNotOptimize(entries);
  }
  state.counters["folders"] = double(work.folders.size());
  state.counters["files"] = double(work.files.size());
}
BENCHMARK(BM_modDateScanFloor)->Arg(2000)->Unit(benchmark::kMillisecond);

// The real window over an empty machine, its lists filled with `count` records
// (every other one from the Workshop; a local copy for most of those), shown on
// `tab`.
struct TabsBench {
  // Declared before the window, which is built from its services, so that it is destroyed after
  // it.
  testsupport::WindowMachine machine;
  std::unique_ptr<Kolvanix> window;
  std::vector<std::shared_ptr<Mod>> mods;

  // The tab is given as a pointer to member because the window that holds the widget doesn't exist
  // yet when the caller chooses it. Needs a running QApplication, since qApp is handed to the
  // window.
  TabsBench(int count, QWidget*(Ui_MainWindow::*tab)) {
    window = std::make_unique<Kolvanix>(qApp, false, machine.services());
    // Lets the start-up thread finish and handles the events it queued before rows are added and
    // timing begins.
    if (window->thread2) window->thread2->wait();
    QCoreApplication::processEvents();
    const qint64 base = 1700000000;
    // Rows are split by i % 4: 0 and 1 go in, 2 and 3 go out, so a Workshop mod and the local one
    // after it land in the same list.
    QList<QTreeWidgetItem*> in, out;
    for (int i = 0; i < count; ++i) {
      const bool steam = i % 2 == 0;
      // An odd record takes the number of the even one before it: 0 and 1 both get 2000000000.
      // Where i % 6 is 5 the code becomes its own, such as "local5", so every third local mod
      // shares no code.
      const QString code = QString::number(2000000000 + (steam ? i : i - 1));
      auto mod = Mod::fromValues(
          {.path = steam ? "/s/steamapps/workshop/content/294100/" + code
                         : QStringLiteral("/game/Mods/Local%1").arg(i),
           .steam = steam,
           .code = i % 6 == 5 ? QStringLiteral("local%1").arg(i) : code,
           .name = QStringLiteral("Mod %1 of the bench").arg(i),
           .packageId = QStringLiteral("author%1.mod%2").arg(i % 97).arg(steam ? i : i - 1)});
      // Dates lie one hour apart, so no two are equal. BM_populateUpdateLog dereferences
      // lastModified and needs it set on every mod.
      mod->setLastModified(base + i * 3600);
      auto* row = new QTreeWidgetItem(QStringList{mod->name});
      row->setData(0, Qt::UserRole, rowRecordVariant(mod));
      (i % 4 < 2 ? in : out).append(row);
      // Moved last, since the row's record above still needs the pointer.
      mods.push_back(std::move(mod));
    }
    // The tree widgets take ownership of the rows here.
    window->listIn->addTopLevelItems(in);
    window->listOut->addTopLevelItems(out);
    window->tabWidget->setCurrentWidget(window.get()->*tab);
    window->resize(1600, 900);
    window->show();
    // Handling an event can post further ones, so several rounds let showing and layout settle
    // before the timed part.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  }
  ~TabsBench() { window->close(); }
};

// 2,000 rows of the update log filled and shown.
void BM_populateUpdateLog(benchmark::State& state) {
  TabsBench bench(int(state.range(0)), &Ui_MainWindow::tab_3);
  QVariantList rows;
  for (size_t i = 0; i < bench.mods.size(); ++i) {
    const Mod& mod = *bench.mods[i];
    // The quarter second gives times with a fraction, and the flag is false for rows 3, 13, 23 and
    // so on, one in ten.
    rows.append(QVariant(updateLog::Row{double(*mod.lastModified) + 0.25, mod.name,
                                        mod.steam ? "Steam" : "Local", mod.path, i % 10 != 3,
                                        mod.url, mod.code}
                             .toList()));
  }
  for (auto _ : state) {
    bench.window->populateUpdateLog(rows);
    // Inside the timed loop, so that layout and painting posted by the refill count too.
    QCoreApplication::processEvents();
  }
  // Marks the run as failed instead of reporting a time for a list that was filled wrongly.
  if (bench.window->updatesTree->topLevelItemCount() != rows.size())
    state.SkipWithError("wrong row count");
}
BENCHMARK(BM_populateUpdateLog)->Arg(2000)->Unit(benchmark::kMillisecond);

// 2,000 mods, half from the Workshop, paired, filled and shown.
void BM_populateLocalMods(benchmark::State& state) {
  TabsBench bench(int(state.range(0)), &Ui_MainWindow::localCopiesTab);
  for (auto _ : state) {
    bench.window->populateLocalMods();
    QCoreApplication::processEvents();
  }
  // 2,000 records must give 1,000 rows.
  if (bench.window->localCopiesTree->topLevelItemCount() != state.range(0) / 2)
    state.SkipWithError("wrong row count");
}
BENCHMARK(BM_populateLocalMods)->Arg(2000)->Unit(benchmark::kMillisecond);

// One keystroke in the filter of the local copies over 2,000 mods, shown.
void BM_lcFilterTree(benchmark::State& state) {
  TabsBench bench(int(state.range(0)), &Ui_MainWindow::localCopiesTab);
  // Filled once up front, so the loop times the filter alone.
  bench.window->populateLocalMods();
  QCoreApplication::processEvents();
  bool longer = false;
  for (auto _ : state) {
    // QLineEdit signals a change only when the text differs, so the trailing space comes and goes
    // to make every iteration filter again.
    bench.window->lcFilterLineEdit->setText(longer ? "mod 1" : "mod 1 ");
    longer = !longer;
    QCoreApplication::processEvents();
  }
}
BENCHMARK(BM_lcFilterTree)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
