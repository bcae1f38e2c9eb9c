/*
 * Starts the installed program in a temporary home and judges it from outside, by its exit code,
 * the config.ini it stored and its logs. One fixture lays out a whole Steam install, parts of
 * which the tests then break, block or blow up before the start; the other begins with a
 * config.ini closed to the program's user. File rights decide several outcomes, so those tests
 * shed root's powers through setpriv, or skip when that can't be done, and give the rights back
 * before they look at or remove the files.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <optional>

#include <pwd.h>
#include <unistd.h>

#include "../settings/special_nodes.h"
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
    // Spelled through the link, while libraryfolders.vdf names the real folder. The tests compare
    // stored paths with this spelling, so they also pin down that the program keeps
    // ~/.steam/steam.
    steamapps = home() + "/.steam/steam/steamapps";
    dir.writeFile("home/.local/share/Steam/steamapps/libraryfolders.vdf",
                  "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + real.toUtf8() +
                      "\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"294100\"\t\t\"1\"\n\t\t}\n\t}\n}\n");
    dir.writeFile("home/.local/share/Steam/steamapps/appmanifest_294100.acf", "\"AppState\" {}");
    // Empty, as the tests need the game's file to be found but never run it.
    dir.writeFile("home/.local/share/Steam/steamapps/common/RimWorld/RimWorldLinux", "");
    dir.makeDir("home/.local/share/Steam/steamapps/common/RimWorld/Mods");
    dir.makeDir("home/.local/share/Steam/steamapps/common/RimWorld/Data");
    dir.makeDir("home/.local/share/Steam/steamapps/workshop/content/294100");
    // The game writes its Player.log one level above this folder, which is why tests derive that
    // path from the parent of `gameConfig`.
    gameConfig =
        dir.makeDir("home/.config/unity3d/Ludeon Studios/RimWorld by Ludeon Studios/Config");
  }

  // The "Folders" section of the config.ini the start wrote.
  IniSection folders() const {
    QFile file(home() + "/.config/Kolvanix Mod Manager/config.ini");
    if (!file.open(QIODevice::ReadOnly)) return {};
    const IniReadResult read = IniConfig::parse(file.readAll());
    const IniSection* section = read.config.section("Folders");
    // A missing file or section gives an empty section, so a start that stored nothing fails the
    // caller's comparison instead of crashing the test.
    return section ? *section : IniSection();
  }

  QString log() const {
    QFile file(dir.filePath("prog/logs/kolvanix.log"));
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
  }

  // Runs the program as a player without an administrator's power over file rights.
  Run startAsPlayer() {
    const QString setpriv = QStandardPaths::findExecutable("setpriv");
    if (setpriv.isEmpty()) return start();
    // Root ignores permission bits through these two capabilities. With them out of the bounding
    // set, the program can't regain them when it is executed, and the bits count for it too.
    return start({setpriv, "--inh-caps=-dac_override,-dac_read_search",
                  "--bounding-set=-dac_override,-dac_read_search"});
  }

  QStringList crashLogs() const {
    return QDir(dir.filePath("prog/logs")).entryList({"kolvanix_crashlog*"}, QDir::Files);
  }

  QString steamapps;
  QString gameConfig;
};

TEST_F(LinuxFirstStart, shouldStoreTheGameItsConfigurationAndTheThreeModsFolders) {
  ASSERT_EQ(start().exitCode, 0);
  const QString game = steamapps + "/common/RimWorld";
  // The whole list is compared, so an extra, missing or reordered entry fails as well as a wrong
  // path.
  EXPECT_EQ(folders().entries(), (std::vector<IniSection::Entry>{
                                     {"Config folder", gameConfig},
                                     {"Game folder", game},
                                     {"Local mods", game + "/Mods"},
                                     {"Expansions", game + "/Data"},
                                     {"Steam mods", steamapps + "/workshop/content/294100"},
                                 }));
}

TEST_F(LinuxFirstStart, shouldStartWithASteamListOfDeepNesting) {
  // 100000 bytes that open 50000 levels and close none: a reader that recursed without limit could
  // run out of stack here.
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
  // The folder has no rights left at this point, so being able to list it shows that this process
  // bypasses them.
  if (platform::listFolder(game)) {
    const QString setpriv = QStandardPaths::findExecutable("setpriv");
    if (setpriv.isEmpty()) GTEST_SKIP() << "setpriv is needed to drop root's reading rights";
    asPlayer = QStringList{setpriv, "--inh-caps=-dac_override,-dac_read_search",
                           "--bounding-set=-dac_override,-dac_read_search"};
  }
  const Run run = start(asPlayer);
  // Given back before the checks, so that the temporary folder can be cleared whatever they find.
  QFile::setPermissions(game,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  EXPECT_EQ(run.exitCode, 0) << run.out.toStdString();
  const IniSection stored = folders();
  EXPECT_EQ(stored.value("Config folder"), gameConfig);
  EXPECT_EQ(stored.keys(), QStringList({"Config folder", "Game folder", "Local mods", "Expansions",
                                        "Steam mods"}));
  // The fallback "missing" tells a key stored with an empty value from one that was not stored at
  // all.
  EXPECT_EQ(stored.value("Game folder", "missing"), "");
  EXPECT_TRUE(log().contains("Could not look for the game in " +
                             QDir::toNativeSeparators(steamapps + "/common/RimWorld")))
      << log().toStdString();
}

TEST_F(LinuxFirstStart, aSettingsFolderOrFileThatCantBeWrittenShouldBeNamedWithoutTheCrashWindow) {
  if (QStandardPaths::findExecutable("setpriv").isEmpty())
    GTEST_SKIP() << "setpriv is needed to drop root's writing rights";
  const QString settings = home() + "/.config/Kolvanix Mod Manager";
  // The first case leaves the folder empty, so creating ModLists is what fails. The second has
  // ModLists already, which moves the failure on to config.ini.
  const struct {
    const char* what;
    bool withContent;
    QString named;
  } cases[] = {{"read-only settings folder", false, settings + "/ModLists"},
               {"config.ini that can't be written", true, settings + "/config.ini"}};
  for (const auto& c : cases) {
    dir.makeDir("home/.config/Kolvanix Mod Manager");
    if (c.withContent) {
      dir.makeDir("home/.config/Kolvanix Mod Manager/ModLists");
      dir.writeFile("home/.config/Kolvanix Mod Manager/config.ini", "[Folders]\r\n");
    }
    // Only the folder loses its write right; config.ini keeps its own, and saving it is still
    // expected to fail.
    ASSERT_TRUE(QFile::setPermissions(settings, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const Run run = startAsPlayer();
    QFile::setPermissions(settings,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(run.exitCode, 2) << c.what;
    EXPECT_TRUE(log().contains("Kolvanix could not start")) << log().toStdString();
    EXPECT_TRUE(log().contains(c.named)) << c.what << log().toStdString();
    EXPECT_TRUE(crashLogs().isEmpty()) << c.what;
    // The next case needs a fresh folder, and removing this one works only because its write right
    // is back.
    QDir(settings).removeRecursively();
  }
}

// Opening a pipe that nobody writes to can block for good, and an endless device never reaches its
// end. A plain read of either would hold the start until the 60 seconds that start() waits run
// out.
TEST_F(LinuxFirstStart, pipesAndEndlessDevicesInPlaceOfTheFilesReadAtStartShouldNotStopIt) {
  const QString spare = dir.makeDir("spare");
  const QString settings = dir.makeDir("home/.config/Kolvanix Mod Manager");
  const QString logFolder = QFileInfo(gameConfig).absolutePath();
  const QString vdf = dir.filePath("home/.local/share/Steam/steamapps/libraryfolders.vdf");
  // The path must be free before the link to the device can take its place.
  QFile::remove(vdf);
  const struct {
    QString path;
    SpecialFile kind;
  } planted[] = {{settings + "/config.ini", SpecialFile::Pipe},
                 {vdf, SpecialFile::LinkToEndlessDevice},
                 {logFolder + "/Player.log", SpecialFile::Pipe}};
  for (const auto& p : planted)
    if (!plantSpecialFile(p.kind, p.path, spare)) GTEST_SKIP() << "no special files here";
  ASSERT_EQ(start().exitCode, 0);
  // The game is then found among the fixed places of a Steam install.
  EXPECT_EQ(folders().value("Config folder"), gameConfig);
  EXPECT_TRUE(crashLogs().isEmpty());
}

TEST_F(LinuxFirstStart, aHugeGameLogShouldNotSlowTheStartNorFillTheMemory) {
  // Without Steam's list the game's log is read.
  QFile::remove(dir.filePath("home/.local/share/Steam/steamapps/libraryfolders.vdf"));
  QFile log(QFileInfo(gameConfig).absolutePath() + "/Player.log");
  ASSERT_TRUE(log.open(QIODevice::WriteOnly));
  // The path lies two levels below the game folder: without "/RimWorldLinux_Data/Managed" it is
  // the value expected at the end.
  log.write("Mono path[0] = '" +
            (steamapps + "/common/RimWorld/RimWorldLinux_Data/Managed").toUtf8() + "'\n");
  // The useful line stays at the front, followed by zeros up to 1 GiB that take up hardly any disk
  // space.
  ASSERT_TRUE(log.resize(qint64(1) << 30));  // sparse
  log.close();
  QElapsedTimer clock;
  clock.start();
  const Run run = start();
  EXPECT_EQ(run.exitCode, 0);
  // Half of what start() itself waits, so a slow start fails here before it counts as a hang.
  EXPECT_LT(clock.elapsed(), 30000);
  EXPECT_EQ(folders().value("Game folder"), steamapps + "/common/RimWorld");
}

// A player whose config.ini belongs to another user and is closed to them.
class UnreadableSettingsKept : public InstalledProgram {
 protected:
  // Runs the program as the user nobody, who then owns everything of the test but the
  // settings file; a runner that is not root is such a player already. Empty when no
  // unprivileged user can be had here.
  std::optional<Run> startAsAnotherUser(const QString& settingsFile) {
    if (::geteuid() != 0) {
      // Without root the file belongs to the runner, and taking away all its rights closes it to
      // the owner too.
      if (!QFile::setPermissions(settingsFile, QFileDevice::Permissions())) return std::nullopt;
      return start();
    }
    const passwd* nobody = ::getpwnam("nobody");
    const QString setpriv = QStandardPaths::findExecutable("setpriv");
    if (!nobody || setpriv.isEmpty()) return std::nullopt;
    // The order matters: the recursive chown hands over the settings file with the rest, so it
    // goes back to root afterwards, readable and writable by its owner alone. The program still
    // needs the other files to be its own, to write its log for one.
    if (QProcess::execute("chown",
                          {"-R", QStringLiteral("%1:%2").arg(nobody->pw_uid).arg(nobody->pw_gid),
                           dir.path()}) != 0 ||
        ::chown(QFile::encodeName(settingsFile).constData(), 0, 0) != 0 ||
        !QFile::setPermissions(settingsFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
      return std::nullopt;
    // The display's key is root's own: the message goes to a screen of the program's own.
    extraEnvironment.insert("QT_QPA_PLATFORM", "offscreen");
    return start({setpriv, QStringLiteral("--reuid=%1").arg(nobody->pw_uid),
                  QStringLiteral("--regid=%1").arg(nobody->pw_gid), "--clear-groups"});
  }

  QString log() const {
    QFile file(dir.filePath("prog/logs/kolvanix.log"));
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
  }
};

TEST_F(UnreadableSettingsKept, aConfigIniThePlayerCantReadShouldStayUntouchedAndBeNamed) {
  const QByteArray stored =
      "[Folders]\r\nGame folder = /games/RimWorld\r\n\r\n[Colors]\r\ntheme = 0\r\n\r\n";
  const QString settingsFile =
      dir.writeFile("home/.config/Kolvanix Mod Manager/config.ini", stored);
  // Taken before the owner and rights change, which is fine because neither touches the
  // modification time; only a write to the content would.
  const QDateTime written = QFileInfo(settingsFile).lastModified();
  const std::optional<Run> run = startAsAnotherUser(settingsFile);
  if (!run) GTEST_SKIP() << "no unprivileged user (nobody, through setpriv) to run the program as";
  // A runner that is not root has closed the file to itself and could not read it back below.
  QFile::setPermissions(settingsFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

  EXPECT_EQ(run->exitCode, 2);
  EXPECT_EQ(testsupport::readFileBytes(settingsFile), stored);
  EXPECT_EQ(QFileInfo(settingsFile).lastModified(), written);
  const QString logged = log();
  EXPECT_TRUE(logged.contains("Could not read the settings file: " + settingsFile))
      << logged.toStdString();
  // The pattern also catches a backup or temporary file such as config.ini.bak, hidden ones
  // included, so a count of one means config.ini alone.
  EXPECT_TRUE(QDir(QFileInfo(settingsFile).absolutePath())
                  .entryList({"config.ini*"}, QDir::Files | QDir::Hidden | QDir::System)
                  .size() == 1)
      << "nothing beside it either";
}
