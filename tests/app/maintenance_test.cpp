/*
 * Tests the commands that look after mods and Steam: sorting local mods by date stamp, refreshing
 * the current tab, repairing integrity, converting mods and checking for updates.
 * MaintenanceWindow sends these commands to the real Kolvanix code, while dialogs are noted in
 * `calls` instead of being answered by a user. The fixture builds the window on a WindowMachine
 * whose prompter keeps the messages and whose search path holds a fake `steam`. A test prepares
 * folders and rows, runs a command, and compares the messages, calls and started programs with
 * what it expects.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QTabWidget>
#include <QTest>

#include "app/modStamps.h"
#include "dialogs/downloadDialog.h"
#include "fake_programs.h"
#include "platform/directoryLink.h"
#include "platform/executables.h"
#include "rmods/mod.h"
#include "support/temp_dir.h"
#include "ui_design.h"
// After the form header.
#include "support/kolvanix_window.h"
#include "support/qt_printers.h"
#include "support/qt_wait.h"
#include "utils/qt_utils.h"
#include "utils/steam/steamCmd.h"

using testsupport::FakePrograms;
using testsupport::RecordingWindow;
using testsupport::TempDir;
using testsupport::titles;
using testsupport::WindowMachine;

namespace {

// Runs the maintenance commands for real; their dialogs are recorded. The Steam
// client they restart is the fake program on the machine's search path.
class MaintenanceWindow : public RecordingWindow {
 public:
  using RecordingWindow::RecordingWindow;

  // Naming Kolvanix in the call skips RecordingWindow, so the program's own code runs; an
  // unqualified call would end in this override again.
  void updated(int index = 0) override { Kolvanix::updated(index); }
  void fixIntegrity() override { Kolvanix::fixIntegrity(); }
  void checkForModsUpdates() override { Kolvanix::checkForModsUpdates(); }
  void convertMods() override { Kolvanix::convertMods(); }
  // Programs start for real (the Steam restart); the rest stays recorded.
  bool tryToOpen(const QString& filename, const launching::LaunchParams& params = {},
                 bool sh = false, bool shell = false, bool wait = false,
                 const std::optional<QString>& cwd = std::nullopt) override {
    return Kolvanix::tryToOpen(filename, params, sh, shell, wait, cwd);
  }
  SetupReport setupCheck() override {
    return {pathsOk ? QStringLiteral("OK") : QStringLiteral("BAD"), QStringLiteral("g"),
            QStringLiteral("c"), QStringLiteral("m")};
  }
  std::unique_ptr<QDialog> makeFixIntegrityDialog() override {
    calls.append(QStringLiteral("makeFixIntegrityDialog"));
    auto dialog = std::make_unique<QDialog>();
    // The result is set before the dialog is handed over and stands for the user's answer:
    // Accepted leads to the Steam restart, Rejected leaves Steam alone.
    dialog->setResult(integrityResult);
    return dialog;
  }
  std::unique_ptr<QDialog> makeConversionDialog(
      const std::vector<std::shared_ptr<Mod>>& mods) override {
    QStringList names;
    for (const auto& mod : mods) names << mod->name;
    calls.append(QStringLiteral("makeConversionDialog ") + names.join(','));
    return std::make_unique<QDialog>();
  }

  bool pathsOk = true;
  int integrityResult = QDialog::Accepted;
};

class MaintenanceCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    machine.searchPath = machine.dir.makeDir(QStringLiteral("bin"));
    FakePrograms::install(machine.searchPath + QStringLiteral("/steam"));
    window = std::make_unique<MaintenanceWindow>(machine);
    // The first fill's date scan reports once; waits of the commands would bring it in.
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return window->calls.contains("populateLocalMods"); }));
    // Start-up calls and messages are dropped, because the tests compare whole lists and expect
    // only what their own command adds.
    window->calls.clear();
    machine.prompter->messages.clear();
  }

  // A complete SteamCMD set-up: its start file and the link to a mods folder.
  void completeSteamCmd() {
    const QString folder = machine.dir.makeDir(QStringLiteral("steamcmd"));
    machine.dir.writeFile(QStringLiteral("steamcmd/") + platform::steamCmdStartName(),
                          "#!/bin/sh\n");
    const QString link = steamcmd::linkPath(folder);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(link).absolutePath()));
    ASSERT_EQ(platform::createDirectoryLink(link, machine.dir.makeDir("mods")), std::nullopt);
    window->steamCmdFolder = folder;
    ASSERT_TRUE(window->steamCmdSetupNotification());
  }

  void showTab(const QString& text) {
    for (int i = 0; i < window->tabWidget->count(); ++i)
      if (window->tabWidget->tabText(i) == text) {
        // Signals stay blocked to the end of this block, so moving to the tab does not start a
        // refresh by itself; the tests call `updated` or `populate` for that. A text that matches
        // no tab leaves the current one in place.
        QSignalBlocker blocker(window->tabWidget);
        window->tabWidget->setCurrentIndex(i);
      }
  }

  // Members are destroyed in reverse order, so the window goes first, while the machine it was
  // built on still exists. `fakes` uses `machine.dir` and must be declared after it.
  WindowMachine machine;
  FakePrograms fakes{machine.dir.filePath(QStringLiteral("calls.jsonl"))};
  std::unique_ptr<MaintenanceWindow> window;
};

}  // namespace

// Each folder shows one case. An exact `DateStamp` entry puts a mod on the check list, even when
// it is a folder, whose stamp then reads as empty text. `lower` and `plain` lack that exact name
// and count as unconverted. The official, Workshop and missing ones land in neither list.
TEST(MaintenanceLists, checkListsShouldSortLocalModsByTheirStamp) {
  TempDir dir;
  dir.writeFile("stamped/DateStamp", "5 Mar, 2021 @ 2:30pm");
  dir.writeFile("lower/datestamp", "5 Mar, 2021 @ 2:30pm");
  dir.writeFile("official/DateStamp", "x");
  dir.makeDir("plain");
  dir.writeFile("workshop/DateStamp", "x");
  // The carriage return is dropped on reading but the line feed stays, so the stamp is expected
  // back with a single line feed at its end.
  dir.writeFile("trailing/DateStamp", "1 Jan, 2020 @ 1:00am\r\n");
  dir.makeDir("folderStamp/DateStamp");
  const auto mod = [&](const QString& folder, bool steam = false,
                       const QString& packageId = QStringLiteral("a.b")) {
    return Mod::fromValues(
        {.path = dir.filePath(folder), .steam = steam, .name = folder, .packageId = packageId});
  };
  const modStamps::Mods mods = {
      mod("stamped"),  mod("lower"),          mod("official", false, "Ludeon.RimWorld.Royalty"),
      mod("plain"),    mod("workshop", true), mod("missing"),
      mod("trailing"), mod("folderStamp")};
  const modStamps::UpdateCheckLists lists = modStamps::updateCheckLists(mods);
  std::vector<std::pair<QString, QString>> checked;
  for (const auto& [record, stamp] : lists.checkList) checked.emplace_back(record->name, stamp);
  EXPECT_EQ(checked,
            (std::vector<std::pair<QString, QString>>{{"stamped", "5 Mar, 2021 @ 2:30pm"},
                                                      {"trailing", "1 Jan, 2020 @ 1:00am\n"},
                                                      {"folderStamp", ""}}));
  EXPECT_EQ(lists.unconverted, (QStringList{"lower", "plain"}));

  QStringList converted;
  for (const auto& record : modStamps::conversionList(mods)) converted << record->name;
  EXPECT_EQ(converted, (QStringList{"lower", "plain"}));
}

TEST_F(MaintenanceCommands, updatedShouldRefreshByTabText) {
  completeSteamCmd();
  showTab("Downloader");
  window->updated();
  EXPECT_TRUE(machine.prompter->messages.empty());
  window->steamCmdFolder.clear();
  // The argument differs from the default 0 and the Downloader's check still runs, since the shown
  // tab's text decides.
  window->updated(3);
  EXPECT_EQ(titles(machine.prompter->messages), QStringList{"SteamCMD setup is not completed"});

  machine.prompter->messages.clear();
  showTab("Update log");
  window->updatesTree->addTopLevelItem(new QTreeWidgetItem(QStringList{"1", "A", "Local", "x"}));
  window->updated();
  EXPECT_TRUE(machine.prompter->messages.empty());
  // The row's active state, column 3, is brought up to the active list.
  EXPECT_EQ(window->updatesTree->topLevelItem(0)->text(3), "False");

  // A marker that is neither True nor False: if it survives, refreshing the Mods tab left the
  // update log alone.
  window->updatesTree->topLevelItem(0)->setText(3, "unchanged");
  showTab("Mods");
  window->updated();
  EXPECT_EQ(window->updatesTree->topLevelItem(0)->text(3), "unchanged");
  EXPECT_TRUE(machine.prompter->messages.empty());
}

TEST_F(MaintenanceCommands, aFillShouldRefreshTheCurrentTab) {
  showTab("Downloader");
  window->Kolvanix::populate();
  EXPECT_TRUE(titles(machine.prompter->messages).contains("SteamCMD setup is not completed"));
}

TEST_F(MaintenanceCommands, fixIntegrityShouldRestartSteamOnlyAfterARepair) {
  window->pathsOk = false;
  window->integrityBttn->click();
  EXPECT_EQ(titles(machine.prompter->messages), QStringList{"Wrong pathes"});
  EXPECT_TRUE(window->calls.isEmpty());

  machine.prompter->messages.clear();
  window->pathsOk = true;
  window->integrityResult = QDialog::Rejected;
  window->integrityBttn->click();
  EXPECT_TRUE(machine.prompter->messages.empty());
  EXPECT_EQ(window->calls, (QStringList{"makeFixIntegrityDialog", "execDialog QDialog fresh"}));
  // An unwanted start would happen in another process, so it gets time to reach the log before the
  // log is found empty.
  QTest::qWait(100);
  EXPECT_TRUE(fakes.calls().isEmpty());

  window->calls.clear();
  window->integrityResult = QDialog::Accepted;
  // The fake client now takes a while to end, so a command that did not wait would return before
  // the recorded end.
  fakes.setRunTime(300);
  window->integrityBttn->click();
  const qint64 returned = QDateTime::currentMSecsSinceEpoch();
  ASSERT_EQ(titles(machine.prompter->messages), QStringList{"Restart Steam"});
  EXPECT_EQ(machine.prompter->messages[0].icon, "information");
  EXPECT_EQ(window->userCalls(),
            (QStringList{"makeFixIntegrityDialog", "execDialog QDialog fresh"}));
  // The client is shut down, waited for, and started again without arguments.
  fakes.startsOnceEnded(2);
  EXPECT_EQ(fakes.summary(),
            (QStringList{"steam -shutdown", "ended steam", "steam", "ended steam"}));
  // Entry 1 is the "ended steam" that follows the shutdown call. The click returned no earlier
  // than that, so the command waited for the old client.
  EXPECT_GE(returned, fakes.calls()[1].at);
}

TEST_F(MaintenanceCommands, convertModsShouldPassOfficialModsAndReloadAfterACancel) {
  window->convertMods();
  EXPECT_EQ(titles(machine.prompter->messages), QStringList{"SteamCMD setup is not completed"});
  EXPECT_TRUE(window->calls.isEmpty());

  completeSteamCmd();
  const QString official = machine.dir.makeDir("core");
  const QString stamped = machine.dir.makeDir("stamped");
  machine.dir.writeFile("stamped/DateStamp", "");
  auto* row = new QTreeWidgetItem(QStringList{"Core"});
  // Core has no stamp and is passed to the dialog although its package id is official; S is left
  // out because its `DateStamp` exists, even though it is empty.
  row->setData(0, Qt::UserRole,
               rowRecordVariant(Mod::fromValues(
                   {.path = official, .name = "Core", .packageId = "Ludeon.RimWorld"})));
  window->listOut->addTopLevelItem(row);
  auto* other = new QTreeWidgetItem(QStringList{"S"});
  other->setData(0, Qt::UserRole,
                 rowRecordVariant(Mod::fromValues({.path = stamped, .name = "S"})));
  window->listIn->addTopLevelItem(other);
  window->calls.clear();
  window->convertMods();
  // A bare QDialog starts out with the result Rejected, and the lists are filled again all the
  // same.
  EXPECT_EQ(window->calls, (QStringList{"makeConversionDialog Core", "execDialog QDialog fresh",
                                        "populate [] [] [] [program]"}));
}

TEST_F(MaintenanceCommands, checkForModsUpdatesShouldOpenTheCheckerWithBothLists) {
  completeSteamCmd();
  const QString stamped = machine.dir.makeDir("stamped");
  machine.dir.writeFile("stamped/DateStamp", "5 Mar, 2021 @ 2:30pm");
  auto* row = new QTreeWidgetItem(QStringList{"S"});
  row->setData(0, Qt::UserRole, rowRecordVariant(Mod::fromValues({.path = stamped, .name = "S"})));
  window->listIn->addTopLevelItem(row);
  window->calls.clear();
  // Minus one tells a dialog that never opened from one that opened with an empty list.
  int rows = -1;
  window->onExecDialog = [&](QDialog& dialog) {
    // The cast is to a reference, so another kind of dialog throws instead of giving a wrong
    // count. The size is read here, while the dialog still exists.
    rows = int(dynamic_cast<DownloadDialog&>(dialog).checkList.size());
  };
  window->checkModsUpdates->click();
  EXPECT_EQ(window->calls, QStringList{"execDialog DownloadDialog fresh window"});
  EXPECT_EQ(rows, 1);
}
