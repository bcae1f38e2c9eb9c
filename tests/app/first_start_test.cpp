#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "installed_program.h"
#include "platform/listFolder.h"
#include "settings/settings_ini.h"

// A Linux player's first start: the game installed through Steam in the home, found
// and stored in ~/.config/Kolvanix Mod Manager/config.ini without any typing.
class LinuxFirstStart : public InstalledProgram {
 protected:
  void SetUp() override {
    InstalledProgram::SetUp();
    // Steam's usual layout: ~/.steam/steam links to its real folder.
    const QString real = dir.makeDir("home/.local/share/Steam");
    dir.makeDir("home/.steam");
    ASSERT_TRUE(QFile::link(real, home() + "/.steam/steam"));
    steamapps = home() + "/.steam/steam/steamapps";
    dir.writeFile("home/.local/share/Steam/steamapps/libraryfolders.vdf",
                  "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + real.toUtf8() +
                      "\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"294100\"\t\t\"1\"\n\t\t}\n\t}\n}\n");
    dir.writeFile("home/.local/share/Steam/steamapps/appmanifest_294100.acf", "\"AppState\" {}");
    dir.writeFile("home/.local/share/Steam/steamapps/common/RimWorld/RimWorldLinux", "");
    dir.makeDir("home/.local/share/Steam/steamapps/common/RimWorld/Mods");
    dir.makeDir("home/.local/share/Steam/steamapps/common/RimWorld/Data");
    dir.makeDir("home/.local/share/Steam/steamapps/workshop/content/294100");
    gameConfig =
        dir.makeDir("home/.config/unity3d/Ludeon Studios/RimWorld by Ludeon Studios/Config");
  }

  // The "Folders" section of the config.ini the start wrote.
  IniSection folders() const {
    QFile file(home() + "/.config/Kolvanix Mod Manager/config.ini");
    if (!file.open(QIODevice::ReadOnly)) return {};
    const IniReadResult read = IniConfig::parse(file.readAll());
    const IniSection* section = read.config.section("Folders");
    return section ? *section : IniSection();
  }

  QString log() const {
    QFile file(dir.filePath("prog/logs/kolvanix.log"));
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
  }

  QString steamapps;
  QString gameConfig;
};

TEST_F(LinuxFirstStart, shouldStoreTheGameItsConfigurationAndTheThreeModsFolders) {
  ASSERT_EQ(start().exitCode, 0);
  const QString game = steamapps + "/common/RimWorld";
  EXPECT_EQ(folders().entries(), (std::vector<IniSection::Entry>{
                                     {"Config folder", gameConfig},
                                     {"Game folder", game},
                                     {"Local mods", game + "/Mods"},
                                     {"Expansions", game + "/Data"},
                                     {"Steam mods", steamapps + "/workshop/content/294100"},
                                 }));
}

TEST_F(LinuxFirstStart, shouldStartWithASteamListOfDeepNesting) {
  dir.writeFile("home/.local/share/Steam/steamapps/libraryfolders.vdf",
                QByteArray("a{").repeated(50000));
  ASSERT_EQ(start().exitCode, 0);
  EXPECT_EQ(folders().value("Game folder"), steamapps + "/common/RimWorld");
}

TEST_F(LinuxFirstStart, shouldStartNormallyWhenTheGameFolderCantBeRead) {
  const QString game = dir.filePath("home/.local/share/Steam/steamapps/common/RimWorld");
  ASSERT_TRUE(QFile::setPermissions(game, QFileDevice::Permissions()));
  // Root reads every folder: the program then runs without that power.
  QStringList asPlayer;
  if (platform::listFolder(game)) {
    const QString setpriv = QStandardPaths::findExecutable("setpriv");
    if (setpriv.isEmpty()) GTEST_SKIP() << "setpriv is needed to drop root's reading rights";
    asPlayer = QStringList{setpriv, "--inh-caps=-dac_override,-dac_read_search",
                           "--bounding-set=-dac_override,-dac_read_search"};
  }
  const Run run = start(asPlayer);
  QFile::setPermissions(game,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  EXPECT_EQ(run.exitCode, 0) << run.out.toStdString();
  const IniSection stored = folders();
  EXPECT_EQ(stored.value("Config folder"), gameConfig);
  EXPECT_EQ(stored.keys(), QStringList({"Config folder", "Game folder", "Local mods", "Expansions",
                                        "Steam mods"}));
  EXPECT_EQ(stored.value("Game folder", "missing"), "");
  EXPECT_TRUE(log().contains("Could not look for the game in " +
                             QDir::toNativeSeparators(steamapps + "/common/RimWorld")))
      << log().toStdString();
}
