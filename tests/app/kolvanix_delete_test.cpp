/*
 * Runs the window's mod deletion from the question to the final message, with the built program as
 * the child process and a fake Steam library in the game folder. Each test adds selected rows
 * backed by real folders, calls deleteMod and then looks at several traces: the folders on disk,
 * the library copied into the work folder, the fake's log, the prompter's messages and the
 * recorded list reloads. A short play file written beforehand sets how the fake library behaves.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTreeWidget>

#include "child_programs.h"
#include "rmods/mod.h"
#include "steam_child.h"
#include "support/fake_steam.h"
#include "support/kolvanix_window.h"
#include "support/temp_dir.h"
#include "ui_design.h"
#include "utils/qt_utils.h"

using testsupport::WindowMachine;

namespace {

const QString kNote = QStringLiteral(
    "\n\nNote: Kolvanix will be autorestarted after that operation. Any unsaved changes in "
    "active mod list will be lost.");
const QString kSteamNote = QStringLiteral("Next STEAM mods will be unsubscribed and deleted:\n\n");
const QString kLocalNote = QStringLiteral("Next LOCAL mods will be deleted:\n\n");
// Starts with a line break because it follows directly after the last name shown.
const QString kNotAll =
    QStringLiteral("\n[Not all mods are shown. For more information click on \"Show details\"]");
const QString kOk =
    QStringLiteral("[OK] Mods folders were deleted! Press \"Restart\" button to update mods list.");

// The window's deletion with the built program as its child.
class DeleteWindow : public testsupport::RecordingWindow {
 public:
  using RecordingWindow::RecordingWindow;
  // An empty `program` selects the built program; a test sets a path that does not exist to make
  // the start fail.
  QString childProgram() const override {
    return program.isEmpty() ? testsupport::builtProgram(QStringLiteral("Kolvanix")) : program;
  }
  QString program;
};

class DeleteMods : public ::testing::Test {
 protected:
  // The game folder is entered in the window before the fake library is installed there. Clearing
  // the calls last drops what was recorded while the window was being built, so populates() counts
  // just the reloads caused by a deletion.
  void SetUp() override {
    window = std::make_unique<DeleteWindow>(machine);
    work = machine.dir.filePath("work");
    game = dir.makeDir("Game");
    window->gf->setText(game);
    // The game's library is the fake; the program folder holds the app id and the play.
    testsupport::installFakeSteamInGame(game);
    machine.dir.writeFile("work/steam_appid.txt", "294100");
    play("");
    window->calls.clear();
  }
  // Replaces the whole play, so the last call before deleteMod decides. With an empty play the
  // deletion goes through.
  void play(const QByteArray& text) { machine.dir.writeFile("work/fake_steam.txt", text); }

  // Creates the mod's folder and a selected row for it. A Workshop mod is stored under its code
  // and a local one under its name, so the code of a local mod may be empty.
  std::shared_ptr<Mod> addMod(const QString& name, bool steam, const QString& code) {
    const QString path = steam ? dir.makeDir("steamapps/workshop/content/294100/" + code)
                               : dir.makeDir("local/" + name);
    // writeFile is given paths relative to the temporary folder here, so the absolute mod path is
    // converted back first.
    dir.writeFile(QDir(dir.path()).relativeFilePath(path) + "/About/About.xml", "<x/>");
    auto mod = Mod::fromValues({.path = path, .steam = steam, .code = code, .name = name});
    auto* row = new QTreeWidgetItem({name});
    row->setData(0, Qt::UserRole, rowRecordVariant(mod));
    window->listIn->addTopLevelItem(row);
    // Comes after the row was added, since the selection belongs to the tree and a row outside one
    // cannot be selected.
    row->setSelected(true);
    return mod;
  }
  // The copied library is the sign that the deletion went past its question.
  bool libraryCopied() const { return QFileInfo::exists(work + "/" + libraryName); }
  QStringList populates() const {
    QStringList fills;
    for (const QString& call : window->calls)
      if (call.startsWith(QLatin1String("populate ["))) fills.append(call);
    return fills;
  }

  testsupport::TempDir dir;
  WindowMachine machine;
  std::unique_ptr<DeleteWindow> window;
  QString work, game;
  const QString libraryName = platform::steamApiLibraryName();
  // Built from `dir`, which therefore has to be declared earlier: members are initialised in the
  // order of their declaration.
  testsupport::ChildShown shown{dir};
};

TEST_F(DeleteMods, theQuestionNamesTheModsAndCancelChangesNothing) {
  struct Case {
    const char* what;
    int steam, local;
    QString text, details;
  };
  const auto names = [](const char* prefix, int count) {
    QStringList list;
    for (int i = 1; i <= count; ++i) list.append(prefix + QString::number(i));
    return list.join('\n');
  };
  // Builds the details text, which pairs each name with its folder. For i = 1 a Workshop row gives
  // "S1 [.../294100/101]", matching the code 100 + i passed to addMod below, and a local row gives
  // "L1 [.../local/L1]".
  const auto lines = [this](const char* prefix, int count, bool steam) {
    QStringList list;
    for (int i = 1; i <= count; ++i) {
      const QString name = prefix + QString::number(i);
      list.append(
          name + " [" +
          (steam ? dir.filePath("steamapps/workshop/content/294100/" + QString::number(100 + i))
                 : dir.filePath("local/" + name)) +
          "]");
    }
    return list.join('\n');
  };
  // The text shows at most five names in each part, while the details list them all. Six Workshop
  // mods give S1 to S5 and the "not all" remark; five and five give ten names without it, so the
  // limit applies to each part and not to the sum.
  const std::vector<Case> cases = {
      {"one local mod", 0, 1, kLocalNote + "L1" + kNote, kLocalNote + lines("L", 1, false)},
      {"six Workshop mods", 6, 0, kSteamNote + names("S", 5) + kNotAll + kNote,
       kSteamNote + lines("S", 6, true)},
      {"five and five", 5, 5,
       kSteamNote + names("S", 5) + "\n\n" + kLocalNote + names("L", 5) + kNote,
       kSteamNote + lines("S", 5, true) + "\n\n" + kLocalNote + lines("L", 5, false)},
      {"mixed", 2, 1, kSteamNote + names("S", 2) + "\n\n" + kLocalNote + "L1" + kNote,
       kSteamNote + lines("S", 2, true) + "\n\n" + kLocalNote + lines("L", 1, false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    window->listIn->clear();
    machine.prompter->messages.clear();
    // Local rows first: the Workshop part still leads.
    for (int i = 1; i <= c.local; ++i) addMod("L" + QString::number(i), false, QString());
    for (int i = 1; i <= c.steam; ++i)
      addMod("S" + QString::number(i), true, QString::number(100 + i));
    // Set anew for each case; this answer makes the question end as a cancel, which the checks
    // after the loop confirm.
    machine.prompter->answers = {1};
    // The qualified name switches off virtual dispatch, so the window's real deletion runs and not
    // an override in a derived class.
    window->Kolvanix::deleteMod(window->listIn, nullptr);
    ASSERT_EQ(machine.prompter->messages.size(), 1u);
    const Prompter::Message& asked = machine.prompter->messages.front();
    EXPECT_EQ(asked.icon, "question");
    EXPECT_EQ(asked.title, "Delete mods?");
    EXPECT_EQ(asked.text, c.text);
    EXPECT_EQ(asked.details, c.details);
    EXPECT_TRUE(asked.question);
    EXPECT_EQ(asked.ok, "Unsubscribe and delete");
    EXPECT_EQ(asked.cancel, "Cancel");
  }
  // Checked once after all the cases, so a trace left by any of them would show up here.
  EXPECT_FALSE(libraryCopied());
  EXPECT_TRUE(populates().isEmpty());
  EXPECT_TRUE(machine.prompter->statuses.empty());
  EXPECT_TRUE(QFileInfo::exists(dir.filePath("local/L1")));
  EXPECT_TRUE(testsupport::fakeSteamLog(work).isEmpty());
}

TEST_F(DeleteMods, noSelectionAsksNothing) {
  window->Kolvanix::deleteMod(window->listIn, nullptr);
  EXPECT_TRUE(machine.prompter->messages.empty());
  EXPECT_FALSE(libraryCopied());
}

TEST_F(DeleteMods, aSuccessfulChildIsFollowedByTheReloadAndTheConfirmation) {
  const auto workshop = addMod("S1", true, "101");
  const auto local = addMod("L1", false, QString());
  window->Kolvanix::deleteMod(window->listIn, nullptr);
  EXPECT_TRUE(libraryCopied());
  EXPECT_FALSE(QFileInfo::exists(workshop->path));
  EXPECT_FALSE(QFileInfo::exists(local->path));
  // The Workshop mod alone reaches Steam. The local one is deleted without a request, so its name
  // does not occur in the log.
  EXPECT_EQ(testsupport::fakeSteamLog(work),
            (QStringList{"init", "request unsubscribe 101", "answer 101 1", "shutdown"}));
  EXPECT_EQ(populates().size(), 1);
  EXPECT_EQ(machine.prompter->statuses, std::vector<QString>{kOk});
  // The single message is the question itself; success is reported as a status.
  EXPECT_EQ(machine.prompter->messages.size(), 1u);
}

TEST_F(DeleteMods, aFailedChildStillReloadsButIsNotConfirmed) {
  // With this play the Steam part fails but the local mod is still deleted. The folders have
  // changed, so the list must be reloaded even though no confirmation may appear.
  play("running 0\n");
  const auto workshop = addMod("S1", true, "101");
  const auto local = addMod("L1", false, QString());
  window->Kolvanix::deleteMod(window->listIn, nullptr);
  EXPECT_TRUE(QFileInfo::exists(workshop->path));
  EXPECT_FALSE(QFileInfo::exists(local->path));
  EXPECT_EQ(shown.summary(), QStringList{"box SteamAPI issue occured"});
  EXPECT_EQ(populates().size(), 1);
  EXPECT_TRUE(machine.prompter->statuses.empty());
}

TEST_F(DeleteMods, aCopyOrStartThatFailsShowsOneMessageAndDeletesNothing) {
  struct Case {
    const char* what;
    bool blockCopy;
    QString program;
    QString start;
  };
  const std::vector<Case> cases = {
      {"copy", true, QString(),
       "Could not copy the game's Steam API library, so no mod was deleted:\n"},
      {"start", false, dir.filePath("no-such-program"),
       "Could not start the deletion of the mods, so no mod was deleted:\n"},
  };
  const auto local = addMod("L1", false, QString());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes a library left by the previous case, so each case starts without one.
    QFile::remove(work + "/" + libraryName);
    // A folder under the library's name stands in the way of the copy and makes it fail.
    if (c.blockCopy) machine.dir.makeDir("work/" + libraryName);
    window->program = c.program;
    machine.prompter->messages.clear();
    window->Kolvanix::deleteMod(window->listIn, nullptr);
    // The first message is the question and the second the failure, which is why back() is
    // examined.
    ASSERT_EQ(machine.prompter->messages.size(), 2u);
    const Prompter::Message& failure = machine.prompter->messages.back();
    EXPECT_EQ(failure.icon, "critical");
    EXPECT_TRUE(failure.text.startsWith(c.start)) << failure.text.toStdString();
    EXPECT_TRUE(QFileInfo::exists(local->path));
    EXPECT_TRUE(populates().isEmpty());
    EXPECT_TRUE(machine.prompter->statuses.empty());
    // Clears the blocking folder away so that the next case gets past the copy and fails at the
    // start of the child instead.
    QDir(work + "/" + libraryName).removeRecursively();
  }
}

}  // namespace
