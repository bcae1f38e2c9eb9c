/*
 * Supplies a table of named factory functions, so that one test can go through the dialogs in a
 * loop. programDialogs() builds only the table; a dialog comes into being when its open function
 * is called with the main window. Dialogs that need just the window share plainDialog(), and the
 * others get lambdas that fill in the smallest arguments that will do, mostly empty ones. The loop
 * report is the exception: it is filled to its greatest length and ignores the window.
 */
#pragma once
// Every dialog the main window opens, built as the window builds it. A test source
// includes the dialogs' form headers ("ui_*.h") before this header, so that uic makes
// them for its target.

#include <QDialog>
#include <QTreeWidgetItem>
#include <functional>
#include <memory>
#include <vector>

#include "app/warnMessageBox.h"
#include "dialogs/compressTexturesDialog.h"
#include "dialogs/conversionDialog.h"
#include "dialogs/downloadDialog.h"
#include "dialogs/downloadMissingModsDialog.h"
#include "dialogs/fixDependenciesDialog.h"
#include "dialogs/fixIntegrityDialog.h"
#include "dialogs/loganalyzer/logAnalyzerDialog.h"
#include "dialogs/merge/mergeModsDialog.h"
#include "dialogs/mismatchDialog.h"
#include "dialogs/modsStrippingDialog.h"
#include "dialogs/packs/packDialog.h"
#include "dialogs/rules/ruleDialog.h"
#include "dialogs/startupDialog.h"
#include "dialogs/updatesDialog.h"
#include "rmods/mod.h"

namespace testsupport {

// One row of the table. open makes a new dialog at each call and hands its ownership to the
// caller; name points to a string literal, so it needs no owner.
struct DialogCase {
  const char* name;
  std::function<std::unique_ptr<QDialog>(Kolvanix*)> open;
  // False for "pack" and "loopReport", true for the rest. Nothing in this header acts on it; it is
  // there for the tests that read the table.
  bool keepsMainWindow;
};

// Fits only dialogs that can be built from the window pointer alone. Each instance is an ordinary
// function, so it can be stored in DialogCase::open without a lambda.
template <typename Dialog>
std::unique_ptr<QDialog> plainDialog(Kolvanix* window) {
  return std::make_unique<Dialog>(window);
}

// The report of a sort stopped by loops of dependencies, as long as its search allows.
inline std::unique_ptr<QDialog> loopReportBox() {
  Prompter::Message message;
  message.icon = QStringLiteral("warning");
  message.title = QStringLiteral("Unable to sort");
  message.text = QStringLiteral(
      "There are loops of dependencies in your mods list.\nAt least 1000 loops: the search "
      "stops after the first 1000.\nNext mods depend on each other:");
  // One arg() call fills in every %1, so loop 7 lists first.mod.7 and second.mod.7 under its own
  // number. With the blank line that is four lines a loop, 4000 in all, which makes the box's
  // listing very long.
  for (int loop = 1; loop <= 1000; ++loop)
    message.listing += QStringLiteral("Loop \u2116%1:\nfirst.mod.%1\nsecond.mod.%1\n\n").arg(loop);
  return messageBox(message);
}

// Makes a new table at each call. A new dialog of the main window needs a row here to be covered
// by tests that loop over it.
inline std::vector<DialogCase> programDialogs() {
  return {
      DialogCase{"startup", plainDialog<StartupDialog>, true},
      DialogCase{"updates", [](Kolvanix* w) { return std::make_unique<UpdatesDialog>(w, nullptr); },
                 true},
      DialogCase{"fixDependencies",
                 [](Kolvanix* w) {
                   // make_unique can't deduce a type from bare braces, so the empty containers
                   // here and in the rows below are spelled out with their types.
                   return std::make_unique<FixDependenciesDialog>(w, QSet<QString>{},
                                                                  QSet<QString>{});
                 },
                 true},
      DialogCase{"fixIntegrity", plainDialog<FixIntegrityDialog>, true},
      DialogCase{"logAnalyzer", plainDialog<LogAnalyzerDialog>, true},
      DialogCase{"modsStripping", plainDialog<ModsStrippingDialog>, true},
      DialogCase{"compressTextures", plainDialog<CompressTexturesDialog>, true},
      DialogCase{
          "downloadMissingMods",
          [](Kolvanix* w) { return std::make_unique<DownloadMissingModsDialog>(w, QStringList{}); },
          true},
      DialogCase{"mismatch",
                 [](Kolvanix* w) {
                   return std::make_unique<MismatchDialog>(
                       w, QStringLiteral("<li>a.b</li>"),
                       QStringLiteral("<version>1.4</version><li>a.b</li>"));
                 },
                 true},
      DialogCase{"conversion",
                 [](Kolvanix* w) {
                   return std::make_unique<ConversionDialog>(w,
                                                             std::vector<std::shared_ptr<Mod>>{});
                 },
                 true},
      DialogCase{"download",
                 [](Kolvanix* w) {
                   return std::make_unique<DownloadDialog>(
                       w, std::vector<DownloadDialog::CheckEntry>{}, QStringList{});
                 },
                 true},
      DialogCase{"rule",
                 [](Kolvanix* w) {
                   // The dialog keeps copies of the rows it is given.
                   const auto row = std::make_unique<QTreeWidgetItem>(QStringList{"Main"});
                   // The row is both the edited item and the only one in the list. It is freed
                   // when this lambda returns, before the caller uses the dialog, so a dialog that
                   // kept the pointer itself would be left with a dangling one.
                   return std::make_unique<RuleDialog>(
                       row.get(), QList<QTreeWidgetItem*>{row.get()},
                       std::make_shared<RulesRecord>(RulesRecord::object()), QStringLiteral("s"),
                       nullptr, nullptr, 0, w);
                 },
                 true},
      DialogCase{"mergeMods", plainDialog<MergeModsDialog>, true},
      DialogCase{"pack",
                 [](Kolvanix* w) {
                   // An empty mod list is enough to build the dialog, so no mod records have to be
                   // made.
                   return std::make_unique<PackDialog>(w, std::vector<std::shared_ptr<Mod>>{});
                 },
                 false},
      DialogCase{"loopReport", [](Kolvanix*) { return loopReportBox(); }, false},
  };
}

}  // namespace testsupport
