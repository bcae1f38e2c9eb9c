/*
 * Starts SettingsManager on fake machines and checks both what it reports and the exact bytes it
 * leaves in config.ini. The constructor does most of the work: it creates the folders, reads the
 * file, sets a damaged one aside, guesses absent folders and writes the result. Later calls change
 * the store in memory and rewrite the file from it. Tests therefore prepare the disk, the registry
 * and the search path first, start a manager and then compare.
 */
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "fake_machine.h"
#include "platform/listFolder.h"
#include "settings/settings_error.h"
#include "special_nodes.h"
#include "support/mount.h"
#include "support/temp_dir.h"
#include "utils/runtime/log.h"
#include "utils/web/http.h"

namespace {

using testsupport::readFileBytes;

class SettingsManagerTest : public ::testing::Test {
 protected:
  // Each test gets its own machine. Several starts within one test share its disk, which is how
  // stored settings pass from one manager to the next.
  FakeMachine machine;

  // The environment is put together anew at each call, so a change to machine counts from the next
  // start and not for managers that already exist.
  std::unique_ptr<SettingsManager> start() const {
    return std::make_unique<SettingsManager>(machine.environment());
  }
  // Replaces the whole file and creates the settings folder if needed. A manager that is already
  // running is not told about it.
  void writeConfig(const QByteArray& bytes) const {
    FakeMachine::touch(machine.settingsFolder(), "config.ini", bytes);
  }
  QByteArray config() const { return readFileBytes(machine.configIni()); }
};

// The game is laid out without a manifest or a library list, so the folder and its program alone
// have to be enough. There is no Data and no Workshop folder; their keys are still written, with
// empty values.
TEST_F(SettingsManagerTest, firstStartShouldCreateTheFoldersAndWriteOnlyTheFolderGuesses) {
  const QString gameConfig = machine.gameConfigFolder();
  const QString game = FakeMachine::mkdir(machine.home(), ".steam/steam/steamapps/common/RimWorld");
  FakeMachine::touch(game, "RimWorldWin64.exe");
  const QString mods = FakeMachine::mkdir(game, "Mods");

  const auto settings = start();
  EXPECT_TRUE(QFileInfo(machine.settingsFolder() + "/ModLists").isDir());
  EXPECT_EQ(settings->configFile(), machine.configIni());
  // The whole file is compared, so any further section or key written at a first start would fail
  // here.
  EXPECT_EQ(config(), ("[Folders]\r\n"
                       "Config folder = " +
                       gameConfig +
                       "\r\n"
                       "Game folder = " +
                       game +
                       "\r\n"
                       "Local mods = " +
                       mods +
                       "\r\n"
                       "Expansions = \r\n"
                       "Steam mods = \r\n"
                       "\r\n")
                          .toUtf8());
  EXPECT_EQ(settings->game_folder(), game);
  EXPECT_EQ(settings->config_folder(), gameConfig);
  EXPECT_EQ(settings->local_mods_folder(), mods);
  EXPECT_EQ(settings->expansions_folder(), "");
  EXPECT_EQ(settings->steam_mods_folder(), "");
}

// A key that is present counts as decided by the player even when its value is empty. The second
// case shows it: the game's configuration folder exists and could be guessed, yet "Config folder
// =" stays empty.
TEST_F(SettingsManagerTest, startShouldCompleteOnlyMissingFolderKeysAtTheEndOfFolders) {
  const QString gameConfig = machine.gameConfigFolder();
  const struct {
    const char* what;
    QByteArray before;
    QByteArray after;
  } cases[] = {
      {"only Steam mods missing",
       "[Folders]\nGame folder = G\nLocal mods = L\nConfig folder = C\nExpansions = E\n",
       "[Folders]\r\nGame folder = G\r\nLocal mods = L\r\nConfig folder = C\r\nExpansions = E\r\n"
       "Steam mods = \r\n\r\n"},
      {"all five present, some empty: no guess replaces them",
       "[Folders]\nConfig folder =\nGame folder = G\nLocal mods =\nExpansions = E\nSteam mods = "
       "S\n",
       "[Folders]\r\nConfig folder = \r\nGame folder = G\r\nLocal mods = \r\nExpansions = E\r\n"
       "Steam mods = S\r\n\r\n"},
      {"other sections first, no Folders", "; comment\n[Font]\nSize = 12\n[Colors]\ntheme = 2\n",
       "[Font]\r\nSize = 12\r\n\r\n[Colors]\r\ntheme = 2\r\n\r\n[Folders]\r\nConfig folder = " +
           gameConfig.toUtf8() +
           "\r\nGame folder = \r\nLocal mods = \r\nExpansions = \r\nSteam mods = \r\n\r\n"},
  };
  for (const auto& c : cases) {
    // Each case overwrites the file completely, so sharing one machine does not mix them.
    writeConfig(c.before);
    // The manager is dropped at once; the constructor alone has to bring the file up to date.
    start();
    EXPECT_EQ(config(), c.after) << c.what;
  }
}

// The file is always written from the store, so whatever the store does not hold is lost:
// comments, lines without an equals sign and edits made by others since the start.
TEST_F(SettingsManagerTest, changesShouldRewriteTheWholeFileAtOnce) {
  writeConfig(
      "# hand edit\n[Folders]\nConfig folder = C\nGame folder = G\nLocal mods = L\n"
      "Expansions = E\nSteam mods = S\nstray line\n");
  const QByteArray folders =
      "[Folders]\r\nConfig folder = C\r\nGame folder = G\r\nLocal mods = L\r\nExpansions = E\r\n"
      "Steam mods = S\r\n\r\n";
  // All five folder keys are present, yet this start still rewrites the file in its own form, with
  // CR LF line ends.
  auto settings = start();
  EXPECT_EQ(config(), folders) << "comments and stray lines are gone";

  settings->saveSettings("Font", "Size", "12");
  EXPECT_EQ(config(), folders + "[Font]\r\nSize = 12\r\n\r\n");
  settings->saveSettings("Colors", "D:\\Mods\\A", "#ffffff");
  // Size changes in place: Font stays ahead of Colors although Colors was added in between.
  settings->saveSettings("Font", "Size", "14");
  EXPECT_EQ(config(),
            folders + "[Font]\r\nSize = 14\r\n\r\n[Colors]\r\nD:\\Mods\\A = #ffffff\r\n\r\n");

  // Without a key the whole section goes, header included. Removing the last key of a section, as
  // done next for Colors, leaves its empty header behind.
  settings->removeSettings("Font");
  EXPECT_EQ(config(), folders + "[Colors]\r\nD:\\Mods\\A = #ffffff\r\n\r\n");
  settings->removeSettings("Colors", "D:\\Mods\\A");
  EXPECT_EQ(config(), folders + "[Colors]\r\n\r\n");

  // Removing what is not there changes nothing but still rewrites the file.
  writeConfig("outside edit");
  // The text written just before serves as a marker: had the call skipped the write because
  // nothing changed, it would still be in the file.
  settings->removeSettings("Missing", "D:\\Mods\\B");
  EXPECT_EQ(config(), folders + "[Colors]\r\n\r\n");
}

// Entries are added in the order given, and a removal passes over keys that are not there. The
// folder section in front is left out of the comparison by looking only at the end of the file.
TEST_F(SettingsManagerTest, severalEntriesShouldBeSetOrRemovedInOneRewrite) {
  auto settings = start();
  settings->saveSettingsEntries("Colors", {{"D:\\Mods\\A", "#a0b0c0"}, {"D:\\Mods\\B", "#a0b0c0"}});
  EXPECT_TRUE(
      config().endsWith("[Colors]\r\nD:\\Mods\\A = #a0b0c0\r\nD:\\Mods\\B = #a0b0c0\r\n\r\n"));

  // One rewrite from the store: an outside edit in between is replaced whole.
  writeConfig("outside edit");
  settings->removeSettingsEntries("Colors", {"D:\\Mods\\A", "D:\\Mods\\missing"});
  EXPECT_TRUE(config().endsWith("[Colors]\r\nD:\\Mods\\B = #a0b0c0\r\n\r\n"));
  settings->removeSettingsEntries("Missing", {"x"});
  // Removing from an unknown section must not create it as a side effect.
  EXPECT_FALSE(settings->settings().hasSection("Missing"));
}

// Callers may change the section they get without touching the stored settings; to store a change
// they have to go through a save call. An unknown section reads as empty instead of failing.
TEST_F(SettingsManagerTest, readSectionShouldGiveACopyInOrderOrAnEmptyOne) {
  auto settings = start();
  EXPECT_TRUE(settings->readSettingsSection("Colors").isEmpty());
  settings->saveSettings("UpdatesParams", "downloadDevBox", "2");
  settings->saveSettings("UpdatesParams", "devNotifyBox", "0");

  IniSection copy = settings->readSettingsSection("UpdatesParams");
  EXPECT_EQ(copy.keys(), QStringList({"downloadDevBox", "devNotifyBox"}));
  copy.set("devNotifyBox", "2");
  copy.set("extra", "x");
  EXPECT_EQ(settings->readSettingsSection("UpdatesParams").value("devNotifyBox"), "0");
  EXPECT_FALSE(settings->readSettingsSection("UpdatesParams").contains("extra"));
}

// The values hold quotes, percent signs, colons, equals signs and non-ASCII text, which a reader
// with escapes or placeholders could alter.
TEST_F(SettingsManagerTest, valuesShouldSurviveASaveAndANewStartUnchanged) {
  const std::pair<QString, QString> pairs[] = {
      {"C:\\Users\\J\u00fcrgen\\Mods\\A:B", "#0a0b0c"},
      {"Params", "-savedatafolder=\"D:\\Saves 100%\" %(x)s %%"},
      {"\u30e2\u30c3\u30c9", "\u00e9t\u00e9 \\ : = %"},
  };
  {
    // The block ends the first manager before the second one starts, so the values can only come
    // from the file.
    auto settings = start();
    for (const auto& [key, value] : pairs) settings->saveSettings("Colors", key, value);
    // Blanks around a value do not last, because the reader trims it: "  spaced out  " comes back
    // as "spaced out".
    settings->saveSettings("Colors", "padded", "  spaced out  ");
  }
  auto settings = start();
  for (const auto& [key, value] : pairs)
    EXPECT_EQ(settings->settings().get("Colors", key), value) << key.toStdString();
  EXPECT_EQ(settings->settings().get("Colors", "padded"), QString("spaced out"));
}

TEST_F(SettingsManagerTest, unreadableConfigShouldBeKeptAsBakLoggedAndTheReadPartKept) {
  QStringList logged;
  // The sink is shared by the whole process and refers to the local list logged. It is taken off
  // right after the start, before that list goes away.
  klog::setSink([&](klog::Level level, const QString& message, const QString&) {
    if (level == klog::Level::Warning) logged.append(message);
  });
  const QByteArray broken =
      "[Folders]\nConfig folder = C\nGame folder = G\nLocal mods = L\nExpansions = E\n"
      "Steam mods = S\n[Font]\nSize = 12\nSize = 13\n[Colors]\ntheme = 2\n";
  writeConfig(broken);
  auto settings = start();
  klog::setSink({});

  EXPECT_EQ(readFileBytes(machine.configIni() + ".bak"), broken);
  // Exactly one warning is allowed, and the next line needs an entry to read, so this has to be an
  // ASSERT.
  ASSERT_EQ(logged.size(), 1);
  EXPECT_TRUE(logged.first().contains("line 9")) << logged.first().toStdString();
  EXPECT_TRUE(logged.first().contains(".bak"));
  EXPECT_EQ(config(),
            "[Folders]\r\nConfig folder = C\r\nGame folder = G\r\nLocal mods = L\r\n"
            "Expansions = E\r\nSteam mods = S\r\n\r\n[Font]\r\nSize = 12\r\n\r\n");
}

// The first damage goes to .bak, the second to .1.bak. The third start meets the bytes already
// held in .bak and adds no copy, so repeated damage of the same kind does not pile up files or
// overwrite older ones.
TEST_F(SettingsManagerTest, eachDamagedConfigShouldBeKeptUnderANameOfItsOwn) {
  const QByteArray first = "[Font]\nSize = 12\nSize = 13\n";
  const QByteArray second = "text before any section\n[Font]\nSize = 14\n";
  const QString ini = machine.configIni();
  for (const QByteArray& damaged : {first, second, first}) {
    writeConfig(damaged);
    start();
  }
  EXPECT_EQ(readFileBytes(ini + ".bak"), first);
  EXPECT_EQ(readFileBytes(ini + ".1.bak"), second);
  EXPECT_FALSE(QFileInfo::exists(ini + ".2.bak")) << "the same damage is kept once";

  // A name taken by something else is passed over too.
  FakeMachine::mkdir(machine.settingsFolder(), "config.ini.2.bak");
  const QByteArray third = "[A]\nk = 1\n[A]\n";
  writeConfig(third);
  start();
  EXPECT_EQ(readFileBytes(ini + ".3.bak"), third);
  EXPECT_EQ(readFileBytes(ini + ".bak"), first);
}

// Recognising the program needs the folder's listing. The game is on disk, but while the listing
// is refused it counts as not found; the start must neither throw nor give up the other guesses.
TEST_F(SettingsManagerTest, aGameFolderThatRefusesListingShouldStillGiveAConfig) {
  const QString game = FakeMachine::mkdir(machine.home(), ".steam/steam/steamapps/common/RimWorld");
  FakeMachine::touch(game, "RimWorldWin64.exe");
  const QString gameConfig = machine.gameConfigFolder();
  // Must be set before the start, because the environment takes its own copy of the list.
  machine.unlistable = QStringList{game};
  const auto settings = start();
  EXPECT_EQ(settings->game_folder(), "");
  EXPECT_EQ(settings->config_folder(), gameConfig);
  EXPECT_TRUE(config().contains("Game folder = \r\n"));
}

// Two failures are covered: a config.ini that cannot be written and a home below which no folder
// can be created. Neither may end in a manager that seems to work but stores nothing.
TEST_F(SettingsManagerTest, fileSystemFailuresShouldReachTheCaller) {
  FakeMachine::mkdir(machine.settingsFolder(), "config.ini");  // a folder can't be written over
  EXPECT_THROW(start(), std::runtime_error);

  FakeMachine other;
  // home() has just created the folder, and a file of the same name can only be made once it is
  // gone.
  QDir(other.home()).removeRecursively();
  FakeMachine::touch(other.dir.path(), "home");  // the home is a file: no folders below it
  EXPECT_THROW(SettingsManager{other.environment()}, SettingsError);
}

// The expected texts belong to the Windows facts that a FakeMachine has unless a test changes its
// system.
TEST_F(SettingsManagerTest, fixedFactsShouldBeTheDocumentedOnes) {
  const auto settings = start();
  EXPECT_EQ(settings->platform(), "win");
  EXPECT_EQ(settings->executable(), ".exe");
  EXPECT_EQ(settings->user_profile(), machine.home());
  EXPECT_EQ(settings->settingsFolder(), machine.settingsFolder());
  EXPECT_TRUE(settings->steamcmd_exe().startsWith("steamcmd"));

  // The base address holds for the whole process. The link is fetched while it is set and the
  // default restored before the check, so later tests do not get the local address.
  http::Endpoints::setBase(http::Service::SteamCmdDownload, "http://127.0.0.1:9/");
  const QString pointed = start()->steamcmd_link();
  http::Endpoints::restoreDefaults();
  EXPECT_TRUE(pointed.startsWith("http://127.0.0.1:9/client/installer/steamcmd"))
      << pointed.toStdString();
}

// ---- Folder properties and the Steam lookups ----

TEST_F(SettingsManagerTest, withoutFoldersSectionEveryFolderShouldBeEmptyText) {
  // Nothing on this machine leads to SteamCMD, so its line is empty too. Building the text must
  // not bring the removed section back, although it asks for the folders in it.
  auto settings = start();
  settings->removeSettings("Folders");
  EXPECT_EQ(settings->toString(),
            "Config folder: \nGame folder: \nSteam mods folder: \nLocal mods folder: \n"
            "Expansions folder: \nSteamCMD folder: ");
  EXPECT_FALSE(settings->settings().hasSection("Folders"));

  // Finding SteamCMD brings the section back with that one key.
  machine.searchPath =
      FakeMachine::native(QFileInfo(FakeMachine::touch(machine.dir.path(), "bin/steamcmd")).path());
  auto found = start();
  found->removeSettings("Folders");
  EXPECT_EQ(found->steam_cmd_folder(), machine.searchPath);
  // Only the found key is written. The five guessed folders are completed at a start, not when a
  // later lookup stores its result.
  EXPECT_EQ(config(), ("[Folders]\r\nSteamCMD = " + machine.searchPath + "\r\n\r\n").toUtf8());
}

// Programs/Steam is none of the usual places, so only the registry value can lead there. The
// library list is empty as well, which means that the Steam folder itself has to count as a
// library without being listed.
TEST_F(SettingsManagerTest, firstStartShouldFindTheGameThroughTheRegistrysSteamFolder) {
  const QString steam = FakeMachine::mkdir(machine.dir.path(), "Programs/Steam");
  const QString game = FakeMachine::mkdir(steam, "steamapps/common/RimWorld");
  FakeMachine::touch(steam, "steamapps/appmanifest_294100.acf");
  FakeMachine::touch(steam, "steamapps/libraryfolders.vdf", "\"libraryfolders\" { }");
  FakeMachine::touch(game, "RimWorldWin64.exe");
  const QString workshop = FakeMachine::mkdir(steam, "steamapps/workshop/content/294100");
  machine.registry->setText("SOFTWARE\\Valve\\Steam", "SteamPath", steam);

  const auto settings = start();
  EXPECT_EQ(settings->steam_folder(), steam);
  EXPECT_EQ(settings->game_folder(), game);
  EXPECT_EQ(settings->steam_mods_folder(), workshop);
  EXPECT_EQ(settings->game_exe(), QString("RimWorldWin64.exe"));
}

// The lookup writes to the file as a side effect, so each case states both the answer and whether
// the file may change. A stored folder wins without a search; an absent or empty one starts it.
TEST_F(SettingsManagerTest, steamCmdFolderShouldBeFoundOnTheSearchPathAndStoredOnlyWhenUnset) {
  const QString sep = QDir::listSeparator();
  const QString tools = FakeMachine::mkdir(machine.dir.path(), "Tools/SteamCMD");
  const QString other = FakeMachine::mkdir(machine.dir.path(), "Other");
  FakeMachine::mkdir(other, "steamcmd");  // never a hit: it is a folder
  const struct {
    // In "working folder first" both places hold the program and the answer is ".", as the working
    // folder comes before PATH. If PATH names the working folder itself after tools, tools wins.
    const char* what;
    QString path;
    QString pathExt;
    QStringList
        programs;  // files made, relative to the fake root ("work/..." is the working folder)
    std::optional<QString> stored;
    QString expected;
    bool saved;
  } cases[] = {
      {"on PATH",
       other + sep + tools,
       ".COM;.EXE",
       {"Tools/SteamCMD/steamcmd.EXE"},
       std::nullopt,
       tools,
       true},
      {"already stored",
       tools,
       ".EXE",
       {"Tools/SteamCMD/steamcmd.EXE"},
       QString("E:\\SteamCMD"),
       "E:\\SteamCMD",
       false},
      {"working folder first",
       tools,
       "",
       {"work/steamcmd", "Tools/SteamCMD/steamcmd"},
       QString(""),
       ".",
       true},
      {"PATH naming the working folder later",
       tools + sep + ".",
       "",
       {"work/steamcmd", "Tools/SteamCMD/steamcmd"},
       std::nullopt,
       tools,
       true},
      {"nowhere", tools, ".EXE", {}, QString(""), "", false},
      {"a folder of that name is no program", other, "", {}, std::nullopt, "", false},
      {"a suffix PATHEXT does not list",
       tools,
       ".BAT",
       {"Tools/SteamCMD/steamcmd.EXE"},
       std::nullopt,
       "",
       false},
  };
  for (const auto& c : cases) {
    for (const QString& program : c.programs) FakeMachine::touch(machine.dir.path(), program);
    machine.searchPath = c.path;
    // The table separates suffixes with semicolons, while the list separator of the system running
    // the tests can differ, such as a colon on Linux.
    machine.searchPathExtensions = QString(c.pathExt).replace(";", sep);
    auto settings = start();
    // The machine is shared, so config.ini may still hold the folder found in the case before.
    // Removing the key gives each case a known state.
    settings->removeSettings("Folders", "SteamCMD");
    if (c.stored) settings->saveSettings("Folders", "SteamCMD", *c.stored);
    // Taken after the key has been prepared, so that a difference further down can only come from
    // the lookup.
    const QByteArray before = config();

    EXPECT_EQ(settings->steam_cmd_folder(), c.expected) << c.what;
    EXPECT_EQ(config() != before, c.saved) << c.what;
    // Without a find the key stays as it was, so a failed search does not add an empty entry.
    EXPECT_EQ(settings->settings().get("Folders", "SteamCMD").value_or(""),
              c.saved ? c.expected : c.stored.value_or(""))
        << c.what;
    // The programs have to go, or the next case would find those of this one.
    for (const QString& program : c.programs) QFile::remove(machine.dir.filePath(program));
  }
}

// A folder is answered with the name of the program in it, spelled as listed; the program's own
// path is answered with that path. Names that merely resemble a program, such as RimWorld.exe.bak,
// do not count, and the suffix check on a path tells .exe from .EXE.
TEST_F(SettingsManagerTest, gameRunnerShouldNameTheGameProgramOfAFolder) {
  const struct {
    const char* what;
    QStringList files;
    QStringList folders;
    QString path;  // relative to the fake root
    std::optional<QString> expected;
  } cases[] = {
      {"Windows program beside its data",
       {"RimWorldWin64.exe"},
       {"RimWorldWin64_Data"},
       "game",
       QString("RimWorldWin64.exe")},
      {"letter case as listed", {"RIMWORLDWIN.EXE"}, {}, "game", QString("RIMWORLDWIN.EXE")},
      {"Linux program", {"RimWorldLinux"}, {}, "game", QString("RimWorldLinux")},
      {"Mac bundle folder", {}, {"RimWorldMac.app"}, "game", QString("RimWorldMac.app")},
      {"other names",
       {"Launcher.exe", "RimWorld.exe.bak", "RimWorldLinux.sh"},
       {},
       "game",
       std::nullopt},
      {"the program's own path",
       {"RimWorldWin64.exe"},
       {},
       "game/RimWorldWin64.exe",
       QString("game/RimWorldWin64.exe")},
      {"the program's own path, suffix in capitals",
       {"RimWorldWin64.EXE"},
       {},
       "game/RimWorldWin64.EXE",
       std::nullopt},
      {"a missing folder", {}, {}, "nothing", std::nullopt},
      {"a folder named .exe without a program", {}, {"game.exe"}, "game.exe", QString("game.exe")},
  };
  for (const auto& c : cases) {
    // Hides the fixture's machine on purpose: every case gets an empty disk, so files of one
    // cannot answer for another.
    FakeMachine machine;
    const QString root = machine.dir.path();
    FakeMachine::mkdir(root, "game");
    for (const QString& file : c.files) FakeMachine::touch(root, "game/" + file);
    for (const QString& folder : c.folders) FakeMachine::mkdir(root, "game/" + folder);
    const SettingsManager settings(machine.environment());
    const QString path = FakeMachine::native(QDir(root).filePath(c.path));
    std::optional<QString> expected = c.expected;
    // Expected texts starting with "game" are paths below the fake root and are completed here.
    // Program names such as RimWorldWin64.exe are compared as they stand; the check tells letter
    // case apart.
    if (expected && expected->startsWith("game"))
      expected = FakeMachine::native(root + "/" + *expected);
    EXPECT_EQ(settings.game_runner(path), expected) << c.what;
  }
  const SettingsManager settings(machine.environment());
  EXPECT_EQ(settings.game_runner(""), std::nullopt);
  EXPECT_EQ(settings.game_exe(), std::nullopt) << "no game folder detected";
}

// The Linux and the Windows program are both valid names, whatever platform the facts describe.
// The expected one is taken from the same listing instead of being fixed, so the test does not
// depend on the order a file system gives.
TEST_F(SettingsManagerTest, gameRunnerWithTwoProgramsShouldTakeTheFirstListed) {
  const QString game = FakeMachine::mkdir(machine.dir.path(), "game");
  FakeMachine::touch(game, "RimWorldLinux");
  FakeMachine::touch(game, "RimWorldWin64.exe");
  const QStringList listed = platform::listFolder(game).value();
  EXPECT_EQ(SettingsManager(machine.environment()).game_runner(game), listed.first());
}

// A registry value decides alone, even when its folder is gone or the text is empty: C:\Steam
// exists in both cases and is still not used. Without a value the usual places are tried in order,
// and rows with two folders show which of them comes first.
TEST_F(SettingsManagerTest, steamFolderShouldComeFromTheRegistryElseTheUsualPlaces) {
  const QString key = "SOFTWARE\\Valve\\Steam";
  const struct {
    const char* what;
    // From the working folder root/work, "../gone/x/../steam" leads to root/gone/steam. The folder
    // does not exist, so the path can only be tidied as text, not resolved on disk.
    std::optional<QString> steamPath;  // relative texts count from the working folder
    QStringList folders;               // made below the fake root
    std::optional<QString> expected;   // relative to the fake root
  } cases[] = {
      {"registry folder through a link",
       QString("../linked/./steam//"),
       {"real/steam"},
       QString("real/steam")},
      {"registry folder that is gone",
       QString("../gone/x/../steam"),
       {"c/Steam"},
       QString("gone/steam")},
      {"empty registry value", QString(""), {"c/Steam"}, QString("work")},
      {"no registry value, C:\\Steam",
       std::nullopt,
       {"c/Steam", "home/.steam/steam"},
       QString("c/Steam")},
      {"no registry value, ~/.steam/steam",
       std::nullopt,
       {"home/.steam/steam", "home/.local/share/Steam"},
       QString("home/.steam/steam")},
      {"no registry value, ~/.local/share/Steam",
       std::nullopt,
       {"home/.local/share/Steam", "home/Library/Application Support/steam"},
       QString("home/.local/share/Steam")},
      {"no registry value, ~/Library/Application Support/steam",
       std::nullopt,
       {"home/Library/Application Support/steam"},
       QString("home/Library/Application Support/steam")},
      {"nothing anywhere", std::nullopt, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    FakeMachine machine;
    const QString root = machine.dir.path();
    for (const QString& folder : c.folders) FakeMachine::mkdir(root, folder);
    // Made for all cases but used by the first: "../linked/./steam//" passes through the link and
    // must come back as real/steam, without the link, the dot or the trailing slashes.
    QFile::link(root + "/real", root + "/linked");
    if (c.steamPath) machine.registry->setText(key, "SteamPath", FakeMachine::native(*c.steamPath));
    const SettingsManager settings(machine.environment());
    std::optional<QString> expected;
    if (c.expected)
      expected = FakeMachine::native(QFileInfo(root).canonicalFilePath() + "/" + *c.expected);
    EXPECT_EQ(settings.steam_folder(), expected) << c.what;
  }
}

}  // namespace

// Opening a pipe that nobody writes to would block, and a device without an end would never finish
// reading. The start therefore has to look at the kind of the file before it reads, or this test
// hangs.
TEST_F(SettingsManagerTest, aPipeOrADeviceInPlaceOfTheFileShouldBeSetAsideUnreadAndUntouched) {
  for (const SpecialFile kind : {SpecialFile::Pipe, SpecialFile::LinkToEndlessDevice}) {
    FakeMachine fresh;
    const QString folder = FakeMachine::mkdir(fresh.settingsFolder(), ".");
    const QString spare = FakeMachine::mkdir(fresh.dir.path(), "spare");
    if (!plantSpecialFile(kind, fresh.configIni(), spare)) GTEST_SKIP() << "no special files here";
    // Noted before the start, which puts an ordinary file in this place.
    const bool plantedLink = QFileInfo(fresh.configIni()).isSymLink();

    const auto settings = std::make_unique<SettingsManager>(fresh.environment());

    const QFileInfo aside(folder + "/config.ini.bak");
    EXPECT_TRUE(QFileInfo(fresh.configIni()).isFile());
    EXPECT_TRUE(readFileBytes(fresh.configIni()).startsWith("[Folders]\r\n"));
    // The set-aside entry must still be of the planted kind: a link stays a link with its old
    // target, and the pipe is not turned into a regular file. That shows it was renamed, not
    // copied.
    EXPECT_EQ(aside.isSymLink(), plantedLink);
    if (kind == SpecialFile::Pipe) {
      EXPECT_FALSE(aside.isFile());
    } else {
      EXPECT_EQ(aside.symLinkTarget(), QFileInfo(spare + "/zero").absoluteFilePath());
    }
  }
}

// The beginning of the file is valid, but a file over the limit is not read in part: "Game folder
// = kept" must not show up, unlike the lines before an ordinary fault.
TEST_F(SettingsManagerTest, aFileOverItsCapShouldCountAsDamagedAndBeKeptAside) {
  writeConfig("[Folders]\r\nGame folder = kept\r\n");
  QFile file(machine.configIni());
  // One byte over 16 MiB: 16 << 20 is 16,777,216, so the file has 16,777,217 bytes. Growing it
  // this way keeps the text at its start.
  ASSERT_TRUE(file.resize((qint64(16) << 20) + 1));  // sparse
  const auto settings = start();
  EXPECT_EQ(settings->game_folder(), "");
  // The full size shows that the file was kept whole and not cut at the limit.
  EXPECT_EQ(QFileInfo(machine.settingsFolder() + "/config.ini.bak").size(), (qint64(16) << 20) + 1);
  EXPECT_LT(QFileInfo(machine.configIni()).size(), 4096);
}

TEST_F(SettingsManagerTest, aSettingsFolderOrFileThatCantBeWrittenShouldNameThePathAndWhatToDo) {
  const struct {
    const char* what;
    bool withContent;  // config.ini and ModLists there already: only the file can't be written
  } cases[] = {{"read-only settings folder", false}, {"config.ini that can't be written", true}};
  for (const auto& c : cases) {
    FakeMachine fresh;
    const QString folder = FakeMachine::mkdir(fresh.settingsFolder(), ".");
    // The content has to be in place before the mount, as nothing can be created in the folder
    // afterwards. The bare [Folders] section lacks all five keys, so the start is bound to write
    // the file.
    if (c.withContent) {
      FakeMachine::mkdir(folder, "ModLists");
      FakeMachine::touch(folder, "config.ini", "[Folders]\r\n");
    }
    // Read-only even for an administrator, as the tests run.
    const auto mount = testsupport::Mount::readOnlyBind(folder, folder);
    if (!mount.mounted()) GTEST_SKIP() << "this system does not let the tests mount";
    try {
      SettingsManager settings(fresh.environment());
      ADD_FAILURE() << "no failure: " << c.what;
    } catch (const SettingsError& e) {
      // The path tells which step failed first. In an empty folder that is creating ModLists;
      // where ModLists exists, it is writing config.ini.
      const QString expected =
          c.withContent ? fresh.configIni() : FakeMachine::native(folder + "/ModLists");
      // folder was made with "." and ends in "/.", so the expected text contains "/./ModLists".
      // Tidying both sides keeps this from counting as a difference.
      EXPECT_EQ(QDir::cleanPath(e.path()), QDir::cleanPath(expected)) << c.what;
      EXPECT_TRUE(e.advice().contains("start Kolvanix again")) << c.what;
    }
  }
}

// Writes that a kill cut short leave their temporaries beside the player's files.
TEST(StaleTemporaries, aStartShouldClearTheSettingsListsAndGameConfigurationFolders) {
  // Each of the three cleaned folders gets a file name with six random-looking letters after the
  // real one, holding half-written content. A start has to remove them without being asked.
  FakeMachine machine;
  const QString settingsFolder = FakeMachine::mkdir(machine.settingsFolder(), ".");
  const QString lists = FakeMachine::mkdir(settingsFolder, "ModLists");
  const QString gameConfig = machine.gameConfigFolder();
  const QString elsewhere = FakeMachine::mkdir(machine.home(), "Documents");
  const QStringList leftovers = {
      FakeMachine::touch(settingsFolder, "modsUpdateLog.dat.AbCdEf", "{\"half"),
      FakeMachine::touch(lists, "Colony.xml.qwErty", "<ModsConfig"),
      FakeMachine::touch(gameConfig, "ModsConfig.xml.zxcvbn", "<ModsConfigData><act")};
  // Same name as the leftover in the game's configuration folder, but in a folder that is not
  // searched. It shows that the name alone does not get a file deleted elsewhere.
  const QString notTheWriters = FakeMachine::touch(elsewhere, "ModsConfig.xml.zxcvbn", "mine");
  for (const QString& path : leftovers + QStringList{notTheWriters}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    // The files are dated a day back, so the test says nothing about temporaries written just now.
    // Appending opens them without emptying them, and the time can only be set on an open file.
    file.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime);
  }
  // The game's configuration folder comes from the stored settings, as at every start.
  FakeMachine::touch(settingsFolder, "config.ini",
                     ("[Folders]\r\nConfig folder = " + gameConfig + "\r\n").toUtf8());

  SettingsManager settings(machine.environment());

  for (const QString& path : leftovers) EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
  EXPECT_TRUE(QFileInfo::exists(notTheWriters));
}
