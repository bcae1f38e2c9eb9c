#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>
#include <memory>

#include "dialogs/rules/ruleDialog.h"
#include "rmods/mod.h"
#include "support/kolvanix_window.h"
#include "support/mod_database.h"
#include "ui_design.h"
#include "utils/qt_utils.h"

namespace {

constexpr int kMods = 2000;

// A window whose lists hold kMods mods (half of them active), a database of
// kMods entries with three names for each identifier, and the user's and the
// community's rules of one mod.
struct RuleEditorSetting {
  testsupport::WindowMachine machine;
  Kolvanix window{qApp, false, machine.services()};
  std::shared_ptr<RulesRecord> rules = std::make_shared<RulesRecord>(RulesRecord::object());
  std::shared_ptr<RulesRecord> community = std::make_shared<RulesRecord>(RulesRecord::object());
  db_utils::ModDatabasePtr db;
  QTreeWidgetItem* mainRow = nullptr;

  RuleEditorSetting() {
    QByteArray records = "{";
    for (int i = 0; i < kMods; ++i) {
      const QByteArray id = "author.mod" + QByteArray::number(i / 3 * 3);
      records += (i ? "," : "") + QByteArray("\"") + QByteArray::number(1000000 + i) +
                 "\": {\"name\": \"Database name " + QByteArray::number(i) +
                 "\", \"packageId\": \"" + id + "\"}";
    }
    db = testsupport::modDatabase(records + "}");
    QStringList after;
    for (int i = 0; i < 20; ++i) after << QStringLiteral("author.mod%1").arg(i * 7);
    for (int i = 0; i < kMods; ++i) {
      const QString id = QStringLiteral("author.mod%1").arg(i);
      auto mod = Mod::fromValues({.path = "/mods/" + id,
                                  .name = QStringLiteral("Mod number %1").arg(i),
                                  .packageId = id,
                                  .dependOn = after.mid(0, 3),
                                  .loadBefore = after.mid(10),
                                  .loadAfter = after.mid(0, 10)});
      auto* row =
          new QTreeWidgetItem(i % 2 ? window.listOut : window.listIn, QStringList{mod->name});
      row->setData(0, Qt::UserRole, rowRecordVariant(mod));
      if (i == kMods / 2) mainRow = row;
    }
    const std::string main = QStringLiteral("author.mod%1").arg(kMods / 2).toStdString();
    for (int i = 0; i < 20; ++i) {
      const std::string target = "author.mod" + std::to_string(i * 11);
      (*rules)[main][i < 10 ? "loadAfter" : "loadBefore"][target]["comment"] = {"because"};
      (*community)[main][i < 10 ? "loadAfter" : "loadBefore"][target] = RulesRecord::object();
    }
  }

  std::unique_ptr<RuleDialog> open() {
    return std::make_unique<RuleDialog>(mainRow, getQTreeItems({window.listIn, window.listOut}),
                                        rules, QStringLiteral("/tmp"), db, community, 0, &window);
  }
};

// Opening the editor: copies of the rows, the names table, every tree filled,
// the comments made, the window shown.
void BM_ruleDialogOpen(benchmark::State& state) {
  RuleEditorSetting setting;
  for (auto _ : state) {
    std::unique_ptr<RuleDialog> dialog = setting.open();
    dialog->show();
    QCoreApplication::processEvents();
    state.PauseTiming();
    state.counters["treeIn"] = double(dialog->treeIn->topLevelItemCount());
    dialog.reset();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ruleDialogOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

// One keystroke in the search field over the rows of treeIn: a digit that hides
// most of them, then Backspace that shows them again.
void BM_ruleDialogSearchKeystroke(benchmark::State& state) {
  RuleEditorSetting setting;
  std::unique_ptr<RuleDialog> dialog = setting.open();
  dialog->show();
  QCoreApplication::processEvents();
  QTest::keyClicks(dialog->searchIn, QStringLiteral("number 1"));
  bool typed = false;
  for (auto _ : state) {
    QTest::keyClick(dialog->searchIn, typed ? Qt::Key_Backspace : Qt::Key_7);
    typed = !typed;
    QCoreApplication::processEvents();  // the hidden rows laid out and painted
  }
  state.counters["treeIn"] = double(dialog->treeIn->topLevelItemCount());
}
BENCHMARK(BM_ruleDialogSearchKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
