/*
 * Drives the application's main window through Google Test cases that cover saving the active mod
 * list, marking issues, filtering, checking for missing mods and sorting. A fixture builds a
 * temporary game folder and a recording window, and the cases then put rows carrying mod records
 * into the active and inactive lists. They act through button clicks, emitted signals or direct
 * calls, and compare the files, markers, flashing state and recorded prompts that result. The
 * sorting fixture extends the first one and can operate the modal dialog that opens in the middle
 * of a sort. The window's remembered list of saved paths links saving with flashing, so several
 * cases set it before they act.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <memory>
#include <optional>

#include "app/itemHelpers.h"
#include "dialogs/downloadMissingModsDialog.h"
#include "dialogs/fixDependenciesDialog.h"
#include "rmods/mod.h"
#include "settings/settings.h"
#include "setup/modsManager.h"
#include "support/item_clicks.h"
#include "support/kolvanix_window.h"
#include "support/mod_database.h"
#include "support/mod_records.h"
#include "ui_design.h"
#include "ui_fixDependenciesDialog.h"
#include "utils/qt_utils.h"
#include "widgets/customQPushButton.h"
#include "widgets/themeColors.h"

using testsupport::RecordingWindow;
using testsupport::WindowMachine;

// Google Test finds this overload by argument-dependent lookup, so it has to stay in QString's own
// namespace, the global one, and not move into the anonymous namespace below. With it, a failed
// comparison prints the text in quotes.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace {

using ModPtr = std::shared_ptr<Mod>;

ModPtr local(const QString& packageId, Mod::Values values = {}) {
  return testsupport::localMod(packageId, std::move(values));
}
ModPtr workshop(const QString& packageId, const QString& code) {
  return testsupport::workshopMod(packageId, code);
}

QString readText(const QString& path) {
  return QString::fromUtf8(testsupport::readFileBytes(path));
}

// Pixmaps have no equality operator, so both sides are turned into images and compared by content.
// The null test comes first so that a label without a pixmap can't match an icon that failed to
// load, since two null images would compare equal.
bool sameImage(const QPixmap& pixmap, const QString& file, int size) {
  return !pixmap.isNull() &&
         pixmap.toImage() == QIcon(resource_path(file)).pixmap(size, size).toImage();
}

// The window over a game whose folders pass the folder check: the game's
// program, ModsConfig.xml in the configuration folder and Core in the local mods.
class LoadOrderWindow : public ::testing::Test {
 protected:
  // The window has to exist before its settings and path fields can be filled, and the folders are
  // made before their paths are handed over. The text put in ModsConfig.xml is a plain marker:
  // cases that expect no write look for exactly this text afterwards.
  void SetUp() override {
    window = std::make_unique<RecordingWindow>(machine);
    const QString game = machine.dir.makeDir(QStringLiteral("RimWorld"));
    machine.dir.writeFile(QStringLiteral("RimWorld/RimWorldLinux"), "");
    machine.dir.makeDir(QStringLiteral("RimWorld/Mods/Core"));
    config = machine.dir.makeDir(QStringLiteral("Config"));
    machine.dir.writeFile(QStringLiteral("Config/ModsConfig.xml"), "the game's list");
    window->settings->saveSettings(QStringLiteral("Folders"), QStringLiteral("Game folder"), game);
    window->gf->setText(game);
    window->cf->setText(config);
    window->lm->setText(machine.dir.filePath(QStringLiteral("RimWorld/Mods")));
    window->rimworld->config_name = QStringLiteral("ModsConfig.xml");
    window->rimworld->version = QStringLiteral("1.4.3901 rev1");
    window->gv->setText(QStringLiteral("1.4.3901 rev1"));
  }

  // The mod must not be null, as its name becomes the row's text. The record sits in column 0
  // under the user role, where the path and identifier helpers read it back. The list owns the row
  // after the call, so the returned pointer is for looking at and must not be deleted.
  QTreeWidgetItem* add(QTreeWidget* list, const ModPtr& mod) {
    auto* row = new QTreeWidgetItem({mod->name});
    row->setData(0, Qt::UserRole, rowRecordVariant(mod));
    list->addTopLevelItem(row);
    return row;
  }
  QString configPath() const { return config + QStringLiteral("/ModsConfig.xml"); }
  QString backupPath() const { return config + QStringLiteral("/backup_ModsConfig.xml"); }
  // Gives the paths in list order, the same form in which the window keeps its saved list, so the
  // two can be compared directly.
  QStringList activePaths() const {
    QStringList paths;
    for (QTreeWidgetItem* row : getQTreeItems({window->listOut}))
      paths << rowRecordAs<Mod>(getQUserRoleData(row))->path;
    return paths;
  }

  // Declared before the window so that it is destroyed after it: members go in reverse order, and
  // the window is built from this machine.
  WindowMachine machine;
  std::unique_ptr<RecordingWindow> window;
  QString config;
};

// ---- save ------------------------------------------------------------------

TEST_F(LoadOrderWindow, saveButtonShouldWriteTheGameFileKeepTheFormerAsBackupAndStopFlashing) {
  add(window->listOut, local("core.mod"));
  add(window->listOut, workshop("twin.mod", "111"));
  // The Steam mod's local twin is inactive and hidden: still "_steam".
  add(window->listIn, local("twin.mod"))->setHidden(true);
  window->saveBttn->flashingOn();

  QTest::mouseClick(window->saveBttn, Qt::LeftButton);

  // The whole file is compared, so indentation and the final line break count too. The local
  // core.mod keeps its bare identifier, while the workshop copy of twin.mod gets the suffix
  // because a local mod with the same identifier exists.
  const QString first =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ModsConfigData>\n"
      "    <version>1.4.3901 rev1</version>\n    <activeMods>\n        <li>core.mod</li>\n"
      "        <li>twin.mod_steam</li>\n    </activeMods>\n    <knownExpansions>\n"
      "    </knownExpansions>\n</ModsConfigData>\n";
  EXPECT_EQ(readText(configPath()), first);
  EXPECT_EQ(readText(backupPath()), "the game's list");
  EXPECT_FALSE(window->saveBttn->flashing);
  // A finished save makes the active paths the new reference for unsaved changes, which is why the
  // flashing has ended.
  EXPECT_EQ(window->currentModList, activePaths());
  ASSERT_EQ(machine.prompter->statuses.size(), 1u);
  EXPECT_EQ(machine.prompter->statuses.back(), "[OK] Config file (ModsConfig.xml) saved!");
  EXPECT_TRUE(machine.prompter->messages.empty());

  // A second save keeps the first as the backup.
  window->listOut->addTopLevelItem(window->listOut->takeTopLevelItem(0));
  QTest::mouseClick(window->saveBttn, Qt::LeftButton);
  // The first row was moved to the end, so the order is now twin.mod, core.mod. The backup must
  // hold the result of the first save and no longer the game's initial text, which shows that an
  // existing backup is replaced.
  EXPECT_EQ(readText(backupPath()), first);
  EXPECT_TRUE(
      readText(configPath()).contains("<li>twin.mod_steam</li>\n        <li>core.mod</li>"));
}

// Passing a path to save exports the list there. The export doesn't count as saving the game's
// configuration, so the remembered list and the flashing have to survive it, and the status names
// the exported file.
TEST_F(LoadOrderWindow, listFileShouldLeaveTheGameFileBackupAndUnsavedStateAlone) {
  add(window->listOut, local("a.mod"));
  // This path matches no row, so the check below would notice if the export replaced the
  // remembered list with the active paths.
  window->currentModList = QStringList{QStringLiteral("/elsewhere")};
  window->saveBttn->flashingOn();
  const QString listFile = machine.dir.filePath(QStringLiteral("ModLists/my list.xml"));
  machine.dir.makeDir(QStringLiteral("ModLists"));

  EXPECT_EQ(window->save(listFile), std::nullopt);

  EXPECT_TRUE(readText(listFile).contains("<li>a.mod</li>"));
  EXPECT_EQ(readText(configPath()), "the game's list");
  EXPECT_FALSE(QFileInfo::exists(backupPath()));
  EXPECT_TRUE(window->saveBttn->flashing);
  EXPECT_EQ(window->currentModList, QStringList{"/elsewhere"});
  EXPECT_EQ(machine.prompter->statuses,
            std::vector<QString>{"[OK] Config file (my list.xml) saved!"});
}

TEST_F(LoadOrderWindow, textModeShouldWriteNothingWarnNothingAndKeepTheFlashing) {
  // Both rows share one identifier. An ordinary save would warn about that, so the empty message
  // list below proves that the warning is skipped in this mode.
  add(window->listOut, local("a.mod"));
  add(window->listOut, local("a.mod", {.path = "/other/a"}));
  window->saveBttn->flashingOn();
  // A failing folder check does not stop the text either.
  window->lm->setText(QString());

  // With the second argument set, save returns the text it would otherwise write to a file.
  const std::optional<QString> text = window->save(QString(), true);

  ASSERT_TRUE(text);
  const QStringList lines = text->split('\n');
  // Ten lines end in a line break: the XML header, the opening root, the version, the opening
  // activeMods, two entries, the closing activeMods, the two knownExpansions lines and the closing
  // root. Splitting adds an empty piece after the last break, which makes 11. Index 4 is therefore
  // the first entry.
  EXPECT_EQ(lines.size(), 11);
  EXPECT_EQ(lines.last(), QString());
  EXPECT_EQ(lines[4], "        <li>a.mod</li>");
  EXPECT_TRUE(machine.prompter->messages.empty());
  EXPECT_TRUE(machine.prompter->statuses.empty());
  EXPECT_TRUE(window->saveBttn->flashing);
  EXPECT_EQ(readText(configPath()), "the game's list");
}

TEST_F(LoadOrderWindow, failedFolderCheckShouldShowWrongPathesWriteNothingAndStopFlashing) {
  add(window->listOut, local("a.mod"));
  window->saveBttn->flashingOn();
  // Only the mods folder loses what the check looks for. The game and configuration folders stay
  // valid, so the message has to show two good statuses and one bad.
  QDir(machine.dir.filePath(QStringLiteral("RimWorld/Mods/Core"))).removeRecursively();

  window->save();

  ASSERT_EQ(machine.prompter->messages.size(), 1u);
  const Prompter::Message& message = machine.prompter->messages[0];
  EXPECT_EQ(message.icon, "critical");
  EXPECT_EQ(message.title, "Wrong pathes");
  EXPECT_TRUE(message.richText);
  // The statuses take the colours of the look in force.
  const QString ok = themeColors::toned(themeColors::Tone::Good, "OK");
  EXPECT_TRUE(message.text.startsWith(
      "Game folder: " + ok + "<br>Config folder: " + ok +
      "<br>Mods folder: " + themeColors::toned(themeColors::Tone::Bad, "ERROR") +
      " (no Core mod in local mods or expansions folders)<br><br>One or several paths"))
      << message.text.toStdString();
  EXPECT_EQ(readText(configPath()), "the game's list");
  EXPECT_FALSE(QFileInfo::exists(backupPath()));
  // A failed folder check ends the flashing although nothing was saved. A failed backup, tested
  // next, leaves it on.
  EXPECT_FALSE(window->saveBttn->flashing);
  EXPECT_TRUE(window->currentModList.isEmpty());
}

// The backup has to succeed before the game file is touched. When it fails, the player's list
// stays as it was, the change still counts as unsaved and the message names the file that caused
// the trouble.
TEST_F(LoadOrderWindow, unwritableBackupShouldLeaveTheGameFileAndShowTheReason) {
  add(window->listOut, local("a.mod"));
  window->currentModList = QStringList{QStringLiteral("/before")};
  window->saveBttn->flashingOn();
  // A folder holds the backup's name (tests run as root: read-only proves nothing).
  machine.dir.writeFile(QStringLiteral("Config/backup_ModsConfig.xml/inside"), "x");

  window->save();

  EXPECT_EQ(readText(configPath()), "the game's list");
  EXPECT_EQ(window->currentModList, QStringList{"/before"});
  EXPECT_TRUE(window->saveBttn->flashing);
  EXPECT_TRUE(machine.prompter->statuses.empty());
  ASSERT_EQ(machine.prompter->messages.size(), 1u);
  EXPECT_EQ(machine.prompter->messages[0].icon, "critical");
  EXPECT_TRUE(machine.prompter->messages[0].text.contains("backup_ModsConfig.xml"))
      << machine.prompter->messages[0].text.toStdString();
}

// A duplicate is a warning and not a reason to refuse: both entries reach the file in list order.
// Only the workshop one carries the suffix, so the two lines still differ.
TEST_F(LoadOrderWindow, duplicatesShouldBeWarnedAboutAndStillWritten) {
  add(window->listOut, workshop("same.mod", "1"));
  add(window->listOut, local("same.mod"));

  window->save();

  ASSERT_EQ(machine.prompter->messages.size(), 1u);
  EXPECT_EQ(machine.prompter->messages[0].title, "Duplicate packageIds");
  EXPECT_EQ(machine.prompter->messages[0].text,
            "There are mods that have the same packageId: \nsame.mod\n\nThat will cause issues. "
            "Deactivate one or more mods with the same packageId.");
  EXPECT_TRUE(
      readText(configPath()).contains("<li>same.mod_steam</li>\n        <li>same.mod</li>"));
}

// Both identifiers hold characters that XML reserves, so writing them raw would break the file or
// change the names. Reading the saved file back must give the original spelling in the original
// order.
TEST_F(LoadOrderWindow, identifierWithAmpersandShouldReadBackThroughTheModsManager) {
  add(window->listOut, local("tom&jerry.mod"));
  add(window->listOut, local("<b>.mod"));
  window->save();
  // Stops the test if the file can't be read, so that the list compared next comes from this read.
  ASSERT_NE(window->rimworld->read_config(configPath(), std::nullopt), nullptr);
  EXPECT_EQ(window->rimworld->diffs, (QStringList{"tom&jerry.mod", "<b>.mod"}));
}

// ---- checks and markers ----------------------------------------------------

TEST_F(LoadOrderWindow, versionMismatchShouldMarkTheRowAndFillTheWarningsCounter) {
  // The game is at 1.4.3901 rev1, so 1.2 doesn't fit, while 1.4 further down does: the build
  // number plays no part. The markup in the name is there to show that the summary tooltip escapes
  // it instead of rendering it.
  QTreeWidgetItem* row =
      add(window->listOut, local("old.mod", {.name = "Old <i>Mod</i>", .version = "1.2"}));
  // The signal is what sets off the checks. Adding a row or changing its record leaves the markers
  // as they were until it is emitted.
  emit window->listOutChanged();

  EXPECT_FALSE(row->icon(1).isNull());
  EXPECT_EQ(row->toolTip(1), "<p style='white-space:pre'><b>Mod and game version mismatch</b></p>");
  EXPECT_FALSE(window->issuesFrame->isHidden());
  EXPECT_FALSE(window->listOut->isColumnHidden(1));
  EXPECT_EQ(window->warningLblText->text(), "1 warning(s)");
  EXPECT_EQ(window->errorsLblText->text(), "0 error(s)");
  const QString summary =
      "<p style='white-space:pre'><b>Old &lt;i&gt;Mod&lt;/i&gt;</b>\n    Mod and game versions "
      "mismatch";
  EXPECT_EQ(window->warningLbl->toolTip(), summary);
  EXPECT_EQ(window->warningLblText->toolTip(), summary);
  EXPECT_EQ(window->errorsLbl->toolTip(), QString());
  EXPECT_TRUE(sameImage(window->warningLbl->pixmap(Qt::ReturnByValue), "images/warning.png", 14));
  EXPECT_TRUE(sameImage(window->errorsLbl->pixmap(Qt::ReturnByValue), "images/error.png", 12));

  // Fixed: the frame and the column go, the marker turns null.
  rowRecordAs<Mod>(getQUserRoleData(row))->version = "1.4";
  // The record was changed in place, so the same row is judged again with its new version. With no
  // issue left, both the frame and the marker column must hide again.
  emit window->listOutChanged();
  EXPECT_TRUE(row->icon(1).isNull());
  EXPECT_EQ(row->toolTip(1), QString());
  EXPECT_TRUE(window->issuesFrame->isHidden());
  EXPECT_TRUE(window->listOut->isColumnHidden(1));
}

// A missing dependency counts as an error even though its row shows the same kind of marker as a
// warning. The dependency counts as missing as long as it isn't in the active list; lying in the
// inactive one, as here, doesn't satisfy it.
TEST_F(LoadOrderWindow, loneMissingDependencyShouldCarryTheWarningIconAndCountOneError) {
  window->setModDatabase(testsupport::modDatabase(
      R"({"5": {"name": "Needed \"One\"", "packageId": "dep.mod"},
          "6": {"name": "Other", "packageId": "dep.mod"}})"));
  QTreeWidgetItem* row = add(window->listOut, local("a.mod", {.dependOn = {"dep.mod"}}));
  add(window->listIn, local("dep.mod"));
  window->checkForIssues();

  EXPECT_FALSE(row->icon(1).isNull());
  // Two database entries share the identifier dep.mod, so their names are joined with "or". The
  // double quotes around One come out as single quotes in the tooltip.
  EXPECT_EQ(row->toolTip(1),
            "<p style='white-space:pre'><b>Missing dependencies:</b>\n    Needed 'One' or "
            "Other</p>");
  EXPECT_EQ(window->warningLblText->text(), "0 warning(s)");
  EXPECT_EQ(window->errorsLblText->text(), "1 error(s)");
}

TEST_F(LoadOrderWindow, dropReportShouldLeaveTheDraggedRowsOutAndDecideTheFlashing) {
  QTreeWidgetItem* a = add(window->listOut, local("a.mod"));
  // Standing above c.mod breaks this row's loadAfter rule, so it would be marked if the check
  // still counted it. Because it is being dragged away, the issue frame has to stay hidden.
  QTreeWidgetItem* b = add(window->listOut, local("b.mod", {.loadAfter = {"c.mod"}}));
  QTreeWidgetItem* c = add(window->listOut, local("c.mod"));
  // Equals what remains once the two dragged rows are left out. If they were still counted, the
  // paths would be a, b, c against c alone, and the button would flash.
  window->currentModList = QStringList{QStringLiteral("/mods/c.mod")};
  // The drop on the inactive list: the rows are in both lists until it ends.
  for (QTreeWidgetItem* row : {a, b}) {
    auto* copy = row->clone();
    window->listIn->addTopLevelItem(copy);
  }
  // The drop names the receiving list, the list the rows come from and the dragged rows
  // themselves, so the check can leave out rows that are still present in the source.
  const ItemDrop drop{window->listIn, window->listOut, {a, b}};
  emit window->listIn->itemDropped(drop);

  EXPECT_TRUE(window->calls.contains("checkForIssues drop"));
  EXPECT_FALSE(window->saveBttn->flashing);
  EXPECT_TRUE(c->icon(1).isNull());
  EXPECT_TRUE(window->issuesFrame->isHidden());
}

TEST_F(LoadOrderWindow, flashingShouldFollowTheDifferenceFromTheSavedList) {
  add(window->listOut, local("a.mod"));
  add(window->listOut, local("b.mod"));
  struct Case {
    QStringList saved;
    bool flash;
  } cases[] = {
      {{"/mods/a.mod", "/mods/b.mod"}, false},
      {{"/mods/b.mod", "/mods/a.mod"}, true},
      {{}, true},
      {{"/mods/a.mod"}, true},
  };
  for (const Case& c : cases) {
    window->currentModList = c.saved;
    emit window->listOutChanged();
    EXPECT_EQ(bool(window->saveBttn->flashing), c.flash) << c.saved.join(',').toStdString();
  }
  // Two empty lists are equal, so an emptied active list doesn't flash when nothing was saved
  // either.
  window->listOut->clear();
  window->currentModList.clear();
  emit window->listOutChanged();
  EXPECT_FALSE(window->saveBttn->flashing);
}

TEST_F(LoadOrderWindow, warningsFilterShouldKeepExactlyTheMarkedRows) {
  // The first and last rows have no issue of their own. The three between them each have a
  // different one: a wrong version, a dependency that is in neither list, and a position above a
  // mod that should come first.
  add(window->listOut, local("clean.mod"));
  add(window->listOut, local("old.mod", {.name = "Old", .version = "1.2"}));
  add(window->listOut, local("needy.mod", {.name = "Needy", .dependOn = {"gone.mod"}}));
  add(window->listOut, local("late.mod", {.name = "Late", .loadAfter = {"last.mod"}}));
  add(window->listOut, local("last.mod", {.name = "Last"}));
  // Reads the names of the rows the view doesn't hide, from top to bottom. Filtering hides rows
  // but leaves them in the list, so counting items would not show its effect.
  const auto shownNames = [this] {
    QStringList names;
    for (int i = 0; i < window->listOut->topLevelItemCount(); ++i)
      if (!window->listOut->isRowHidden(i, QModelIndex()))
        names << window->listOut->topLevelItem(i)->text(0);
    return names;
  };
  // The checks have to run before the filter is chosen, because the filter goes by the markers
  // they set.
  emit window->listOutChanged();
  window->listOutCombo->setCurrentText(QStringLiteral("Warnings"));
  EXPECT_EQ(shownNames(), (QStringList{"Old", "Needy", "Late"}));
  window->searchOut->setText(QStringLiteral("ne"));  // the name still counts
  // The search and the filter both apply, and case is ignored: "ne" finds Needy, but neither Old
  // nor Late.
  EXPECT_EQ(shownNames(), QStringList{"Needy"});
  window->searchOut->clear();

  // A fix clears the marker, and the filter that runs after the checks drops the row.
  rowRecordAs<Mod>(getQUserRoleData(window->listOut->topLevelItem(1)))->version = "1.4";
  // Index 1 is Old, as hidden rows keep their place in the list. Its version now fits, so the next
  // run of the checks takes away its marker.
  emit window->listOutChanged();
  EXPECT_EQ(shownNames(), (QStringList{"Needy", "Late"}));
}

TEST_F(LoadOrderWindow, communityRulesShouldBeReadAgainOnceReplaced) {
  QTreeWidgetItem* b = add(window->listOut, local("b.mod"));
  add(window->listOut, local("a.mod"));
  // The first check runs with empty rules, so anything the window keeps from them must not be
  // reused after the replacement. With the new rules b.mod belongs below a.mod, but it stands
  // above it and gets the marker.
  window->communityDB = std::make_shared<RulesRecord>(RulesRecord::object());
  window->checkForIssues();
  EXPECT_TRUE(b->icon(1).isNull());
  window->communityDB = std::make_shared<RulesRecord>(
      RulesRecord::parse(R"({"b.mod": {"loadAfter": {"a.mod": {}}}})"));
  window->checkForIssues();
  EXPECT_EQ(b->toolTip(1),
            "<p style='white-space:pre'><b>Should be loaded after:</b>\n    a.mod</p>");
}

// ---- consistency check -----------------------------------------------------

TEST_F(LoadOrderWindow, noActiveListShouldGiveNoConfigAndNothingElse) {
  // The list of differences is optional, and having no value means that no active list was read.
  // That is a different state from an empty list.
  window->rimworld->diffs.reset();
  window->consistencyCheck();
  ASSERT_EQ(machine.prompter->messages.size(), 1u);
  EXPECT_EQ(machine.prompter->messages[0].title, "No config");
  EXPECT_EQ(machine.prompter->messages[0].icon, "warning");
  EXPECT_FALSE(window->calls.join(',').contains("execDialog"));
}

TEST_F(LoadOrderWindow, downloadShouldOpenTheDialogWithTheReorderedList) {
  // An entry without packageId is passed over.
  window->setModDatabase(testsupport::modDatabase(
      R"({"1": {"name": "A", "packageId": "a"}, "2": {"name": "nameless"},
          "3": {"name": "C", "packageId": "c"}})"));
  // The database knows a and c, so these two move behind the unknown identifiers x, a_steam, y and
  // z. The suffixed a_steam doesn't match the entry a and keeps its place among the unknown ones.
  window->rimworld->diffs = QStringList{"c", "a", "x", "a_steam", "y", "z"};
  QStringList received;
  // The hook receives the dialog when the window would run it, so the list can be read while the
  // dialog still exists. If it had another type, the cast would give null.
  window->onExecDialog = [&](QDialog& dialog) {
    received = qobject_cast<DownloadMissingModsDialog*>(&dialog)->idList;
  };
  window->consistencyCheck();

  const QStringList reordered{"x", "a_steam", "y", "z", "a", "c"};
  EXPECT_EQ(*window->rimworld->diffs, reordered);
  EXPECT_EQ(received, reordered);
  ASSERT_EQ(machine.prompter->messages.size(), 1u);
  const Prompter::Message& message = machine.prompter->messages[0];
  EXPECT_EQ(message.title, "Missed entries");
  EXPECT_TRUE(message.question);
  EXPECT_EQ(message.ok, "Download missing mods");
  EXPECT_EQ(message.cancel, "Skip");
  // The message shows the first five of the six identifiers and then says that the list is cut
  // short. The last one, c, appears only in the details, which hold the full list.
  EXPECT_TRUE(message.text.contains("ignore [6]:\n\nx\na_steam\ny\nz\na\n[not all mods"));
  EXPECT_TRUE(message.details.contains("z\na\nc\n"));
}

TEST_F(LoadOrderWindow, skipShouldOpenNothing) {
  window->rimworld->diffs = QStringList{"a"};
  // Answer 1 stands for the Skip button. The case above queues no answer and gets the download.
  machine.prompter->answers = {1};
  window->consistencyCheck();
  EXPECT_EQ(machine.prompter->messages.size(), 1u);
  // A single identifier fits into the message itself, so no details are needed.
  EXPECT_TRUE(machine.prompter->messages[0].details.isEmpty());
  EXPECT_FALSE(window->calls.join(',').contains("execDialog"));
}

}  // namespace

namespace {

// ---- sort --------------------------------------------------------------------

class SortWindow : public LoadOrderWindow {
 protected:
  // The base fixture has to run first because it creates the window. Empty community rules then
  // leave the order to the mods' own relations and to whatever a case adds.
  void SetUp() override {
    LoadOrderWindow::SetUp();
    window->communityDB = std::make_shared<RulesRecord>(RulesRecord::object());
  }
  QStringList activeIds() const {
    QStringList ids;
    for (QTreeWidgetItem* row : getQTreeItems({window->listOut}))
      ids << rowRecordAs<Mod>(getQUserRoleData(row))->packageId;
    return ids;
  }
  // The counter of sorting runs is kept as text in the settings, so cases compare it with strings
  // such as "2".
  QString autosort() const {
    return window->settings->readSettingsSection(QStringLiteral("Manual"))
        .value(QStringLiteral("Autosort"));
  }
  // Acts on the fix-dependencies dialog once it runs modally; `done` tells
  // whether it was found.
  void onDialog(std::function<void(FixDependenciesDialog&)> act) {
    // Call this before the sort starts: the sort blocks while the dialog is open, and a timer of
    // zero fires once the dialog's own event loop turns. The action is copied into the timer
    // because this function has returned by then. The window as context drops the timer if the
    // window is destroyed first.
    QTimer::singleShot(0, window.get(), [this, act] {
      auto* dialog = qobject_cast<FixDependenciesDialog*>(QApplication::activeModalWidget());
      // Without a matching dialog the action is skipped and the flag stays false, so a case that
      // expects the dialog fails on its own check.
      if (!dialog) return;
      dialogShown = true;
      act(*dialog);
    });
  }
  bool dialogShown = false;
};

TEST_F(SortWindow, ticketDependencyShouldBeActivatedAndSortedBeforeItsDependant) {
  add(window->listOut, local("a.mod", {.dependOn = {"dep.mod"}}));
  add(window->listOut, local("b.mod"));
  // The name begins with Z, so sorting by name alone would put this mod last. Its first place in
  // the result can only come from the dependency.
  add(window->listIn, local("dep.mod", {.name = "Zed dependency"}));
  onDialog([](FixDependenciesDialog& dialog) {
    ASSERT_EQ(dialog.dependenciesList->count(), 1);
    QListWidget* list = dialog.dependenciesList;
    testsupport::clickCheckBox(list, list->model()->index(0, 0));
    // Makes sure that the click really hit the check box, as applying with nothing ticked would
    // test another path.
    ASSERT_EQ(list->item(0)->checkState(), Qt::Checked);
    QTest::mouseClick(dialog.applyAndSortBttn, Qt::LeftButton);
  });
  // Adding rows and setting up may already have recorded calls. Clearing them lets the count at
  // the end cover the sort alone.
  window->calls.clear();

  QTest::mouseClick(window->sortBttn, Qt::LeftButton);

  EXPECT_TRUE(dialogShown);
  EXPECT_EQ(activeIds(), (QStringList{"dep.mod", "a.mod", "b.mod"}));
  EXPECT_EQ(window->listIn->topLevelItemCount(), 0);
  EXPECT_EQ(machine.prompter->statuses, std::vector<QString>{"[OK] Sorting done!"});
  // Two runs, each counted and each showing the notice; one listOutChanged.
  EXPECT_EQ(autosort(), "2");
  ASSERT_EQ(machine.prompter->messages.size(), 2u);
  EXPECT_EQ(machine.prompter->messages[0].title, "Notification! Keep in mind!");
  EXPECT_TRUE(machine.prompter->messages[0].richText);
  // Its warning is in the look's readable red.
  EXPECT_TRUE(machine.prompter->messages[0].text.contains(
      "<span style='color:" + themeColors::toneColor(themeColors::Tone::Bad).name() +
      ";'>Warning!!!"));
  EXPECT_EQ(window->calls.count("checkForIssues"), 1);
}

TEST_F(SortWindow, rejectedDialogShouldSortWithoutTheMissingDependency) {
  // Starts the counter at 10, so this single run brings it to 11. At that count the notice from
  // the case above no longer appears, which is why no message is expected.
  window->settings->saveSettings(QStringLiteral("Manual"), QStringLiteral("Autosort"),
                                 QStringLiteral("10"));
  // The dependency is in neither list, so the dialog can't activate it. Cancelling the dialog
  // doesn't cancel the sort, and the rows still go from b, a to a, b.
  add(window->listOut, local("b.mod", {.dependOn = {"gone.mod"}}));
  add(window->listOut, local("a.mod"));
  onDialog(
      [](FixDependenciesDialog& dialog) { QTest::mouseClick(dialog.cancelBttn, Qt::LeftButton); });

  window->sort();

  EXPECT_TRUE(dialogShown);
  EXPECT_EQ(activeIds(), (QStringList{"a.mod", "b.mod"}));
  EXPECT_EQ(autosort(), "11");
  EXPECT_TRUE(machine.prompter->messages.empty());
}

TEST_F(SortWindow, failingRulesMergeShouldLeaveTheListAndNameTheFailure) {
  // The rows start in the wrong order on purpose: a sort that went through would swap them, so an
  // unchanged order shows that it stopped.
  add(window->listOut, local("b.mod", {.loadAfter = {"a.mod"}}));
  add(window->listOut, local("a.mod"));
  // A user's entry that is no map, beside a community entry, makes the merge throw.
  QFile rules(window->settings->settingsFolder() + "/userCreatedRules.json");
  ASSERT_TRUE(rules.open(QIODevice::WriteOnly));
  rules.write(R"({"b.mod": "oops"})");
  rules.close();
  window->communityDB = std::make_shared<RulesRecord>(
      RulesRecord::parse(R"({"b.mod": {"loadAfter": {}, "loadBefore": {}}})"));
  window->calls.clear();

  window->sort();

  EXPECT_EQ(activeIds(), (QStringList{"b.mod", "a.mod"}));
  ASSERT_FALSE(machine.prompter->messages.empty());
  // The last message is taken because the notice about sorting may have been shown before the
  // failure.
  const Prompter::Message& message = machine.prompter->messages.back();
  EXPECT_EQ(message.icon, "critical");
  EXPECT_TRUE(message.text.contains("rules of b.mod are not a map")) << message.text.toStdString();
  EXPECT_TRUE(machine.prompter->statuses.empty());
  // The exception must not leave the list or its model with blocked signals, or later changes
  // would no longer reach the view and the checks.
  EXPECT_FALSE(window->listOut->signalsBlocked());
  EXPECT_FALSE(window->listOut->model()->signalsBlocked());
  // The rules still hold the user's entry as it was read, so the failed merge left no partly
  // merged result behind.
  EXPECT_EQ(*window->rimworld->rules, RulesRecord::parse(R"({"b.mod": "oops"})"));
  EXPECT_FALSE(window->calls.contains("checkForIssues"));
}

TEST_F(SortWindow, loopsShouldBeReportedAndLeaveTheRowsAlone) {
  // Each mod asks to be loaded after the other, so no order can satisfy both.
  add(window->listOut, local("b.mod", {.loadAfter = {"a.mod"}}));
  add(window->listOut, local("a.mod", {.loadAfter = {"b.mod"}}));
  window->calls.clear();

  window->sort();

  EXPECT_EQ(activeIds(), (QStringList{"b.mod", "a.mod"}));
  ASSERT_FALSE(machine.prompter->messages.empty());
  const Prompter::Message& report = machine.prompter->messages.back();
  EXPECT_EQ(report.title, "Unable to sort");
  EXPECT_EQ(report.text,
            "There are loops of dependencies in your mods list.\nOne loop in all.\nNext mods "
            "depend on each other:");
  EXPECT_TRUE(report.listing.startsWith("Loop №1:\n"));
  EXPECT_TRUE(machine.prompter->statuses.empty());
  // The checks still run once after a loop is reported, unlike after a failed merge, where they
  // don't run at all.
  EXPECT_EQ(window->calls.count("checkForIssues"), 1);
}

}  // namespace

namespace {

// Not run by default: shows the active list with issue markers and both
// counters for a while, for a screenshot taken from outside
// (--gtest_also_run_disabled_tests under Xvfb).
TEST_F(LoadOrderWindow, DISABLED_showsIssuesForAScreenshot) {
  window->setModDatabase(testsupport::modDatabase(
      R"({"5": {"name": "Harmony Library", "packageId": "lib.harmony"}})"));
  // Three of these rows get a marker: Better UI stands above the mod it should follow, Old Farming
  // has an unfitting version and Zoo Animals lacks its library. The other two stay unmarked for
  // contrast.
  add(window->listOut, local("ludeon.rimworld", {.name = "Core"}));
  add(window->listOut, local("ui.tweaks", {.name = "Better UI", .loadAfter = {"zoo.mod"}}));
  add(window->listOut, local("old.mod", {.name = "Old Farming", .version = "1.2"}));
  add(window->listOut, local("zoo.mod", {.name = "Zoo Animals", .dependOn = {"lib.harmony"}}));
  add(window->listOut, local("fine.mod", {.name = "Fine Mod"}));
  add(window->listIn, local("lib.other", {.name = "Other Library"}));
  window->resize(1400, 900);
  window->show();
  emit window->listOutChanged();
  // Waits eight seconds while still handling events, so the window keeps painting. A plain sleep
  // would freeze it.
  QTest::qWait(8000);
}

}  // namespace

namespace {

// Run by hand with --gtest_also_run_disabled_tests to look at the dialog.
TEST_F(SortWindow, DISABLED_showsTheDialogForAScreenshot) {
  window->setModDatabase(testsupport::modDatabase(
      R"({"5": {"name": "Harmony \"Library\"", "packageId": "lib.harmony"}})"));
  // The two dependencies differ in kind: lib.harmony is known only from the database, while
  // lib.other is present in the inactive list. The quoted name shows how the dialog copes with
  // quotes.
  add(window->listOut, local("zoo.mod", {.name = "Zoo Animals", .dependOn = {"lib.harmony"}}));
  add(window->listOut, local("ui.tweaks", {.name = "Better UI", .dependOn = {"lib.other"}}));
  add(window->listIn, local("lib.other", {.name = "Other Library"}));
  window->show();
  onDialog([](FixDependenciesDialog& dialog) {
    dialog.dependenciesList->setCurrentRow(1);
    QTest::qWait(8000);
    // Ends the modal loop after the wait. Without it the call to sort would not return until
    // someone closed the dialog by hand.
    dialog.reject();
  });
  window->sort();
}

}  // namespace
