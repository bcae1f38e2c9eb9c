// The press of Sort as a player sees it, at 1,600 and at 8,000 active mods (2,000
// and 10,000 installed): from the click to the active list painted again, with
// everything its listOutChanged runs (checks, counters, both filters). The time
// per row at 8,000 over the time per row at 1,600 shows whether the cost grows
// faster than the list. Run under xvfb-run with
// --benchmark_filter=SortScale --benchmark_repetitions=5.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <memory>
#include <stdexcept>

#include "app/itemHelpers.h"
#include "benchStatistics.h"
#include "sortSetting.h"
#include "support/kolvanix_window.h"
#include "ui_design.h"
#include "utils/qt_utils.h"

namespace {

// Counts the paints of a widget.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// Rows as the fill makes them: icon, name, tooltip and the record.
void addRows(QTreeWidget* list, const ModRecords& mods) {
  QList<QTreeWidgetItem*> rows;
  rows.reserve(qsizetype(mods.size()));
  for (const auto& mod : mods) {
    auto* row = new QTreeWidgetItem({mod->name});
    row->setIcon(0, setIcon(RowRecord(mod)));
    row->setToolTip(0, plainTextToolTip(mod->displayText()));
    row->setData(0, Qt::UserRole, rowRecordVariant(mod));
    rows.append(row);
  }
  list->addTopLevelItems(rows);
}

// A shown window whose active list holds `active` of `installed` mods, the others
// inactive, with community and user rules in proportion; sorted once.
struct SortedWindow {
  testsupport::WindowMachine machine;
  std::unique_ptr<Kolvanix> window;
  std::unique_ptr<PaintCounter> paints;
  int active;

  SortedWindow(int active, int installed) : active(active) {
    sortbench::SortSetting& s = sortbench::setting(active, installed, installed, installed / 10);
    window = std::make_unique<Kolvanix>(qApp, false, machine.services());
    QFile::remove(window->settings->settingsFolder() + "/userCreatedRules.json");
    QFile::copy(s.settings->settingsFolder() + "/userCreatedRules.json",
                window->settings->settingsFolder() + "/userCreatedRules.json");
    window->communityDB = s.community;
    addRows(window->listOut, s.rows);
    ModRecords inactive;
    for (int i = active; i < installed; ++i)
      inactive.push_back(
          Mod::fromValues({.path = QStringLiteral("/mods/inactive%1").arg(i),
                           .name = QStringLiteral("Inactive Mod %1").arg(i),
                           .packageId = QStringLiteral("someone.inactive%1").arg(i)}));
    addRows(window->listIn, inactive);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())) throw std::runtime_error("window not shown");
    paints = std::make_unique<PaintCounter>(window->listOut->viewport());
    pressSort();
  }

  // Seconds from the click on Sort to the active list painted again.
  double pressSort() {
    const size_t sorts = machine.prompter->statuses.size();
    const int painted = paints->paints;
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(window->sortBttn, Qt::LeftButton);
    while (paints->paints == painted) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    if (machine.prompter->statuses.size() != sorts + 1)
      throw std::runtime_error("the press did not sort");
    return seconds;
  }
};

// Both sizes in each run, one after the other, so that the machine's load
// weighs on both alike.
void BM_SortScale(benchmark::State& state) {
  // Made by each run and closed before it returns, while the application is whole.
  SortedWindow smaller(1600, 2000);
  SortedWindow larger(8000, 10000);
  double smallerSeconds = 0, largerSeconds = 0;
  for (auto _ : state) {
    smallerSeconds = smaller.pressSort();
    largerSeconds = larger.pressSort();
  }
  state.counters["ms_1600"] = smallerSeconds * 1000;
  state.counters["ms_8000"] = largerSeconds * 1000;
  state.counters["per_row_ratio"] =
      (largerSeconds / larger.active) / (smallerSeconds / smaller.active);
}
BENCHMARK(BM_SortScale)->Apply(repeatedRuns);

}  // namespace
