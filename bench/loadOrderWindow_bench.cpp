// The window's load-order operations on the test window: the active-list check
// as every move runs it (rows read, records checked, markers and counters
// written), and a press of Sort through the checks of its listOutChanged.
// Run under Xvfb; temporary folders lie in memory (/dev/shm).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTreeWidget>
#include <memory>

#include "listCheckSetting.h"
#include "sortSetting.h"
#include "support/kolvanix_window.h"
#include "ui_design.h"
#include "utils/qt_utils.h"

namespace {

// The counters and filters that follow listOutChanged
// are left out, so only the checks run after a sort.
class BenchWindow : public Kolvanix {
 public:
  explicit BenchWindow(const testsupport::WindowMachine& machine)
      : Kolvanix(qApp, false, machine.services()) {}
  void changeModsCount() override {}
};

void addRows(QTreeWidget* list, const std::vector<std::shared_ptr<Mod>>& mods) {
  QList<QTreeWidgetItem*> rows;
  for (const auto& mod : mods) {
    auto* row = new QTreeWidgetItem({mod->name});
    row->setData(0, Qt::UserRole, rowRecordVariant(mod));
    rows.append(row);
  }
  list->addTopLevelItems(rows);
}

// Arguments: active mods, installed mods, database entries, community rules.
void BM_checkForIssuesWindow(benchmark::State& state) {
  const checkbench::Setting s = checkbench::setting(int(state.range(0)), int(state.range(1)),
                                                    int(state.range(2)), int(state.range(3)));
  testsupport::WindowMachine machine;
  BenchWindow window(machine);
  window.gv->setText(QStringLiteral("1.4.3704 rev724"));
  window.setModDatabase(s.database);
  window.communityDB = s.rules;
  addRows(window.listOut, s.active);
  addRows(window.listIn, s.inactive);
  window.currentModList = s.saved;
  window.checkForIssues();  // the tables of this load
  for (auto _ : state) window.checkForIssues();
  state.counters["warnings"] = window.warningLblText->text().section(' ', 0, 0).toInt();
  state.counters["errors"] = window.errorsLblText->text().section(' ', 0, 0).toInt();
}
BENCHMARK(BM_checkForIssuesWindow)
    ->ArgNames({"active", "installed", "db", "rules"})
    ->Args({500, 2000, 30000, 2000})
    ->Apply(sortbench::spread);

// Arguments: active mods, installed mods, community rules entries, user rules
// entries. Sorting a sorted list does the same work: every row is read, the
// graph built and ordered, and every row moved.
void BM_sortPress(benchmark::State& state) {
  sortbench::SortSetting& s = sortbench::setting(int(state.range(0)), int(state.range(1)),
                                                 int(state.range(2)), int(state.range(3)));
  testsupport::WindowMachine machine;
  BenchWindow window(machine);
  QFile::remove(window.settings->settingsFolder() + "/userCreatedRules.json");
  QFile::copy(s.settings->settingsFolder() + "/userCreatedRules.json",
              window.settings->settingsFolder() + "/userCreatedRules.json");
  window.communityDB = s.community;
  addRows(window.listOut, s.rows);
  window.sort();
  if (machine.prompter->statuses.empty() ||
      machine.prompter->statuses.back() != QLatin1String("[OK] Sorting done!"))
    state.SkipWithError("not sorted");
  for (auto _ : state) window.sortBttn->click();
  if (machine.prompter->statuses.size() != size_t(state.iterations()) + 1)
    state.SkipWithError("a press did not sort");
}
BENCHMARK(BM_sortPress)
    ->ArgNames({"active", "installed", "community", "user"})
    ->Args({500, 2000, 2000, 200})
    ->Apply(sortbench::spread);

}  // namespace
