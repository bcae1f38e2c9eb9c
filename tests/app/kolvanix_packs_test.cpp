/*
 * Covers installing, uninstalling, running and viewing mod packs on real folders below the test
 * machine's directory. Installing copies settings into a data folder and mod folders into the
 * game's Mods folder, then writes an `installed` file with the copied paths. That file links the
 * actions: uninstalling deletes what it lists, running requires it, and the status label shows
 * whether it is there. The fixtures build on each other, from the folder layout to a hand-written
 * list to a fake game, and the prompter supplies scripted answers and keeps the messages for
 * comparison.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QProgressDialog>
#include <QSignalBlocker>
#include <memory>

#include "dialogs/packs/packInstall.h"
#include "fake_programs.h"
#include "platform/lineEnd.h"
#include "recorded_fill_window.h"
#include "rmods/mod.h"
#include "settings/settings.h"
#include "setup/modsManager.h"
#include "support/kolvanix_window.h"
#include "ui_design.h"
#include "utils/qt_utils.h"
#include "utils/text/pycompat.h"
#include "utils/web/http.h"

using testsupport::readFileBytes;
using testsupport::WindowMachine;

inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}
// Joins a list into one line such as [A, B], so a failed comparison of names or messages can be
// read at a glance.
inline void PrintTo(const QStringList& list, std::ostream* out) {
  *out << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}

namespace {

// The real window with the path check judged as the test says, and the game starts and
// the copy progress recorded.
class PackWindow : public testsupport::RecordedFillWindow {
 public:
  using RecordedFillWindow::RecordedFillWindow;
  SetupReport setupCheck() override {
    // Only the first of the four results follows `pathsOk`; one bad part is enough for the pack
    // actions to refuse.
    return {pathsOk ? QStringLiteral("OK") : QStringLiteral("BAD"), "OK", "OK", "OK"};
  }
  void runGame(const QStringList& params, bool wait, const std::optional<QString>& cwd) override {
    games.append(params);
    EXPECT_FALSE(wait);
    EXPECT_FALSE(cwd.has_value());
    // Passes the call on after recording it, so the fake game is really started and its arguments
    // can be checked as a program receives them.
    Kolvanix::runGame(params, wait, cwd);
  }
  void setPackProgress(QProgressDialog& progress, int value) override {
    progressValues.append(value);
    progressMaximum = progress.maximum();
    lastProgress = &progress;
    // Handed on so that the real dialog advances. The steps and the maximum are kept because the
    // dialog may be gone by the time a test looks.
    Kolvanix::setPackProgress(progress, value);
  }
  bool pathsOk = true;
  QList<QStringList> games;
  QList<int> progressValues;
  int progressMaximum = -1;
  // Not owned, and valid only as long as the window keeps the dialog alive.
  QProgressDialog* lastProgress = nullptr;
};

QStringList names(const QString& folder, QDir::Filters filters = QDir::Dirs | QDir::Files) {
  // Hidden entries are included, so a leftover dot file would show in a comparison. Sorting by
  // name makes the result independent of the file system.
  return QDir(folder).entryList(filters | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

class PackTab : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_unique<PackWindow>(machine);
    window->tabWidget->insertTab(1, window->tab_2, QStringLiteral("Mod packs"));
    mods = machine.dir.makeDir("game/Mods");
    config = machine.dir.makeDir("cfg/Config");
    window->gf->setText(machine.dir.makeDir("game"));
    window->lm->setText(mods);
    window->cf->setText(config);
    packFolder = machine.dir.makeDir("packs/My pack");
    // Only worked out here, not created, so tests can check that an action left it absent. The
    // code has to equal the default one in `listPack`, or the tests would look into another pack's
    // folder.
    dataFolder = *pack::packDataFolder(window->settings->settingsFolder(), "my pack");
  }
  // A pack with settings, HugsLib settings and the mods A, B and C.
  void writePack() {
    // Each file's content says whose it is, so a test can tell from the bytes which side won.
    machine.dir.writeFile("packs/My pack/Config/ModsConfig.xml", "pack list");
    machine.dir.writeFile("packs/My pack/Config/Mod_x.xml", "pack x");
    machine.dir.writeFile("packs/My pack/HugsLib/ModSettings.xml", "pack hugs");
    for (const QString name : {"A", "B", "C"})
      machine.dir.writeFile("packs/My pack/Mods/" + name + "/About/About.xml", name.toUtf8());
    // Lies directly in Mods and not in a folder of its own, so it must not turn up among the
    // copies.
    machine.dir.writeFile("packs/My pack/Mods/loose.txt", "not a mod");
  }
  QListWidgetItem* listPack(const QString& code = "my pack") {
    // A blocker made with a null pointer blocks nothing. With `showContent` set, selecting the
    // item runs the window's content view; otherwise the list's signals stay quiet until this
    // function returns.
    const QSignalBlocker quiet(showContent ? nullptr : window->modPackList);
    auto* item = new QListWidgetItem(QStringLiteral("My pack"), window->modPackList);
    // Stored before the item is selected, because the content view reads the record as soon as the
    // selection changes.
    item->setData(
        Qt::UserRole,
        rowRecordVariant(Mod::fromValues({.path = packFolder, .code = code, .name = "P"})));
    item->setSelected(true);
    window->modPackList->setCurrentItem(item);
    return item;
  }
  QString data(const QString& relative) const { return pycompat::pathJoin(dataFolder, relative); }
  QStringList messageTexts() const {
    QStringList texts;
    for (const auto& m : machine.prompter->messages) texts << m.icon + "|" + m.title + "|" + m.text;
    return texts;
  }
  // The copies of the pack's mods in listing order.
  QStringList expectedCopies() const {
    QStringList copies;
    const QString packMods = pycompat::pathJoin(packFolder, "Mods");
    // Unsorted, because the `installed` file is compared byte for byte and follows the order in
    // which the folder lists its entries.
    for (const QString& name : QDir(packMods).entryList(
             QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted))
      copies << pycompat::pathJoin(mods, name);
    return copies;
  }

  // Declared before `window`, so that it is constructed first and destroyed last.
  WindowMachine machine;
  // The content view runs at selection only where a test looks at it.
  bool showContent = false;
  std::unique_ptr<PackWindow> window;
  QString mods, config, packFolder, dataFolder;
};

// In the form `messageTexts` builds, icon, title and text. Comparing the whole list with this one
// line also rules out any further message.
const QString kInstalledOk =
    "information|Successful installation|Mods pack was successfully installed!";

TEST_F(PackTab, PackInstallShouldCopyTheSettingsOfEachMode) {
  writePack();
  machine.dir.writeFile("cfg/Config/ModsConfig.xml", "my list");
  machine.dir.writeFile("cfg/Config/Mod_x.xml", "my x");
  machine.dir.writeFile("cfg/Config/Mod_mine.xml", "mine");
  machine.dir.writeFile("cfg/HugsLib/ModSettings.xml", "my hugs");
  listPack();
  struct Case {
    QString mode;
    QStringList config;  // name=content
    QStringList hugsLib;
  };
  // The pack's mod list is used in each mode. With "my configs" the other settings come from the
  // player, with "mixed configs" the pack wins where both have a file and the player's fill the
  // gaps: Mod_x.xml is the pack's, Mod_mine.xml stays. "Mod list only" copies nothing else.
  const std::vector<Case> cases = {
      {"Mod list + pack configs",
       {"ModsConfig.xml=pack list", "Mod_x.xml=pack x"},
       {"ModSettings.xml=pack hugs"}},
      {"Mod list + my configs",
       {"ModsConfig.xml=pack list", "Mod_x.xml=my x", "Mod_mine.xml=mine"},
       {"ModSettings.xml=my hugs"}},
      {"Mod list + mixed configs",
       {"ModsConfig.xml=pack list", "Mod_x.xml=pack x", "Mod_mine.xml=mine"},
       {"ModSettings.xml=pack hugs"}},
      {"Mod list only", {"ModsConfig.xml=pack list"}, {}},
  };
  for (const Case& c : cases) {
    // Settings from an earlier installation are kept by some modes, so without this a case would
    // see files left by the one before it.
    QDir(dataFolder).removeRecursively();
    QDir(mods).removeRecursively();
    QDir().mkpath(mods);
    machine.prompter->messages.clear();
    window->packSettingsCombo->setCurrentText(c.mode);
    window->installPack();
    SCOPED_TRACE(c.mode.toStdString());
    QStringList configFiles, hugsFiles;
    for (const QString& name : names(data("Config")))
      configFiles << name + "=" + readFileBytes(data("Config/" + name));
    for (const QString& name : names(data("HugsLib")))
      hugsFiles << name + "=" + readFileBytes(data("HugsLib/" + name));
    // The case is const, so its lists are copied before sorting. Both sides are sorted because
    // only the set of files matters.
    QStringList expectedConfig = c.config, expectedHugs = c.hugsLib;
    expectedConfig.sort();
    expectedHugs.sort();
    configFiles.sort();
    hugsFiles.sort();
    EXPECT_EQ(configFiles, expectedConfig);
    EXPECT_EQ(hugsFiles, expectedHugs);
    EXPECT_EQ(messageTexts(), QStringList{kInstalledOk});
  }
}

TEST_F(PackTab, PackInstallShouldKeepEarlierSettingsAndGoOnWithoutAPlayerHugsLibFolder) {
  writePack();
  // Renamed to upper case to show that the mod list is still recognised and keeps the pack's
  // spelling when copied.
  QFile::rename(packFolder + "/Config/ModsConfig.xml", packFolder + "/Config/ModsConfig.XML");
  listPack();
  window->packSettingsCombo->setCurrentText("Mod list + my configs");
  window->installPack();
  EXPECT_EQ(names(data("Config")), QStringList{"ModsConfig.XML"});
  // Neither side's HugsLib settings are taken: the mode asks for the player's, who has none, and
  // the pack's are not used in their place.
  EXPECT_TRUE(names(data("HugsLib")).isEmpty());
  EXPECT_EQ(messageTexts(), QStringList{kInstalledOk});

  window->packSettingsCombo->setCurrentText("Mod list + pack configs");
  window->installPack();
  // Changed after the settings were installed. The next mode copies the mod list alone, so "pack
  // x" below shows that earlier settings are neither refreshed nor removed.
  machine.dir.writeFile("packs/My pack/Config/Mod_x.xml", "changed");
  window->packSettingsCombo->setCurrentText("Mod list only");
  window->installPack();
  EXPECT_EQ(readFileBytes(data("Config/Mod_x.xml")), "pack x");
  EXPECT_EQ(readFileBytes(data("HugsLib/ModSettings.xml")), "pack hugs");
}

TEST_F(PackTab, PackInstallShouldListTheCopiesAndShowTheProgressAndTheOutcome) {
  writePack();
  listPack();
  window->installPack();
  const QByteArray end = platform::textLineEnd();
  QByteArray expected;
  // Every line is ended with the platform's line end, the last one too.
  for (const QString& copy : expectedCopies()) expected += copy.toUtf8() + end;
  EXPECT_EQ(readFileBytes(data("installed")), expected);
  // One 0 at the start, then 0, 1 and 2 for the three folders, and the maximum 3 at the end.
  EXPECT_EQ(window->progressValues, QList<int>({0, 0, 1, 2, 3}));
  EXPECT_EQ(window->progressMaximum, 3);
  EXPECT_EQ(names(mods), QStringList({"A", "B", "C"}));
  EXPECT_EQ(readFileBytes(mods + "/B/About/About.xml"), "B");
  EXPECT_EQ(window->packStatuLabel->text(), "<font color='green'>Installed</font>");
  EXPECT_EQ(machine.prompter->statuses,
            std::vector<QString>{"[OK] Mods pack was successfully installed!"});
  EXPECT_EQ(messageTexts(), QStringList{kInstalledOk});
  EXPECT_EQ(window->populates, QStringList{"populate [] [] []"});
  QCoreApplication::processEvents();
  // Accepts either outcome: the dialog has been deleted by now, or it still exists but is hidden.
  EXPECT_TRUE(window->findChildren<QProgressDialog*>().isEmpty() ||
              !window->findChildren<QProgressDialog*>().first()->isVisible());

  // Again: the same lines, and no question about the pack's own folders.
  machine.prompter->messages.clear();
  window->installPack();
  EXPECT_EQ(readFileBytes(data("installed")), expected);
  EXPECT_EQ(messageTexts(), QStringList{kInstalledOk});
}

TEST_F(PackTab, PackInstallShouldWriteAnEmptyListWithoutModFoldersAndCloseAnEmptyProgress) {
  machine.dir.writeFile("packs/My pack/Config/ModsConfig.xml", "pack list");
  listPack();
  window->installPack();
  // Without a Mods folder the file is still written, with no lines in it. Its presence and not its
  // content is what makes the pack count as installed.
  EXPECT_EQ(readFileBytes(data("installed")), QByteArray());
  EXPECT_TRUE(window->progressValues.isEmpty());
  EXPECT_TRUE(pack::isInstalled(dataFolder));

  machine.dir.writeFile("packs/My pack/Mods/only.txt", "file");
  window->installPack();
  EXPECT_EQ(readFileBytes(data("installed")), QByteArray());
  // The Mods folder exists but holds no folder, so a progress opens with nothing to copy: 0 at the
  // start and 0 again as the maximum. It still has to be closed.
  EXPECT_EQ(window->progressValues, QList<int>({0, 0}));
  EXPECT_EQ(window->progressMaximum, 0);
  ASSERT_NE(window->lastProgress, nullptr);
  EXPECT_FALSE(window->lastProgress->isVisible());
}

TEST_F(PackTab, PackInstallWithBadPathsShouldOnlyShowTheWrongPathsMessage) {
  writePack();
  window->pathsOk = false;
  // The run without a selection has to come first, as `listPack` leaves its item selected. Both
  // give the same message, so the paths are checked before the selection.
  for (bool selected : {false, true}) {
    machine.prompter->messages.clear();
    if (selected) listPack();
    window->installPack();
    ASSERT_EQ(machine.prompter->messages.size(), 1u);
    EXPECT_EQ(machine.prompter->messages.front().icon, "critical");
    EXPECT_FALSE(QFileInfo::exists(dataFolder));
    EXPECT_TRUE(names(mods).isEmpty());
  }
}

TEST_F(PackTab, PackInstallShouldAskBeforeReplacingThePlayersOwnFolders) {
  writePack();
  // No `installed` file names this folder, so it counts as the player's own.
  machine.dir.writeFile("game/Mods/B/own.txt", "mine");
  listPack();
  machine.prompter->answers = {1};
  window->installPack();
  ASSERT_EQ(machine.prompter->messages.size(), 1u);
  const Prompter::Message& question = machine.prompter->messages.front();
  EXPECT_TRUE(question.question);
  EXPECT_EQ(question.ok, "Replace");
  EXPECT_EQ(question.cancel, "Cancel");
  // Names only the folder in conflict, not A and C, which are free.
  EXPECT_EQ(question.details, pycompat::pathJoin(mods, "B"));
  // The question comes before any change: after Cancel there is no data folder, and A and C were
  // not copied.
  EXPECT_FALSE(QFileInfo::exists(dataFolder));
  EXPECT_EQ(names(mods), QStringList{"B"});
  EXPECT_EQ(readFileBytes(mods + "/B/own.txt"), "mine");

  machine.prompter->messages.clear();
  machine.prompter->answers = {0};
  window->installPack();
  // The question and then the success message.
  EXPECT_EQ(messageTexts().size(), 2);
  EXPECT_FALSE(QFileInfo::exists(mods + "/B/own.txt"));
  EXPECT_EQ(names(mods), QStringList({"A", "B", "C"}));

  machine.prompter->messages.clear();
  // B is now on the pack's own list, so replacing it again needs no question.
  window->installPack();
  EXPECT_EQ(messageTexts(), QStringList{kInstalledOk});
}

TEST_F(PackTab, PackInstallShouldReportAFailedStepOnceAndKeepWhatWasDone) {
  writePack();
  // A plain file where the folder A has to go. The player agrees to replace it, and the copying
  // then fails.
  machine.dir.writeFile("game/Mods/A", "a file in the way");
  listPack();
  machine.prompter->answers = {0};
  window->installPack();
  ASSERT_EQ(machine.prompter->messages.size(), 2u);
  const Prompter::Message& error = machine.prompter->messages.back();
  EXPECT_EQ(error.icon, "critical");
  EXPECT_EQ(error.title, "Error");
  EXPECT_TRUE(error.text.startsWith("Copying the mods: ")) << error.text.toStdString();
  // The settings are copied before the mods and stay after the failure. The `installed` file comes
  // later, so the pack does not count as installed, and the mod lists are not loaded again.
  EXPECT_TRUE(QFileInfo(data("Config/ModsConfig.xml")).isFile());
  EXPECT_FALSE(pack::isInstalled(dataFolder));
  EXPECT_TRUE(window->populates.isEmpty());
}

TEST_F(PackTab, PackCopyModsShouldReplaceLinksAndOldFoldersAndLeaveSourceLinksOut) {
  const QString from = machine.dir.makeDir("from");
  machine.dir.writeFile("from/Old/new.txt", "new");
  machine.dir.writeFile("elsewhere/Target/keep.txt", "keep");
  machine.dir.writeFile("linked/inside.txt", "inside");
  ASSERT_TRUE(QFile::link(machine.dir.filePath("linked"), from + "/Linked"));
  machine.dir.writeFile("from/Over/x.txt", "x");
  // A link in the target folder with the name of a folder to copy. Copying through it would write
  // into elsewhere/Target, which must stay as it is.
  ASSERT_TRUE(QFile::link(machine.dir.filePath("elsewhere/Target"), mods + "/Over"));
  machine.dir.writeFile("game/Mods/Old/extra.txt", "extra");

  // The progress dialog comes back unfinished and belongs to the caller, who sets the last step
  // and deletes it below.
  auto [folders, progress] = window->copyMods(from, mods);
  QStringList sources;
  for (const auto& [source, destination] : folders) {
    sources << source;
    EXPECT_EQ(destination, pycompat::pathJoin(mods, QFileInfo(source).fileName()));
  }
  sources.sort();
  // A pack comes from outside: a link in it would bring in whatever it points to.
  EXPECT_EQ(sources, QStringList({from + "/Old", from + "/Over"}));
  EXPECT_TRUE(progress->isVisible());
  EXPECT_EQ(progress->windowTitle(), "Please wait");
  EXPECT_EQ(progress->labelText(), "Copying mods...");
  EXPECT_EQ(progress->windowModality(), Qt::WindowModal);
  // Two folders: 0 at the start, then 0 and 1. The final 2 is left to the caller.
  EXPECT_EQ(window->progressValues, QList<int>({0, 0, 1}));
  EXPECT_EQ(progress->maximum(), 2);

  EXPECT_FALSE(QFileInfo(mods + "/Over").isSymLink());
  EXPECT_EQ(readFileBytes(mods + "/Over/x.txt"), "x");
  // Only the link was removed; the folder it pointed to still has just its own file.
  EXPECT_EQ(names(machine.dir.filePath("elsewhere/Target")), QStringList{"keep.txt"});
  EXPECT_FALSE(QFileInfo::exists(mods + "/Linked"));
  // extra.txt is gone, so an old folder is replaced as a whole and not merged with the new one.
  EXPECT_EQ(names(mods + "/Old"), QStringList{"new.txt"});
  progress->setValue(progress->maximum());
  delete progress;
}

class PackUninstall : public PackTab {
 protected:
  // Writes the list by hand instead of installing, so a test can use content that an installation
  // would not produce. Creating the Config folder also creates the data folder around it.
  void install(const QByteArray& installed) {
    listPack();
    QDir().mkpath(data("Config"));
    QFile file(data("installed"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(installed);
  }
};

TEST_F(PackUninstall, shouldDeleteEachListedPathAndTheDataFolder) {
  const QString a = machine.dir.writeFile("game/Mods/A/About/About.xml", "a");
  const QString single = machine.dir.writeFile("game/Mods/single.txt", "s");
  const QString kept = machine.dir.writeFile("game/Mods/Kept/x.txt", "k");
  const QString folderA = mods + "/A";
  // Spaces and a tab around paths, blank lines, CRLF ends and one path listed twice. The padding
  // has to be trimmed, the empty lines skipped, and the second A, already deleted by then, must
  // not count as an error.
  install(("  " + folderA + " \r\n\r\n\t" + single + "\r\n" + folderA + "\r\n   \r\n").toUtf8());
  window->uninstallPack();
  EXPECT_FALSE(QFileInfo::exists(folderA));
  EXPECT_FALSE(QFileInfo::exists(single));
  EXPECT_TRUE(QFileInfo::exists(kept));
  EXPECT_FALSE(QFileInfo::exists(dataFolder));
  EXPECT_EQ(window->populates, QStringList{"populate [] [] []"});
  EXPECT_EQ(messageTexts(), QStringList{"information|Successful uninstallation|Mods pack was "
                                        "successfully uninstalled!"});
  EXPECT_EQ(window->packStatuLabel->text(), "<font color='red'>Not installed</font>");

  // Uninstalled: both actions now find nothing installed.
  machine.prompter->messages.clear();
  window->uninstallPack();
  window->runPack();
  EXPECT_EQ(messageTexts(), QStringList({"warning|Not installed|Mod pack is not installed!",
                                         "warning|Not installed|Mod pack is not installed!"}));
  EXPECT_TRUE(window->games.isEmpty());
}

TEST_F(PackUninstall, anEmptyListShouldDeleteOnlyTheDataFolder) {
  const QString kept = machine.dir.writeFile("game/Mods/Kept/x.txt", "k");
  // An empty file still means installed, so uninstalling goes ahead and removes the data folder
  // without touching any mod.
  install("");
  window->uninstallPack();
  EXPECT_TRUE(QFileInfo::exists(kept));
  EXPECT_FALSE(QFileInfo::exists(dataFolder));
  EXPECT_EQ(window->populates.size(), 1);
  EXPECT_EQ(messageTexts().size(), 1);
}

TEST_F(PackUninstall, shouldLeaveProtectedAndRelativePathsAndNameThem) {
  const QString home = machine.services().environment.home;
  const QString keptFile = machine.dir.writeFile("game/Mods/Kept/x.txt", "k");
  const QString root = QDir::rootPath();
  // The root, the home folder, the Mods folder itself, the player's Config folder and a path that
  // depends on the working directory. None of them may be deleted, whatever the list says.
  const QStringList refused = {root, home, mods, "relative/Kept", config};
  install((refused.join("\n") + "\n").toUtf8());
  window->uninstallPack();
  EXPECT_TRUE(QFileInfo::exists(keptFile));
  EXPECT_TRUE(QFileInfo(home).isDir());
  EXPECT_TRUE(QFileInfo(config).isDir());
  // Refused paths don't stop the uninstallation. The data folder goes all the same, and a warning
  // that names them in file order takes the place of the success message.
  EXPECT_FALSE(QFileInfo::exists(dataFolder));
  ASSERT_EQ(machine.prompter->messages.size(), 1u);
  EXPECT_EQ(machine.prompter->messages.front().icon, "warning");
  EXPECT_EQ(machine.prompter->messages.front().details, refused.join("\n"));
}

TEST_F(PackUninstall, aListThatIsNoUtf8ShouldDeleteNothing) {
  const QString kept = machine.dir.writeFile("game/Mods/Kept/x.txt", "k");
  // The first line is valid and names an existing folder; the second holds bytes that UTF-8 does
  // not allow. The folder survives, so the whole list is decoded before anything is deleted.
  install((mods + "/Kept\n").toUtf8() + QByteArray("\xff\xfe\n"));
  window->uninstallPack();
  EXPECT_TRUE(QFileInfo::exists(kept));
  EXPECT_TRUE(pack::isInstalled(dataFolder));
  EXPECT_EQ(machine.prompter->messages.size(), 1u);
  EXPECT_TRUE(window->populates.isEmpty());
}

// The pack's game start with the fake game in the game folder.
class PackRun : public PackUninstall {
 protected:
  void SetUp() override {
    // Must run first, since it creates the window and the game folder that the next two steps use.
    PackUninstall::SetUp();
    testsupport::FakePrograms::install(machine.dir.filePath("game/RimWorldLinux"));
    window->settings->saveSettings("Folders", "Game folder", machine.dir.filePath("game"));
  }
  testsupport::FakePrograms fakes{machine.dir.filePath("calls.jsonl")};
};

TEST_F(PackRun, shouldGiveTheDataFolderAsOneArgumentThenTheSavedParametersAtEveryStart) {
  // The extra spaces check that the text is split into separate arguments with no empty ones among
  // them.
  window->settings->saveSettings("StartupParams", "Params", " -dev  -logfile x ");
  install("");
  window->runPack();
  window->runPack();
  // Guards the point of the test: only a path with a space can show that the folder is passed as
  // one argument.
  ASSERT_TRUE(dataFolder.contains(' '));
  const QStringList expected{"-savedatafolder=" + dataFolder, "-dev", "-logfile", "x"};
  QList<QStringList> started;
  for (const testsupport::FakeCall& call : fakes.startsOnceEnded(2)) {
    EXPECT_EQ(call.program, "RimWorldLinux");
    started.append(call.args);
  }
  // Both starts get the same arguments, so nothing from the first is carried into the second.
  EXPECT_EQ(started, QList<QStringList>({expected, expected}));
  EXPECT_TRUE(machine.prompter->messages.empty());
}

TEST_F(PackRun, withBadPathsShouldShowTheMessageAlsoWithNothingSelected) {
  window->pathsOk = false;
  // Once with nothing selected, once with an installed pack. Both end in the paths message and
  // neither reaches `runGame`.
  window->runPack();
  install("");
  window->runPack();
  EXPECT_EQ(machine.prompter->messages.size(), 2u);
  EXPECT_TRUE(window->games.isEmpty());
}

TEST_F(PackUninstall, aCodeThatNamesNoPlainFolderShouldActAsNothingSelected) {
  // Used as a folder name, this code would lead out of the settings folder, so no data folder is
  // derived from it. The three actions then end without a word, unlike a pack that is merely not
  // installed, which gets a warning.
  listPack("../escape");
  window->installPack();
  window->uninstallPack();
  window->runPack();
  EXPECT_TRUE(machine.prompter->messages.empty());
  EXPECT_TRUE(window->games.isEmpty());
}

TEST_F(PackTab, PackContentShouldShowRowsWarnOnceAndPaintUnknownRowsRed) {
  machine.dir.writeFile("packs/My pack/Config/ModsConfig.xml",
                        "<ModsConfigData><version>1.0</version><activeMods><li>Gone</li>"
                        "<li>UNKNOWN</li><li>ModA</li></activeMods></ModsConfigData>");
  machine.dir.writeFile("packs/My pack/About/ModPack.xml", "<ModPack isSteam=\"False\"/>");
  machine.dir.writeFile("packs/My pack/Mods/ModA/About/About.xml",
                        "<ModMetaData><name>UNKNOWN</name></ModMetaData>");
  // A folder with the name of the `installed` file must not make the pack count as installed.
  QDir().mkpath(data("installed"));
  showContent = true;
  listPack();
  EXPECT_EQ(window->packStatuLabel->text(), "<font color='red'>Not installed</font>");
  ASSERT_EQ(window->modPackContent->count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(window->modPackContent->item(i)->text(), "UNKNOWN");
    EXPECT_EQ(window->modPackContent->item(i)->background().color(), QColor("red"));
    EXPECT_TRUE(rowRecordAs<Mod>(window->modPackContent->item(i)->data(Qt::UserRole)));
  }
  EXPECT_TRUE(machine.prompter->messages.empty());

  // Installed: the pack's mods that aren't installed are listed in one warning.
  QDir(data("installed")).removeRecursively();
  // An empty list is enough to mark the pack as installed. A file can take the name only because
  // the folder was removed just before.
  pack::writeInstalled(dataFolder, {});
  window->modPackList->clearSelection();
  EXPECT_EQ(window->modPackContent->count(), 0);
  // The pack is installed now, but with nothing selected the label falls back to this text.
  EXPECT_EQ(window->packStatuLabel->text(), "<font color='red'>Not installed</font>");
  window->modPackList->item(0)->setSelected(true);
  EXPECT_EQ(window->packStatuLabel->text(), "<font color='green'>Installed</font>");
  ASSERT_EQ(machine.prompter->messages.size(), 1u);
  const Prompter::Message& missing = machine.prompter->messages.front();
  EXPECT_EQ(missing.title, "Missing mods");
  EXPECT_EQ(missing.text, "You are missing some of the mods from modpack, check details");
  // One line for each mod of the pack, its id followed by its name, in the order of the pack's mod
  // list.
  EXPECT_EQ(missing.details, "Missing mods:\nGone UNKNOWN\nUNKNOWN UNKNOWN\nModA UNKNOWN");
  EXPECT_EQ(window->modPackContent->count(), 3);
}

TEST_F(PackTab, PackContentShouldMatchAPaddedIdPaintOnlyUnknownRowsAndRepeatAtReselection) {
  machine.dir.writeFile("packs/My pack/Config/ModsConfig.xml",
                        "<ModsConfigData><version>1.0.2408</version><activeMods>"
                        "<li> \n\t111 \r\n </li><li>UNKNOWN</li><li>222</li>"
                        "</activeMods></ModsConfigData>");
  machine.dir.writeFile("packs/My pack/About/ModPack.xml", "<ModPack isSteam=\"True\"/>");
  window->rimworld->mods = {
      Mod::fromValues({.path = "/w/111", .steam = true, .code = "111", .name = "Padded"}),
      Mod::fromValues({.path = "/w/222", .steam = true, .code = "222", .name = "UNKNOWN"})};
  window->rimworld->config = {};
  // Counted before the pack is shown, to check at the end that viewing it leaves the player's own
  // lists alone.
  const int listed = window->listIn->topLevelItemCount() + window->listOut->topLevelItemCount();
  const auto rows = [&] {
    QStringList shown;
    for (int i = 0; i < window->modPackContent->count(); ++i) {
      const QListWidgetItem* item = window->modPackContent->item(i);
      const auto mod = rowRecordAs<Mod>(item->data(Qt::UserRole));
      // Gives a row as text, code and colour. A missing record shows as "-" and an unset
      // background as "plain", so one comparison covers all three.
      shown << item->text() + "|" + (mod ? mod->code : "-") + "|" +
                   (item->background().style() == Qt::NoBrush ? "plain"
                                                              : item->background().color().name());
    }
    return shown;
  };
  showContent = true;
  QListWidgetItem* item = listPack();
  // The first id matches 111 once the white space around it is trimmed. The second is not among
  // the known mods, so its row has no record, and the added prefix keeps it from being painted.
  // The third is known but is itself named UNKNOWN, and that exact text turns the row red.
  const QStringList expected{"Padded|111|plain", "[Missing] UNKNOWN|-|plain",
                             "UNKNOWN|222|#ff0000"};
  EXPECT_EQ(rows(), expected);
  item->setSelected(false);
  item->setSelected(true);
  // Still three rows, so choosing the pack again rebuilds the view and does not append to it.
  EXPECT_EQ(rows(), expected);
  EXPECT_EQ(window->rimworld->mods.size(), 2u);
  EXPECT_TRUE(window->rimworld->config.empty());
  EXPECT_EQ(window->listIn->topLevelItemCount() + window->listOut->topLevelItemCount(), listed);
  // Each selection names the one missing Workshop mod by its page.
  ASSERT_EQ(machine.prompter->messages.size(), 2u);
  // The pack has no `installed` file here, yet the warning appears, unlike for the local pack in
  // the test before.
  for (const Prompter::Message& missing : machine.prompter->messages)
    EXPECT_EQ(missing.details,
              "Missing mods:\n" + http::Endpoints::url(http::Service::SteamCommunity,
                                                       "sharedfiles/filedetails/?id=UNKNOWN"));
}

TEST_F(PackTab, PackContentOfAnUnreadablePackShouldWarnOnce) {
  showContent = true;
  // `writePack` was not called, so the pack folder is empty and there is no mod list to read.
  listPack();
  ASSERT_EQ(machine.prompter->messages.size(), 1u);
  EXPECT_EQ(machine.prompter->messages.front().title, "Mod pack");
  EXPECT_EQ(machine.prompter->messages.front().text, "Mod pack content can't be read");
  EXPECT_TRUE(machine.prompter->messages.front().details.contains("ModsConfig.xml"));
  EXPECT_EQ(window->modPackContent->count(), 0);
  EXPECT_EQ(window->packStatuLabel->text(), "<font color='red'>Not installed</font>");
}

}  // namespace
