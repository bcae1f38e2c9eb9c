/*
 * Checks planLaunch, which turns a target, its parameters and the shell flag into a way of
 * starting, a command and a working folder, without starting anything. The Machine struct supplies
 * the facts as callbacks and counts two of the lookups, so the tests can also check which
 * questions were asked. A last test covers anyProcessNamed, the search through process names.
 */
#include "app/launchPlan.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QStringList>

#include "platform/executables.h"

// GoogleTest finds PrintTo through the namespace of the argument's type. QString is a global type,
// so these overloads stand outside the unnamed namespace.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}
// Elements are joined without quotes, so a list holding one empty text prints as [] just as an
// empty list does.
inline void PrintTo(const QStringList& list, std::ostream* out) {
  *out << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}

namespace {

using launching::LaunchFacts;
using launching::LaunchParams;
using launching::planLaunch;
using launching::Way;

QString native(const QString& path) {
  return QDir::toNativeSeparators(path);
}

// The facts of a machine whose game folder field names `/games/RimWorld`, which
// exists when `gameFolderExists`; every lookup is counted.
struct Machine {
  std::optional<QString> gameExe = QStringLiteral("RimWorldLinux");
  bool gameFolderExists = true;
  std::optional<QString> steamExe;
  int gameExeLookups = 0;
  int registryLookups = 0;

  // The callbacks capture this, so the Machine must outlive the facts. They read its fields when
  // called, and the counters add up over several facts() objects until a test resets them.
  LaunchFacts facts() {
    LaunchFacts facts;
    facts.gameExe = [this] {
      ++gameExeLookups;
      return gameExe;
    };
    facts.gameFolderField = native("/games/RimWorld");
    // Nothing but the game folder ever exists here, and other paths are answered with false.
    facts.exists = [this](const QString& path) {
      return gameFolderExists && path == native("/games/RimWorld");
    };
    facts.currentFolder = native("/opt/kolvanix");
    facts.steamExe = [this] {
      ++registryLookups;
      return steamExe;
    };
    facts.steamCmdName = platform::executableName(QStringLiteral("steamcmd"));
    return facts;
  }
};

// The table follows the order of the decisions. An https address goes to the browser even with the
// shell flag set, and then the flag selects the detached way. After that an .exe name, the game's
// own file name or steamcmd's is run directly, and what remains goes to the opener.
TEST(LaunchPlan, shouldChooseTheWayCommandAndFolderFromTheTargetAndShell) {
  const QString game = native("/games/RimWorld");
  const QString here = native("/opt/kolvanix");
  // Built with the platform's own executable name, so that the case tests the match by file name
  // on systems without an .exe suffix too.
  const QString steamCmd =
      native("/tools/steamcmd/") + platform::executableName(QStringLiteral("steamcmd"));
  // Entries are filled by position, so the field order must stay as it is. Parameters may be a
  // text or a list: an empty text or list adds nothing, while a list holding one empty text passes
  // on an empty argument.
  const struct Case {
    const char* name;
    QString filename;
    LaunchParams params;
    bool shell;
    std::optional<QString> cwd;
    bool gameFolderExists;
    Way way;
    QStringList command;
    QString workingFolder;
  } cases[] = {
      {"webPage",
       "https://example.org/page",
       QStringLiteral("-x"),
       false,
       {},
       true,
       Way::Browser,
       {"https://example.org/page"},
       here},
      {"webPageDetached",
       "https://example.org/page",
       QStringLiteral("-x"),
       true,
       {},
       true,
       Way::Browser,
       {"https://example.org/page"},
       here},
      {"pathHoldingHttps",
       native("/data/https:/notes.txt"),
       {},
       false,
       {},
       true,
       Way::Browser,
       {native("/data/https:/notes.txt")},
       here},
      {"plainHttpThroughOpener",
       "http://example.org",
       {},
       false,
       {},
       true,
       Way::Opener,
       {"http://example.org"},
       game},
      {"steamAddressInGameFolder",
       "steam://open/downloads",
       {},
       false,
       {},
       true,
       Way::Opener,
       {"steam://open/downloads"},
       game},
      {"steamAddressWithoutGameFolder",
       "steam://open/downloads",
       {},
       false,
       {},
       false,
       Way::Opener,
       {"steam://open/downloads"},
       here},
      {"folderWithCwd",
       native("/mods/A"),
       {},
       false,
       native("/elsewhere"),
       true,
       Way::Opener,
       {native("/mods/A")},
       native("/elsewhere")},
      {"exeWithTwoParams",
       native("/games/RimWorld/RimWorldWin64.exe"),
       QStringList{"-a", "-b c"},
       false,
       {},
       true,
       Way::Direct,
       {native("/games/RimWorld/RimWorldWin64.exe"), "-a", "-b c"},
       game},
      {"gameByItsName",
       native("/games/RimWorld/RimWorldLinux"),
       QStringLiteral("-quicktest"),
       false,
       native("/w"),
       true,
       Way::Direct,
       {native("/games/RimWorld/RimWorldLinux"), "-quicktest"},
       native("/w")},
      {"steamCmdByItsFileName",
       steamCmd,
       QStringList{"+login", "anonymous"},
       false,
       {},
       false,
       Way::Direct,
       {steamCmd, "+login", "anonymous"},
       here},
      {"emptyTextAddsNothing",
       native("/x/tool.exe"),
       QString(),
       false,
       {},
       false,
       Way::Direct,
       {native("/x/tool.exe")},
       here},
      {"emptyListAddsNothing",
       native("/x/tool.exe"),
       QStringList(),
       false,
       {},
       false,
       Way::Direct,
       {native("/x/tool.exe")},
       here},
      {"listKeepsItsEmptyElement",
       native("/x/tool.exe"),
       QStringList{""},
       false,
       {},
       false,
       Way::Direct,
       {native("/x/tool.exe"), ""},
       here},
      {"detachedProgram",
       native("/opt/Tool"),
       QStringLiteral("-v"),
       true,
       native("/ignored"),
       true,
       Way::Detached,
       {native("/opt/Tool"), "-v"},
       QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Machine machine;
    machine.gameFolderExists = c.gameFolderExists;
    const launching::LaunchPlan plan =
        planLaunch(c.filename, c.params, c.shell, c.cwd, machine.facts());
    EXPECT_EQ(plan.way, c.way);
    EXPECT_EQ(plan.command, c.command);
    // For the direct way and the opener a given cwd wins, then the game folder if it exists, then
    // the current folder. The browser cases expect the current folder although the game folder
    // exists, and the detached way leaves the folder empty and ignores the cwd.
    EXPECT_EQ(plan.workingFolder, c.workingFolder);
    // No case is named exactly "steam", so the registry must not be consulted.
    EXPECT_EQ(machine.registryLookups, 0);
  }
}

TEST(LaunchPlan, gameExecutableShouldBeAskedForOnlyWhenTheExeTestFails) {
  Machine machine;
  planLaunch(native("/games/RimWorld/RimWorldWin64.exe"), {}, false, {}, machine.facts());
  // The .exe suffix already settles the way, so the game's name is not looked up. The next target
  // has no suffix and costs exactly one lookup.
  EXPECT_EQ(machine.gameExeLookups, 0);
  planLaunch(native("/games/RimWorld/RimWorldLinux"), {}, false, {}, machine.facts());
  EXPECT_EQ(machine.gameExeLookups, 1);
  // Unknown game executable: the folder goes through the opener.
  machine.gameExe.reset();
  EXPECT_EQ(planLaunch(native("/games/RimWorld/RimWorldLinux"), {}, false, {}, machine.facts()).way,
            Way::Opener);
  // The web page and the detached way never ask.
  machine.gameExeLookups = 0;
  planLaunch("https://x.org", {}, false, {}, machine.facts());
  planLaunch(native("/games/RimWorld/RimWorldLinux"), {}, true, {}, machine.facts());
  EXPECT_EQ(machine.gameExeLookups, 0);
}

TEST(LaunchPlan, detachedSteamShouldTakeTheClientFromTheRegistryOnlyWhenSpelledSo) {
  const QString client = native("/steam/steam.exe");
  const struct Case {
    const char* name;
    QString filename;
    std::optional<QString> steamExe;
    QStringList command;
    QString processName;
    int registryLookups;
  } cases[] = {
      {"registryNamesTheClient", "steam", client, {client, "-shutdown"}, "steam.exe", 1},
      {"noRegistryValue", "steam", {}, {"steam", "-shutdown"}, "steam", 1},
      {"capitalIsNoLookup", "Steam", client, {"Steam", "-shutdown"}, "Steam", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Machine machine;
    machine.steamExe = c.steamExe;
    const launching::LaunchPlan plan =
        planLaunch(c.filename, QStringLiteral("-shutdown"), true, {}, machine.facts());
    EXPECT_EQ(plan.way, Way::Detached);
    EXPECT_EQ(plan.command, c.command);
    EXPECT_EQ(plan.processName, c.processName);
    EXPECT_EQ(machine.registryLookups, c.registryLookups);
  }
}

// The running names are lower-cased but the wanted one is not, so a wanted name with a capital
// finds nothing, even against the same word. The wanted name may also be just a part of a longer
// one, as in "mysteam.exe".
TEST(LaunchPlan, processNameShouldBeFoundInsideLowerCasedNamesAsWritten) {
  using launching::anyProcessNamed;
  EXPECT_TRUE(anyProcessNamed({"init", "Steam.exe"}, "steam.exe"));
  EXPECT_TRUE(anyProcessNamed({"mysteam.exe"}, "steam.exe"));
  EXPECT_FALSE(anyProcessNamed({"steam.exe"}, "Steam.exe"));
  EXPECT_FALSE(anyProcessNamed({}, "steam"));
}

}  // namespace
