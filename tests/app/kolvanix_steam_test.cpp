/*
 * Starts a fake game and a fake Steam client through the window's own runGame and redownloadMod,
 * then checks the arguments, prompts and files that result. GameStart lays out the folders and
 * settings and builds the window on a WindowMachine; the fakes record their starts and ends, which
 * the tests read back through FakePrograms. Answers for the prompter are set before the call under
 * test, and its messages are read afterwards. The programs run as separate processes, so a test
 * either waits for their end records or allows a short time in which an unwanted start would show
 * up. Tests that loop clear the recorded calls or messages before each round.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTreeWidget>

#include "fake_programs.h"
#include "recorded_fill_window.h"
#include "rmods/mod.h"
#include "settings/settings.h"
#include "support/kolvanix_window.h"
#include "support/temp_dir.h"
#include "ui_design.h"
#include "utils/qt_utils.h"
#include "utils/text/pycompat.h"

using testsupport::FakeCall;
using testsupport::FakePrograms;
using testsupport::WindowMachine;

// Lives in the global namespace because GoogleTest finds PrintTo through the namespace of the
// argument's type. Each argument gets its own brackets, so {"-a", "b c"} prints as [-a] [b c] and
// a wrong split shows up in a failure.
inline void PrintTo(const QStringList& list, std::ostream* out) {
  *out << '[' << list.join(QStringLiteral("] [")).toStdString() << ']';
}

namespace {

// The real game start with the paths judged as the test says.
class GameWindow : public testsupport::RecordedFillWindow {
 public:
  using RecordedFillWindow::RecordedFillWindow;
  // Replaces the real judgement of the folders with pathsOk, so a test picks the outcome without
  // arranging folders for it.
  SetupReport setupCheck() override {
    calls.append(QStringLiteral("setupCheck"));
    return {pathsOk ? QStringLiteral("OK") : QStringLiteral("Wrong"), {}, {}, {}};
  }
  // Only notes the request and writes no file; the test for unsaved changes looks for this entry
  // in calls.
  std::optional<QString> save(const QString& path, bool toString) override {
    calls.append(QStringLiteral("save"));
    return path + (toString ? "" : "");
  }
  // Unlike the other overrides this one goes on to the real work. The entry lets a test prove that
  // a start stopped before reaching it.
  void check_acf() override {
    calls.append(QStringLiteral("check_acf"));
    Kolvanix::check_acf();
  }
  bool pathsOk = true;
  QStringList calls;
};

// Resolves links, so a temporary folder reached through a link still equals the folder the process
// reports. Qt returns an empty string for a path that does not exist, so two missing paths would
// compare equal.
QString canonical(const QString& path) {
  return QFileInfo(path).canonicalFilePath();
}

// A game folder holding the fake game and a search path holding the fake Steam client,
// both started by the machine's launcher.
class GameStart : public ::testing::Test {
 protected:
  void SetUp() override {
    bin = machine.dir.makeDir("bin");
    FakePrograms::install(bin + "/steam");
    machine.searchPath = bin;
    window = std::make_unique<GameWindow>(machine);
    game = dir.makeDir("Game");
    FakePrograms::install(game + "/RimWorldLinux");
    window->settings->saveSettings("Folders", "Game folder", game);
    // games() dereferences this optional later. A fatal failure in SetUp keeps the test body from
    // running, so no test gets there without a game.
    ASSERT_TRUE(window->settings->game_exe());
    window->gf->setText(game);
    window->cf->setText(QDir::toNativeSeparators(dir.filePath("save/Config")));
    // Drops whatever building the window and saving settings may have reported, so tests can
    // expect exact message counts.
    machine.prompter->messages.clear();
  }
  // The arguments of each game start once `count` of them ended, after checking that
  // each ran in the game folder.
  QList<QStringList> games(int count = 1) const {
    QList<QStringList> starts;
    for (const FakeCall& call : fakes.startsOnceEnded(count)) {
      // The ASSERT macros need a function returning void, so a mismatch here is reported and the
      // collecting goes on.
      EXPECT_EQ(call.program, QFileInfo(*window->settings->game_exe()).fileName());
      EXPECT_EQ(canonical(call.cwd), canonical(game));
      starts.append(call.args);
    }
    return starts;
  }
  // The argument expected while the configuration field keeps its value from SetUp, save/Config:
  // the parent folder, with native separators.
  QString saveData() const {
    return "-savedatafolder=" + QDir::toNativeSeparators(dir.filePath("save"));
  }

  // Must stay ahead of fakes, whose initializer takes a path from it; members are initialized in
  // the order of their declaration.
  testsupport::TempDir dir;
  FakePrograms fakes{dir.filePath("calls.jsonl")};
  WindowMachine machine;
  QString bin;
  // Declared after machine, so the window is destroyed before the machine it was built on.
  std::unique_ptr<GameWindow> window;
  QString game;
};

}  // namespace

// The expected order is the caller's parameters, then the save data folder, then the saved
// parameters. A lone -quicktest still gets the save data folder, while two parameters or a folder
// given by the caller leave it out.
TEST_F(GameStart, argumentsShouldFollowTheCallerAndTheSavedParameters) {
  struct Case {
    const char* what;
    QStringList params;
    // nullopt removes the whole settings section, while an empty string stores an empty value;
    // neither may add an argument.
    std::optional<QString> saved;
    bool withSaveData;
    QStringList after;
  };
  // The saved text is split at spaces only and runs of spaces give no empty arguments: "  -a
  // -b\tc  -d " becomes -a, -b\tc and -d, with the tab kept inside the second.
  const std::vector<Case> cases = {
      {"run button", {}, std::nullopt, true, {}},
      {"quick test", {"-quicktest"}, std::nullopt, true, {}},
      {"quick test and one more", {"-quicktest", "-x"}, std::nullopt, false, {}},
      {"a pack's data folder", {"-savedatafolder=/packs/My P"}, std::nullopt, false, {}},
      {"saved parameters", {}, QStringLiteral("  -a   -b\tc  -d "), true, {"-a", "-b\tc", "-d"}},
      {"saved parameters empty", {}, QString(), true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.saved)
      window->settings->saveSettings("StartupParams", "Params", *c.saved);
    else
      window->settings->removeSettings("StartupParams");
    fakes.clear();
    // The qualified name calls Kolvanix's own runGame even if a derived window overrides it.
    // Virtual calls made inside it still reach the overrides of GameWindow.
    window->Kolvanix::runGame(c.params);
    QStringList args = c.params;
    if (c.withSaveData) args << saveData();
    EXPECT_EQ(games(), QList<QStringList>{args + c.after});
  }
  EXPECT_TRUE(machine.prompter->messages.empty());
}

// The elapsed time alone could come from a plain delay, so the end record of the game is compared
// with the moment of return as well.
TEST_F(GameStart, waitingShouldReturnOnlyAfterTheGameEnded) {
  fakes.setRunTime(300);
  QElapsedTimer timer;
  timer.start();
  window->Kolvanix::runGame({}, true);
  // Taken before the records are read, so the time spent on reading cannot hide an early return.
  const qint64 returned = QDateTime::currentMSecsSinceEpoch();
  EXPECT_GE(timer.elapsed(), 300);
  const QList<FakeCall> calls = fakes.calls();
  // A start and its end are separate records. Both must already be there, since nothing here waits
  // for them after runGame.
  ASSERT_EQ(calls.size(), 2);
  EXPECT_TRUE(calls[1].ended);
  EXPECT_GE(calls[1].at - calls[0].at, 300);
  EXPECT_LE(calls[1].at, returned);
}

// The parent is whatever precedes the last separator. With a trailing separator, save/Config/
// therefore gives save/Config itself, and /Config gives the root separator, not an empty string.
TEST_F(GameStart, saveDataShouldBeTheConfigurationFoldersParent) {
  const QString sep = QDir::separator();
  const std::vector<std::pair<QString, QString>> cases = {
      {QDir::toNativeSeparators(dir.filePath("save/Config")) + sep,
       QDir::toNativeSeparators(dir.filePath("save/Config"))},
      {sep + "Config", sep},
  };
  for (const auto& [field, parent] : cases) {
    window->cf->setText(field);
    fakes.clear();
    window->Kolvanix::runGame();
    EXPECT_EQ(games(), QList<QStringList>{{"-savedatafolder=" + parent}});
  }
}

// Covers a missing file, a file with other content and a folder of the same name. Only the first
// is written to, and the game starts in each case.
TEST_F(GameStart, steamAppIdShouldBeWrittenOnlyWhenNoFileIsThere) {
  const QString appId = pycompat::pathJoin(game, "steam_appid.txt");
  window->Kolvanix::runGame();
  EXPECT_EQ(testsupport::readFileBytes(appId), QByteArray("294100"));
  dir.writeFile("Game/steam_appid.txt", "other");
  window->Kolvanix::runGame();
  EXPECT_EQ(testsupport::readFileBytes(appId), QByteArray("other"));
  // The file has to go first, as a folder cannot be created under a name that is taken.
  QFile::remove(appId);
  dir.makeDir("Game/steam_appid.txt");
  window->Kolvanix::runGame();
  EXPECT_TRUE(QFileInfo(appId).isDir());
  // The calls were not cleared between the runs, so this waits for three ends and checks the three
  // starts together.
  EXPECT_EQ(games(3), QList<QStringList>({{saveData()}, {saveData()}, {saveData()}}));
}

TEST_F(GameStart, wrongPathsShouldShowThePathMessageOnly) {
  window->pathsOk = false;
  window->Kolvanix::runGame();
  // runGame does not wait for the game here, so an unwanted start could be recorded only after it
  // returned.
  QTest::qWait(200);
  EXPECT_TRUE(fakes.calls().isEmpty());
  EXPECT_FALSE(window->calls.contains("check_acf"));
  ASSERT_EQ(machine.prompter->messages.size(), 1u);
  EXPECT_EQ(machine.prompter->messages[0].title, "Wrong pathes");
  // The start must stop before anything is written to the game folder.
  EXPECT_FALSE(QFileInfo::exists(pycompat::pathJoin(game, "steam_appid.txt")));
}

TEST_F(GameStart, unsavedChangesShouldBeOfferedForSavingBeforeTheStart) {
  // 0 stands for the ok button, "Save and run", and 1 for cancel, "Ignore and run". Both start the
  // game; only 0 saves first.
  for (int answer : {0, 1}) {
    SCOPED_TRACE(answer);
    // A flashing save button is the state in which runGame asks about unsaved changes.
    window->saveBttn->flashingOn();
    window->calls.clear();
    fakes.clear();
    machine.prompter->messages.clear();
    machine.prompter->answers = {answer};
    window->Kolvanix::runGame();
    ASSERT_EQ(machine.prompter->messages.size(), 1u);
    const Prompter::Message& asked = machine.prompter->messages[0];
    EXPECT_EQ(asked.text,
              "There are unsaved changes in your active mod list. Probably, you forgot to save "
              "your mod list.\nShould Kolvanix save that changes and run game?");
    EXPECT_EQ(asked.ok, "Save and run");
    EXPECT_EQ(asked.cancel, "Ignore and run");
    EXPECT_EQ(window->calls.contains("save"), answer == 0);
    EXPECT_EQ(games(), QList<QStringList>{{saveData()}});
    window->saveBttn->flashingOff();
  }
}

namespace {

// Adds a workshop folder tree to the game start. The manifest belongs two levels above the mods
// folder, and SetUp only works out its path, so each test decides whether the file exists and what
// it holds.
class Redownload : public GameStart {
 protected:
  void SetUp() override {
    GameStart::SetUp();
    mods = dir.makeDir("steamapps/workshop/content/294100");
    window->sm->setText(mods);
    manifest = dir.filePath("steamapps/workshop/appworkshop_294100.acf");
  }
  // Steam mods get a folder named by their code under the workshop folder, local ones a folder
  // named by their name elsewhere. The row carries the mod in its user data and the list takes
  // ownership of the row.
  std::shared_ptr<Mod> addMod(const QString& name, bool steam, const QString& code) {
    const QString path = steam ? dir.makeDir("steamapps/workshop/content/294100/" + code)
                               : dir.makeDir("local/" + name);
    auto mod = Mod::fromValues({.path = path, .steam = steam, .code = code, .name = name});
    auto* row = new QTreeWidgetItem({name});
    row->setData(0, Qt::UserRole, rowRecordVariant(mod));
    window->listOut->addTopLevelItem(row);
    // Selecting has an effect only once the row is in a tree, so it follows addTopLevelItem.
    row->setSelected(true);
    return mod;
  }
  // Nothing started: given a moment, no fake recorded a start.
  bool nothingStarted() const {
    QTest::qWait(100);
    return fakes.calls().isEmpty();
  }
  QString mods, manifest;
};

}  // namespace

TEST_F(Redownload, questionShouldNameTheFirstFiveSteamModsAndCountTheRest) {
  struct Case {
    int steam, local;
    QString text, details;
  };
  const QString head =
      "Only steam mods support that feature.\nNext mods will be deleted and redownloaded "
      "from Steam Workshop:\n\n";
  // Starts with the bracket that closes the count of local mods, which each case puts just before
  // it.
  const QString tail =
      "] will be ignored.Check 'Show details' for more information\n\nAre you sure?";
  // The text names at most five Steam mods and counts the others, so 7 gives "and [2] more" and 5
  // gives "and [0] more". The details list all of them.
  const std::vector<Case> cases = {
      {7, 2, head + "S1\nS2\nS3\nS4\nS5\nand [2] more.\nLocal mods [2" + tail,
       "Steam mods will be redownloaded:\n\nS1\nS2\nS3\nS4\nS5\nS6\nS7\n\nLocal mods will be "
       "ignored:\n\nL1\nL2"},
      {5, 0, head + "S1\nS2\nS3\nS4\nS5\nand [0] more.\nLocal mods [0" + tail,
       "Steam mods will be redownloaded:\n\nS1\nS2\nS3\nS4\nS5\n\nLocal mods will be ignored:\n\n"},
      {0, 1, head + "\nand [0] more.\nLocal mods [1" + tail,
       "Steam mods will be redownloaded:\n\n\n\nLocal mods will be ignored:\n\nL1"},
  };
  for (const Case& c : cases) {
    window->listOut->clear();
    for (int i = 1; i <= c.steam; ++i) addMod("S" + QString::number(i), true, QString::number(i));
    for (int i = 1; i <= c.local; ++i) addMod("L" + QString::number(i), false, {});
    machine.prompter->messages.clear();
    // Declines, so each round ends after the question. No manifest is written in this test, so the
    // question has to come up without one.
    machine.prompter->answers = {1};
    window->Kolvanix::redownloadMod(window->listOut, nullptr);
    ASSERT_EQ(machine.prompter->messages.size(), 1u);
    const Prompter::Message& asked = machine.prompter->messages[0];
    EXPECT_EQ(asked.icon, "question");
    EXPECT_EQ(asked.title, "Delete mods and restart steam?");
    EXPECT_EQ(asked.text, c.text);
    EXPECT_EQ(asked.details, c.details);
    EXPECT_TRUE(nothingStarted());
  }
}

// No answer is set, and the prompter's default then counts as yes.
TEST_F(Redownload, yesShouldDeleteDropAndRestartSteam) {
  // Item 1 stands in both sections and item 2 in one, so the checks can tell removing the selected
  // mod's entries from emptying the file.
  dir.writeFile(
      "steamapps/workshop/appworkshop_294100.acf",
      "\"AppWorkshop\"\n{\n\t\"WorkshopItemsInstalled\"\n\t{\n\t\t\"1\"\t\t\"a\"\n"
      "\t\t\"2\"\t\t\"b\"\n\t}\n\t\"WorkshopItemDetails\"\n\t{\n\t\t\"1\"\t\t\"a\"\n\t}\n}\n");
  const auto steamMod = addMod("S1", true, "1");
  const auto local = addMod("L1", false, {});
  // Keeps the shutdown running long enough that a restart which did not wait would be recorded
  // ahead of "ended steam".
  fakes.setRunTime(300);
  window->Kolvanix::redownloadMod(window->listOut, nullptr);
  const qint64 returned = QDateTime::currentMSecsSinceEpoch();
  EXPECT_FALSE(QFileInfo::exists(steamMod->path));
  EXPECT_TRUE(QFileInfo(local->path).isDir());
  EXPECT_FALSE(testsupport::readFileBytes(manifest).contains("\"1\""));
  EXPECT_TRUE(testsupport::readFileBytes(manifest).contains("\"2\""));
  // The client's shutdown ended before it was started again.
  fakes.startsOnceEnded(2);
  EXPECT_EQ(fakes.summary(),
            (QStringList{"steam -shutdown", "ended steam", "steam", "ended steam"}));
  // Entry 1 is the end of the shutdown, so redownloadMod may not return before it.
  EXPECT_GE(returned, fakes.calls()[1].at);
}

// In the first two rounds the answer would default to yes, so it is the missing manifest, or the
// one lacking both sections, that stops the work. The third has a usable manifest and is stopped
// by the answer.
TEST_F(Redownload, noManifestOrNoShouldDoNothing) {
  const auto steamMod = addMod("S1", true, "1");
  window->Kolvanix::redownloadMod(window->listOut, nullptr);
  EXPECT_TRUE(QFileInfo(steamMod->path).isDir());
  EXPECT_TRUE(nothingStarted());
  const QByteArray lacking = "\"AppWorkshop\"\n{\n}\n";
  dir.writeFile("steamapps/workshop/appworkshop_294100.acf", lacking);
  window->Kolvanix::redownloadMod(window->listOut, nullptr);
  EXPECT_TRUE(QFileInfo(steamMod->path).isDir());
  EXPECT_EQ(testsupport::readFileBytes(manifest), lacking);
  EXPECT_TRUE(nothingStarted());
  const QByteArray usable =
      "\"AppWorkshop\"\n{\n\t\"WorkshopItemsInstalled\"\n\t{\n\t}\n\t\"WorkshopItemDetails\"\n\t{"
      "\n\t}\n}\n";
  dir.writeFile("steamapps/workshop/appworkshop_294100.acf", usable);
  // Without this the default yes would let the deletion go ahead.
  machine.prompter->answers = {1};
  window->Kolvanix::redownloadMod(window->listOut, nullptr);
  EXPECT_TRUE(QFileInfo(steamMod->path).isDir());
  EXPECT_EQ(testsupport::readFileBytes(manifest), usable);
  EXPECT_TRUE(nothingStarted());
}
