#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTreeWidget>

#include "recorded_fill_window.h"
#include "rmods/mod.h"
#include "settings/settings.h"
#include "support/fake_launcher.h"
#include "support/kolvanix_window.h"
#include "support/temp_dir.h"
#include "ui_design.h"
#include "utils/pycompat.h"
#include "utils/qt_utils.h"

using testsupport::FakeLauncher;
using testsupport::WindowMachine;

namespace {

// The real game start with the paths judged as the test says and nothing started.
class GameWindow : public testsupport::RecordedFillWindow {
 public:
  using RecordedFillWindow::RecordedFillWindow;
  SetupReport setupCheck() override {
    calls.append(QStringLiteral("setupCheck"));
    return {pathsOk ? QStringLiteral("OK") : QStringLiteral("Wrong"), {}, {}, {}};
  }
  std::optional<QString> save(const QString& path, bool toString) override {
    calls.append(QStringLiteral("save"));
    return path + (toString ? "" : "");
  }
  void check_acf() override {
    calls.append(QStringLiteral("check_acf"));
    Kolvanix::check_acf();
  }
  bool pathsOk = true;
  QStringList calls;
};

class GameStart : public ::testing::Test {
 protected:
  void SetUp() override {
    machine.launcher = launcher;
    window = std::make_unique<GameWindow>(machine);
    game = dir.makeDir("Game");
    dir.writeFile("Game/RimWorldLinux", "");
    window->settings->saveSettings("Folders", "Game folder", game);
    window->gf->setText(game);
    window->cf->setText(QDir::toNativeSeparators(dir.filePath("save/Config")));
    launcher->calls.clear();
    machine.prompter->messages.clear();
  }
  QString started(const QStringList& args) const {
    return QStringLiteral("start [%1] in [%2]")
        .arg((QStringList{pycompat::pathJoin(game, "RimWorldLinux")} + args).join("] ["), game);
  }
  QString saveData() const {
    return "-savedatafolder=" + QDir::toNativeSeparators(dir.filePath("save"));
  }

  testsupport::TempDir dir;
  WindowMachine machine;
  std::shared_ptr<FakeLauncher> launcher = std::make_shared<FakeLauncher>();
  std::unique_ptr<GameWindow> window;
  QString game;
};

}  // namespace

TEST_F(GameStart, argumentsShouldFollowTheCallerAndTheSavedParameters) {
  struct Case {
    const char* what;
    QStringList params;
    std::optional<QString> saved;
    bool withSaveData;
    QStringList after;
  };
  const std::vector<Case> cases = {
      {"run button", {}, std::nullopt, true, {}},
      {"quick test", {"-quicktest"}, std::nullopt, true, {}},
      {"quick test and one more", {"-quicktest", "-x"}, std::nullopt, false, {}},
      {"a pack's data folder", {"-savedatafolder=/packs/P"}, std::nullopt, false, {}},
      {"saved parameters", {}, QStringLiteral("  -a   -b\tc  -d "), true, {"-a", "-b\tc", "-d"}},
      {"saved parameters empty", {}, QString(), true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.saved)
      window->settings->saveSettings("StartupParams", "Params", *c.saved);
    else
      window->settings->removeSettings("StartupParams");
    launcher->calls.clear();
    window->Kolvanix::runGame(c.params);
    QStringList args = c.params;
    if (c.withSaveData) args << saveData();
    EXPECT_EQ(launcher->calls, QStringList{started(args + c.after)});
  }
  EXPECT_TRUE(machine.prompter->messages.empty());
}

TEST_F(GameStart, saveDataShouldBeTheConfigurationFoldersParent) {
  const QString sep = QDir::separator();
  const std::vector<std::pair<QString, QString>> cases = {
      {QDir::toNativeSeparators(dir.filePath("save/Config")) + sep,
       QDir::toNativeSeparators(dir.filePath("save/Config"))},
      {sep + "Config", sep},
  };
  for (const auto& [field, parent] : cases) {
    window->cf->setText(field);
    launcher->calls.clear();
    window->Kolvanix::runGame();
    EXPECT_EQ(launcher->calls, QStringList{started({"-savedatafolder=" + parent})});
  }
}

TEST_F(GameStart, steamAppIdShouldBeWrittenOnlyWhenNoFileIsThere) {
  const QString appId = pycompat::pathJoin(game, "steam_appid.txt");
  window->Kolvanix::runGame();
  EXPECT_EQ(testsupport::readFileBytes(appId), QByteArray("294100"));
  dir.writeFile("Game/steam_appid.txt", "other");
  window->Kolvanix::runGame();
  EXPECT_EQ(testsupport::readFileBytes(appId), QByteArray("other"));
  QFile::remove(appId);
  dir.makeDir("Game/steam_appid.txt");
  launcher->calls.clear();
  window->Kolvanix::runGame();
  EXPECT_TRUE(QFileInfo(appId).isDir());
  EXPECT_EQ(launcher->calls, QStringList{started({saveData()})});
}

TEST_F(GameStart, wrongPathsShouldShowThePathMessageOnly) {
  window->pathsOk = false;
  window->Kolvanix::runGame();
  EXPECT_TRUE(launcher->calls.isEmpty());
  EXPECT_FALSE(window->calls.contains("check_acf"));
  ASSERT_EQ(machine.prompter->messages.size(), 1u);
  EXPECT_EQ(machine.prompter->messages[0].title, "Wrong pathes");
  EXPECT_FALSE(QFileInfo::exists(pycompat::pathJoin(game, "steam_appid.txt")));
}

TEST_F(GameStart, unsavedChangesShouldBeOfferedForSavingBeforeTheStart) {
  for (int answer : {0, 1}) {
    SCOPED_TRACE(answer);
    window->saveBttn->flashingOn();
    window->calls.clear();
    launcher->calls.clear();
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
    EXPECT_EQ(launcher->calls, QStringList{started({saveData()})});
    window->saveBttn->flashingOff();
  }
}

namespace {

class Redownload : public GameStart {
 protected:
  void SetUp() override {
    GameStart::SetUp();
    mods = dir.makeDir("steamapps/workshop/content/294100");
    window->sm->setText(mods);
    manifest = dir.filePath("steamapps/workshop/appworkshop_294100.acf");
  }
  std::shared_ptr<Mod> addMod(const QString& name, bool steam, const QString& code) {
    const QString path = steam ? dir.makeDir("steamapps/workshop/content/294100/" + code)
                               : dir.makeDir("local/" + name);
    auto mod = Mod::fromValues({.path = path, .steam = steam, .code = code, .name = name});
    auto* row = new QTreeWidgetItem({name});
    row->setData(0, Qt::UserRole, rowRecordVariant(mod));
    window->listOut->addTopLevelItem(row);
    row->setSelected(true);
    return mod;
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
  const QString tail =
      "] will be ignored.Check 'Show details' for more information\n\nAre you sure?";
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
    machine.prompter->answers = {1};
    window->Kolvanix::redownloadMod(window->listOut, nullptr);
    ASSERT_EQ(machine.prompter->messages.size(), 1u);
    const Prompter::Message& asked = machine.prompter->messages[0];
    EXPECT_EQ(asked.icon, "question");
    EXPECT_EQ(asked.title, "Delete mods and restart steam?");
    EXPECT_EQ(asked.text, c.text);
    EXPECT_EQ(asked.details, c.details);
    EXPECT_TRUE(launcher->calls.isEmpty());
  }
}

TEST_F(Redownload, yesShouldDeleteDropAndRestartSteam) {
  dir.writeFile(
      "steamapps/workshop/appworkshop_294100.acf",
      "\"AppWorkshop\"\n{\n\t\"WorkshopItemsInstalled\"\n\t{\n\t\t\"1\"\t\t\"a\"\n"
      "\t\t\"2\"\t\t\"b\"\n\t}\n\t\"WorkshopItemDetails\"\n\t{\n\t\t\"1\"\t\t\"a\"\n\t}\n}\n");
  const auto steamMod = addMod("S1", true, "1");
  const auto local = addMod("L1", false, {});
  window->Kolvanix::redownloadMod(window->listOut, nullptr);
  EXPECT_FALSE(QFileInfo::exists(steamMod->path));
  EXPECT_TRUE(QFileInfo(local->path).isDir());
  EXPECT_FALSE(testsupport::readFileBytes(manifest).contains("\"1\""));
  EXPECT_TRUE(testsupport::readFileBytes(manifest).contains("\"2\""));
  EXPECT_EQ(launcher->calls,
            QStringList({"session [steam] [-shutdown]", "processes", "session [steam]"}));
}

TEST_F(Redownload, noManifestOrNoShouldDoNothing) {
  const auto steamMod = addMod("S1", true, "1");
  window->Kolvanix::redownloadMod(window->listOut, nullptr);
  EXPECT_TRUE(QFileInfo(steamMod->path).isDir());
  EXPECT_TRUE(launcher->calls.isEmpty());
  const QByteArray lacking = "\"AppWorkshop\"\n{\n}\n";
  dir.writeFile("steamapps/workshop/appworkshop_294100.acf", lacking);
  window->Kolvanix::redownloadMod(window->listOut, nullptr);
  EXPECT_TRUE(QFileInfo(steamMod->path).isDir());
  EXPECT_EQ(testsupport::readFileBytes(manifest), lacking);
  EXPECT_TRUE(launcher->calls.isEmpty());
  const QByteArray usable =
      "\"AppWorkshop\"\n{\n\t\"WorkshopItemsInstalled\"\n\t{\n\t}\n\t\"WorkshopItemDetails\"\n\t{"
      "\n\t}\n}\n";
  dir.writeFile("steamapps/workshop/appworkshop_294100.acf", usable);
  machine.prompter->answers = {1};
  window->Kolvanix::redownloadMod(window->listOut, nullptr);
  EXPECT_TRUE(QFileInfo(steamMod->path).isDir());
  EXPECT_EQ(testsupport::readFileBytes(manifest), usable);
  EXPECT_TRUE(launcher->calls.isEmpty());
}
