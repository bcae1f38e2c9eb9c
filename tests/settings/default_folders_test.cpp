/*
 * Detects the configuration, game, Workshop, local mod and expansion folders on a machine faked
 * inside one directory tree. The game is searched in stages: Steam's library list, then the game's
 * Player.log, then fixed candidate folders. A stage that gives no folder hands over to the next,
 * but one that gives a folder ends the search, even if no game program is in it. The Workshop,
 * local and expansion folders are then worked out from the game folder. The constructor does the
 * whole detection, so tests plant their files first and compare the fields afterwards.
 */
#include "settings/default_folders.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTextCodec>

#include "fake_machine.h"
#include "platform/codepage.h"
#include "platform/platformFacts.h"
#include "special_nodes.h"
#include "support/log_capture.h"
#include "support/memory_peak.h"

namespace {

// The older layout, with a path directly under a numbered key. It has no %0, so the Steam folder
// passed to fill leaves no trace in it, and the Steam folder itself is not listed.
const QByteArray kOldVdf = R"("LibraryFolders"
{
	"TimeNextStatsReport"		"1646476811"
	"ContentStatsID"		"-4580426364516342290"
	"1"		"%1"
}
)";

// The current layout: one block per library, each with the sizes of its apps.
const QByteArray kCurrentVdf = R"("libraryfolders"
{
	"0"
	{
		"path"		"%0"
		"label"		""
		"contentid"		"4580426364516342290"
		"totalsize"		"0"
		"apps"
		{
			"228980"		"29212173"
		}
	}
	"1"
	{
		"path"		"%1"
		"label"		""
		"totalsize"		"1000202039296"
		"apps"
		{
			"294100"		"391826385"
		}
	}
}
)";

// Steam's list and the game's log are read in the ANSI code page.
QByteArray ansi(const QString& text) {
  return platform::ansiCodec()->fromUnicode(text);
}

// Works on its own copy, because replace changes the array in place and the templates are shared
// by the tests. A path such as C:\Steam goes in with its backslash doubled.
QByteArray fill(QByteArray vdf, const QString& steam, const QString& library) {
  // Steam doubles the backslashes of the paths it writes.
  auto escaped = [](QString path) { return ansi(path.replace("\\", "\\\\")); };
  return vdf.replace("%0", escaped(steam)).replace("%1", escaped(library));
}

class DefaultFoldersTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so planted files don't carry over
  // between tests. Cases looped over inside one test do share this machine unless they make their
  // own.
  FakeMachine machine;

  // Creates the folder as well as naming it, so merely calling this, or library() below, changes
  // what detection can find.
  QString steamFolder() const { return FakeMachine::mkdir(machine.dir.path(), "Steam"); }
  QString library() const { return FakeMachine::mkdir(machine.dir.path(), "Library"); }
  // A game folder with its program, mods and expansions, in `steamapps/common/RimWorld`.
  static QString installGame(const QString& steamLibrary) {
    const QString game = FakeMachine::mkdir(steamLibrary, "steamapps/common/RimWorld");
    // The manifest lies in steamapps, beside common and not inside the game folder. Tests can
    // therefore remove the game and leave the library still claiming to have it.
    FakeMachine::touch(steamLibrary, "steamapps/appmanifest_294100.acf");
    FakeMachine::touch(game, "RimWorldWin64.exe");
    FakeMachine::mkdir(game, "Mods");
    FakeMachine::mkdir(game, "Data");
    return game;
  }
  void writeVdf(const QByteArray& text) const {
    FakeMachine::touch(steamFolder(), "steamapps/libraryfolders.vdf", text);
  }
  void writePlayerLog(const QByteArray& text) const {
    // The log lies one level above the Config folder. Asking for gameConfigFolder() also brings
    // that folder into being, so a test that writes a log has a configuration folder too.
    FakeMachine::touch(QDir(machine.gameConfigFolder()).filePath(".."), "Player.log", text);
  }
  // The log writes the path with forward slashes and goes on into the game's data folder, so
  // detection has to cut off "/RimWorldWin64_Data/Managed" to get the game folder.
  static QByteArray monoPathLine(const QString& gameFolder) {
    return "Mono path[0] = '" + ansi(QDir::fromNativeSeparators(gameFolder)) +
           "/RimWorldWin64_Data/Managed'\n";
  }
  // An empty optional means that no Steam folder is known, which skips the library stage. The
  // platform is fixed to Windows here; tests about other platforms construct DefaultFolders
  // themselves.
  DefaultFolders detect(std::optional<QString> steam) const {
    return DefaultFolders("win", ".exe", machine.home(), steam, machine.environment());
  }
};

TEST_F(DefaultFoldersTest, gameInALibraryOfTheOldListShouldGiveAllFiveFolders) {
  // Game and Workshop folder are both in the second library, not in Steam's own folder, so finding
  // them proves that the list was read.
  const QString game = installGame(library());
  const QString workshop = FakeMachine::mkdir(library(), "steamapps/workshop/content/294100");
  const QString config = machine.gameConfigFolder();
  writeVdf(fill(kOldVdf, steamFolder(), library()));

  const DefaultFolders folders = detect(steamFolder());
  EXPECT_EQ(folders.config, config);
  EXPECT_EQ(folders.game, game);
  EXPECT_EQ(folders.steam, workshop);
  EXPECT_EQ(folders.local, FakeMachine::native(game + "/Mods"));
  EXPECT_EQ(folders.expansions, FakeMachine::native(game + "/Data"));
  // Five labelled lines joined by line breaks, with none after the last.
  EXPECT_EQ(folders.toString(), "Config folder: " + config + "\nGame folder: " + game +
                                    "\nSteam mods: " + workshop + "\nLocal mods: " + folders.local +
                                    "\nExpansion mods: " + folders.expansions);
}

TEST_F(DefaultFoldersTest, currentListWithPerAppBlocksShouldStillFindTheGame) {
  // Gives the first listed library a steamapps folder without a manifest, so the search has to
  // pass over it and go on to the second.
  FakeMachine::mkdir(steamFolder(), "steamapps");
  const QString game = installGame(library());
  writeVdf(fill(kCurrentVdf, steamFolder(), library()));
  EXPECT_EQ(detect(steamFolder()).game, game);
}

TEST_F(DefaultFoldersTest, theSteamFolderItselfShouldComeBeforeOtherLibraries) {
  installGame(library());
  // Both libraries now hold a complete game, so only the order of the search decides.
  const QString first = installGame(steamFolder());
  writeVdf(fill(kCurrentVdf, steamFolder(), library()));
  EXPECT_EQ(detect(steamFolder()).game, first);
}

TEST_F(DefaultFoldersTest, failedSteamStageShouldLeaveItToTheLogWhoseLastMonoPathWins) {
  const QString elsewhere = installGame(FakeMachine::mkdir(machine.dir.path(), "Elsewhere"));
  const QString last = installGame(FakeMachine::mkdir(machine.dir.path(), "Last"));
  // Two Mono lines name two complete games, so the result shows which one was used. The line
  // between them ends in "\r\n" to mix both kinds of line ending.
  writePlayerLog("Initialize engine version\n" + monoPathLine(elsewhere) + "Loading\r\n" +
                 monoPathLine(last) + "done\n");
  const QString missingLibrary = FakeMachine::native(machine.dir.filePath("Gone"));

  // The cases run in this order on one machine and build on each other. The fourth removes
  // steamapps/common but needs the manifest that the earlier ones installed, and the last installs
  // the game again.
  struct Case {
    const char* what;
    std::function<std::optional<QString>()> prepare;
  } cases[] = {
      {"no Steam folder", [] { return std::nullopt; }},
      {"no libraryfolders.vdf even with the game in Steam",
       [&] {
         installGame(steamFolder());
         QFile::remove(steamFolder() + "/steamapps/libraryfolders.vdf");
         return steamFolder();
       }},
      {"a listed library that does not exist",
       [&] {
         installGame(steamFolder());
         // Steam's own folder holds the game and is listed first, yet one missing library in the
         // list makes the whole stage give nothing.
         writeVdf(fill(kCurrentVdf, steamFolder(), missingLibrary));
         return steamFolder();
       }},
      {"a manifest without steamapps/common/RimWorld",
       [&] {
         QDir(steamFolder() + "/steamapps/common").removeRecursively();
         // The old layout names the Steam folder itself as the library, so its manifest is found
         // while the game folder behind it is gone.
         writeVdf(fill(kOldVdf, steamFolder(), steamFolder()));
         return steamFolder();
       }},
      {"a list that can't be decoded",
       [&] {
         installGame(steamFolder());
         // Byte 0x81 has no character in Windows-1252, so the list can't be turned into text and
         // counts as unreadable.
         writeVdf("\"libraryfolders\" { \"0\" { \"path\" \"\x81\" } }");
         return steamFolder();
       }},
  };
  // The argument is evaluated before detect runs, so the files are in place when detection starts.
  for (const Case& c : cases) EXPECT_EQ(detect(c.prepare()).game, last) << c.what;
}

TEST_F(DefaultFoldersTest, aFolderFoundByAStageWithoutTheProgramShouldEndTheSearchEmpty) {
  const QString logGame = installGame(FakeMachine::mkdir(machine.dir.path(), "LogGame"));
  writePlayerLog(monoPathLine(logGame));
  // Both later stages could supply a working game at this point, so an empty result proves that
  // they were not asked.
  FakeMachine::touch(machine.work(), "RimWorldWin64.exe");  // a fixed candidate

  const QString game = installGame(steamFolder());
  QFile::remove(game + "/RimWorldWin64.exe");
  writeVdf(fill(kOldVdf, steamFolder(), steamFolder()));
  EXPECT_EQ(detect(steamFolder()).game, "") << "the Steam library decides";

  // With no Steam folder the log becomes the deciding stage. It names a folder that exists but has
  // lost its program, and the fixed candidate that still has one is not tried.
  QFile::remove(logGame + "/RimWorldWin64.exe");
  EXPECT_EQ(detect(std::nullopt).game, "") << "the log decides";
}

TEST_F(DefaultFoldersTest, logsThatGiveNoFolderShouldFallBackToTheFixedCandidates) {
  const QString commonGame = installGame(FakeMachine::mkdir(machine.home(), ".steam/steam"));
  // Three ways for the log to give nothing: no matching line, a matching start without a path, and
  // a byte that can't be decoded after a line for a folder that was never made. None of them may
  // end the search.
  const QByteArray logs[] = {
      "no such line\n", "Mono path[0] without an equals sign\n",
      monoPathLine(machine.dir.filePath("Other")) + "\x90",  // a byte Windows-1252 lacks
  };
  for (const QByteArray& log : logs) {
    writePlayerLog(log);
    EXPECT_EQ(detect(std::nullopt).game, commonGame) << log.constData();
  }
  QFile::remove(QDir(machine.gameConfigFolder()).filePath("../Player.log"));
  EXPECT_EQ(detect(std::nullopt).game, commonGame) << "no log at all";
}

TEST_F(DefaultFoldersTest, fixedCandidatesShouldBeTriedInTheirOrder) {
  // The order of this array is the order being tested. All five folders exist from the start but
  // are empty, and unlike a folder found by a stage, a fixed candidate without the program is
  // simply passed over.
  const QString candidates[] = {
      machine.work(),
      FakeMachine::mkdir(machine.driveC(), "Steam/steamapps/common/RimWorld"),
      FakeMachine::mkdir(machine.home(), ".steam/steam/steamapps/common/RimWorld"),
      FakeMachine::mkdir(machine.workDrive(), "opt/rimworld"),
      FakeMachine::mkdir(machine.home(),
                         "Library/Application Support/steam/steamapps/common/RimWorld"),
  };
  // Fill from the last: each newly filled candidate takes over.
  for (int i = 4; i >= 0; --i) {
    // Programs from earlier rounds stay in place. At i = 2, candidates 2, 3 and 4 all hold one,
    // and 2 must win over the later two.
    FakeMachine::touch(candidates[i], "RimWorldWin64.exe");
    EXPECT_EQ(detect(std::nullopt).game, candidates[i]) << i;
  }
}

TEST_F(DefaultFoldersTest, onlyTheGameProgramsOfThePlatformShouldMarkTheGameFolder) {
  // On Windows the name must contain "rimworld" and end in ".exe", in any case, so MyRimWorld.exe
  // counts and RimWorld.exe.bak doesn't. On Linux the whole name must be RimWorldLinux, so the .sh
  // variant fails, as does a plain RimWorld.
  const struct {
    const char* entry;
    bool folder;
    bool onWindows;  // "…rimworld…" + ".exe"
    bool onLinux;    // RimWorldLinux in any case; an empty suffix marks nothing
  } cases[] = {
      {"RimWorldWin64.exe", false, true, false}, {"RIMWORLD.EXE", false, true, false},
      {"MyRimWorld.exe", false, true, false},    {"RimWorld.exe.bak", false, false, false},
      {"Launcher.exe", false, false, false},     {"RimWorldLinux", false, false, true},
      {"rimworldlinux", false, false, true},     {"RIMWORLDLINUX", true, false, true},
      {"RimWorldLinux.sh", false, false, false}, {"RimWorld", false, false, false},
      {"rimworld.txt", false, false, false},     {"RimWorldMac.app", true, false, false},
  };
  for (const auto& c : cases) {
    for (const platform::System system : {platform::System::Windows, platform::System::Linux}) {
      // A fresh machine, hiding the fixture's, for each entry and system. An entry left over from
      // an earlier round could otherwise give a match.
      FakeMachine machine;
      machine.system = system;
      const platform::PlatformFacts& facts = platform::PlatformFacts::of(system);
      const QString candidate = machine.work();
      if (c.folder) {
        FakeMachine::mkdir(candidate, c.entry);
      } else {
        FakeMachine::touch(candidate, c.entry);
      }
      const DefaultFolders folders(facts.word, facts.executableSuffix, machine.home(), std::nullopt,
                                   machine.environment());
      const bool matches = system == platform::System::Windows ? c.onWindows : c.onLinux;
      // A matching file makes the folder around it the game folder, but a matching folder is the
      // game folder itself.
      const QString found = c.folder ? FakeMachine::native(candidate + "/" + c.entry) : candidate;
      EXPECT_EQ(folders.game, matches ? found : QString())
          << c.entry << " " << facts.word.toStdString();
    }
  }
}

TEST_F(DefaultFoldersTest, aCandidateThatRefusesListingShouldBeLoggedAndPassedOver) {
  const QString game = FakeMachine::mkdir(machine.home(), ".steam/steam/steamapps/common/RimWorld");
  FakeMachine::touch(game, "RimWorldWin64.exe");
  FakeMachine::touch(machine.work(), "RimWorldWin64.exe");
  // This folder holds a program and comes first, so it would win if it could be listed.
  machine.unlistable = QStringList{machine.work()};  // the first fixed candidate

  testsupport::LogCapture log;
  EXPECT_EQ(detect(std::nullopt).game, game) << "the next candidate decides";
  const QStringList messages = log.messages();
  // Exactly one message, naming the folder and the reason, so that a skipped candidate can be
  // traced in the log.
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages.first().contains(machine.work())) << messages.first().toStdString();
  EXPECT_TRUE(messages.first().contains("Permission denied")) << messages.first().toStdString();

  // The one folder a stage found refuses: nothing is found, nothing thrown.
  const QString steamGame = installGame(steamFolder());
  writeVdf(fill(kOldVdf, steamFolder(), steamFolder()));
  // Replaces the earlier list, so the first candidate can be listed again. It still isn't used,
  // because the folder found through Steam settles the search even though it refuses to be read.
  machine.unlistable = QStringList{steamGame};
  const DefaultFolders folders = detect(steamFolder());
  EXPECT_EQ(folders.game, "");
  EXPECT_EQ(folders.local, "");
}

TEST_F(DefaultFoldersTest, aMatchingFolderEntryShouldBeTheGameFolderAndMoveWorkshopUpALevel) {
  const QString game = installGame(library());
  QFile::remove(game + "/RimWorldWin64.exe");
  // A folder now bears the program's name in place of the file, so it is taken as the game folder,
  // one level deeper than usual.
  const QString inner = FakeMachine::mkdir(game, "RimWorldWin64.exe");
  const QString workshop = FakeMachine::mkdir(library(), "steamapps/workshop/content/294100");
  writeVdf(fill(kOldVdf, steamFolder(), library()));

  const DefaultFolders folders = detect(steamFolder());
  EXPECT_EQ(folders.game, inner);
  // From common/RimWorld the Workshop folder is reached two levels up, in steamapps. With the
  // program folder on the end it takes three.
  EXPECT_EQ(folders.steam, workshop);
  EXPECT_EQ(folders.local, "") << "no Mods folder inside the program folder";
}

TEST_F(DefaultFoldersTest, foldersThatDoNotExistShouldGiveEmptyText) {
  // Nothing is planted first. The fixture's folder helpers would create what they name, so none
  // may be called here.
  const DefaultFolders folders = detect(std::nullopt);
  EXPECT_EQ(folders.config, "");
  EXPECT_EQ(folders.game, "");
  EXPECT_EQ(folders.steam, "");
  EXPECT_EQ(folders.local, "");
  EXPECT_EQ(folders.expansions, "");
}

TEST_F(DefaultFoldersTest, configurationFolderShouldBeThePlatformsCandidateWhenItExists) {
  const QString onWindows = machine.gameConfigFolder();
  const QString unity = "unity3d/Ludeon Studios/RimWorld by Ludeon Studios/Config";
  // The Windows, Linux and XDG folders all exist at the same time, so the platform word and
  // configHome alone decide which is returned.
  const QString onLinux = FakeMachine::mkdir(machine.home(), ".config/" + unity);
  const QString xdg = FakeMachine::native(machine.dir.filePath("xdg"));
  const QString inXdg = FakeMachine::mkdir(xdg, unity);
  // An absolute XDG_CONFIG_HOME replaces ~/.config completely: when its folder is missing the
  // result is empty, although the one under .config exists. The word "mac" has no candidate here
  // and gives empty text.
  const struct {
    const char* word;
    QString configHome;
    QString expected;
  } cases[] = {
      {"win", xdg, onWindows},
      {"linux", "", onLinux},
      {"linux", xdg, inXdg},
      {"linux", "xdg", onLinux},  // a relative XDG_CONFIG_HOME is ignored
      {"linux", FakeMachine::native(machine.dir.filePath("none")), ""},
      {"mac", "", ""},
  };
  for (const auto& c : cases) {
    machine.configHome = c.configHome;
    // Built again in each round because the changed configHome reaches it through
    // machine.environment(). The platform being tested is the word given to config_folder, not the
    // "win" given here.
    const DefaultFolders folders("win", ".exe", machine.home(), std::nullopt,
                                 machine.environment());
    EXPECT_EQ(folders.config_folder(c.word, machine.home()), c.expected)
        << c.word << " " << c.configHome.toStdString();
  }
}

TEST_F(DefaultFoldersTest, workshopFolderShouldBeTwoLevelsAboveTheGameWhereverThatIs) {
  const QString root = FakeMachine::mkdir(machine.dir.path(), "Anywhere");
  const QString workshop = FakeMachine::mkdir(root, "workshop/content/294100");
  // The folders a and b are never created. The method works on the path alone, and just the
  // resulting Workshop folder has to exist.
  const QString game = FakeMachine::native(root + "/a/b");
  EXPECT_EQ(detect(std::nullopt).steam_mods_folder(game, ".exe"), workshop);
  // Ends in the suffix, so one more level is climbed: from c.exe over b and a to the root. Without
  // the suffix, a path that deep stops at a, where there is no Workshop folder.
  EXPECT_EQ(detect(std::nullopt).steam_mods_folder(game + "/c.exe", ".exe"), workshop);
  EXPECT_EQ(detect(std::nullopt).steam_mods_folder(root + "/a", ".exe"), "");
  // No suffix (Linux): never three levels up, whatever the folder's name.
  EXPECT_EQ(detect(std::nullopt).steam_mods_folder(game, ""), workshop);
  EXPECT_EQ(detect(std::nullopt).steam_mods_folder(root + "/a/b/c", ""), "");
}

}  // namespace

TEST_F(DefaultFoldersTest,
       pipesAndEndlessDevicesInPlaceOfSteamsListOrTheLogShouldCountAsUnreadable) {
  // Steam, the log and the fixed candidate each lead to a different complete game, so the folder
  // returned tells which stage decided.
  const QString viaLog = installGame(FakeMachine::mkdir(machine.dir.path(), "ViaLog"));
  const QString fixed =
      FakeMachine::mkdir(machine.home(), ".steam/steam/steamapps/common/RimWorld");
  FakeMachine::touch(fixed, "RimWorldWin64.exe");
  const QString spare = FakeMachine::mkdir(machine.dir.path(), "spare");
  const QString vdf = steamFolder() + "/steamapps/libraryfolders.vdf";
  const QString log = QDir(machine.gameConfigFolder()).filePath("../Player.log");
  installGame(steamFolder());
  for (const SpecialFile kind : {SpecialFile::Pipe, SpecialFile::LinkToEndlessDevice}) {
    // The list in Steam unreadable: the log decides.
    QFile::remove(vdf);
    // Written again in each round, since the round before replaced the log with a special file and
    // then removed it.
    writePlayerLog(monoPathLine(viaLog));
    // Systems that can't create such files skip the test. Once this one has been planted, the
    // second must succeed as well, which is why it is asserted.
    if (!plantSpecialFile(kind, vdf, spare)) GTEST_SKIP() << "no special files here";
    EXPECT_EQ(detect(steamFolder()).game, viaLog);
    // The log unreadable too: the fixed candidates decide.
    QFile::remove(log);
    ASSERT_TRUE(plantSpecialFile(kind, log, spare));
    EXPECT_EQ(detect(steamFolder()).game, fixed);
    // Clears the special file so that the next round writes an ordinary log instead of writing
    // into a pipe or device.
    QFile::remove(log);
  }
}

TEST_F(DefaultFoldersTest, onlyTheBeginningOfAHugeLogShouldBeRead) {
  const QString game = installGame(FakeMachine::mkdir(machine.dir.path(), "Game"));
  // The line has to be near the start: although the last Mono path wins, that holds only within
  // the part that is read.
  writePlayerLog("Initialize engine version\n" + monoPathLine(game));
  QFile log(QDir(machine.gameConfigFolder()).filePath("../Player.log"));
  // A gibibyte of log, sparse: no disk is used, but a whole read would fill the memory.
  ASSERT_TRUE(log.resize(qint64(1) << 30));
  std::optional<QString> found;
  // The measurement covers the whole detection, and the result is stored from inside the callback
  // so that it can be checked as well. No value comes back where the peak can't be measured, and
  // then the folder alone is checked.
  const std::optional<qint64> growth =
      testsupport::peakMemoryGrowth([&] { found = detect(std::nullopt).game; });
  EXPECT_EQ(found, game);
  if (growth) {
    // 64 MiB is a sixteenth of the log's size, which leaves room for ordinary allocations but not
    // for reading the whole file.
    EXPECT_LT(*growth, qint64(64) << 20);
  }
}
