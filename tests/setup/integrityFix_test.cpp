/*
 * Runs integrityFix::run on a temporary Steam library and compares the whole tree with what should
 * be left. Each table row says which blocks are ticked, how the standard tree is altered, which
 * paths go and which files change; the parameterized test arranges the tree, derives the expected
 * snapshot, runs the fix and then checks files, finished blocks, refusal and failure. A refusal
 * comes from a guard and leaves the files of its block alone, while a failure ends the run and can
 * leave earlier blocks done. Two further tests cover the spelling of folders and the names of the
 * blocks.
 */
#include "setup/integrityFix.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <ostream>
#include <vector>

#include "support/qt_printers.h"
#include "support/steam_library.h"

using integrityFix::Block;
using testsupport::TreeSnapshot;
using namespace testsupport::steamLibrary;

namespace {

// Without InstalledDepots and written loosely: spaces between the tokens, no indentation.
const QByteArray kLooseManifestText =
    "\"AppState\"\n{\n\"appid\" \"294100\"\n\"name\"   \"RimWorld\"\n\"UserConfig\"\n{\n"
    "\"language\" \"english\"\n}\n}";

// Asks the file system itself instead of going by the platform: the upper-cased path exists only
// if letter case is ignored. The standard tree has to be in place, because the answer rests on
// kConfig being there under its usual spelling.
bool foldsCase(const testsupport::TempDir& dir) {
  return QFileInfo::exists(dir.filePath(kConfig.toUpper()));
}

// The tree with the fields and guard of a window set up for it.
struct Tree : testsupport::SteamLibraryTree {
  // The base class is constructed before these members, so native() already has a temporary folder
  // to build on.
  integrityFix::Fields fields{native(kConfig), native(kSteamMods), native(kGame),
                              native(kLocalMods)};
  // The cases change this per tree. Keep the program's folder first in the list, since one case
  // replaces it through ownFolders[0].
  integrityFix::Guard guard{native(kHome), dir.path(), {native(kProgram), native(kSettings)}};
};

// The defaults let a row stop after its last meaningful member. A row without a done list
// therefore claims that no block finished, and one without a refusal or failure text claims that
// there was none.
struct Case {
  const char* name;
  integrityFix::Choice choice;
  // Runs before the expected snapshot is taken, so whatever it creates, moves or links counts as
  // part of the starting tree.
  std::function<void(Tree&)> arrange;
  // What goes, as paths (with everything under them) relative to the temporary folder.
  QStringList gone = {};
  // Files whose bytes change.
  std::vector<std::pair<QString, QByteArray>> changed = {};
  // Compared as a vector, so the order in which the blocks finish is checked as well.
  std::vector<Block> done = {};
  // A text the refusals hold, when a block is refused.
  QString refusal = {};
  // A text the failure holds, when the run stops.
  QString failure = {};
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

const integrityFix::Choice kNone{};
const integrityFix::Choice kConfigs{.deleteConfigs = true};
const integrityFix::Choice kGameConfigs{.deleteGameConfigs = true};
const integrityFix::Choice kBothConfigs{.deleteConfigs = true, .deleteGameConfigs = true};
const integrityFix::Choice kSteamModsReset{.redownloadAll = true};
const integrityFix::Choice kGameReset{.redownloadGame = true};
// Used where the app manifest has no AppState: the two configuration blocks and the Steam mods
// block have finished by then, and their deletions stand although the run fails.
const integrityFix::Choice kAll{true, true, true, true};

// Mods' settings and logs, in the data folder as well as in the configuration folder inside it.
// The game's own three files are in the next list, and ticking one block must leave the other's
// files in place.
const QStringList kConfigsGone{kData + "/Player.log", kData + "/HugsLib",
                               kConfig + "/Mod_1001_Settings.xml", kConfig + "/PerModSettings"};
const QStringList kGameConfigsGone{kConfig + "/ModsConfig.xml", kConfig + "/Prefs.xml",
                                   kConfig + "/KeyPrefs.xml"};
// The local mods folder is missing here on purpose: it lies in the game folder and has to survive
// the reset.
const QStringList kGameGone{kGame + "/RimWorldWin64.exe", kGame + "/Version.txt", kGame + "/Data"};
// Resetting the game also rewrites the library's app manifest without its depots, so a row that
// deletes the game inside the library expects this change too.
const std::vector<std::pair<QString, QByteArray>> kDepotsDropped{
    {kAppManifest, appManifestWithoutDepots()}};

// On a file system that tells letter case apart, a text in another case names no folder.
QString otherCase(const QString& path) {
  // Lowers only the last component, so "Config" becomes "config" and the folders above keep their
  // spelling. The path must use native separators; if none is found, the cut is 0 and the whole
  // text is lowered.
  const int cut = path.lastIndexOf(QDir::separator()) + 1;
  return path.left(cut) + path.mid(cut).toLower();
}

// Values follow the member order of Case: name, choice, arrange, gone, changed, done, refusal,
// failure. An empty arrange leaves the standard tree as it is. A row expecting a failure needs an
// empty refusal in front of its text, or the text would be taken for a refusal.
const Case kCases[] = {
    {"noneTicked", kNone, {}, {}, {}, {}},
    {"configurationReset", kConfigs, {}, kConfigsGone, {}, {Block::Configs}},
    {"gameConfigurationReset", kGameConfigs, {}, kGameConfigsGone, {}, {Block::GameConfigs}},
    {"gameConfigurationResetWithAFileMissing",
     kGameConfigs,
     [](Tree& t) { QFile::remove(t.dir.filePath(kConfig + "/KeyPrefs.xml")); },
     {kConfig + "/ModsConfig.xml", kConfig + "/Prefs.xml"},
     {},
     {Block::GameConfigs}},
    {"bothConfigurationResets",
     kBothConfigs,
     {},
     kConfigsGone + kGameConfigsGone,
     {},
     {Block::Configs, Block::GameConfigs}},
    {"configFieldWithATrailingSeparator",
     kConfigs,
     [](Tree& t) { t.fields.config += QDir::separator(); },
     kConfigsGone,
     {},
     {Block::Configs}},
    {"configFieldWithDotsAndDoubledSeparators",
     kConfigs,
     [](Tree& t) { t.fields.config = t.native(kData + "/Saves/..//Config/."); },
     kConfigsGone,
     {},
     {Block::Configs}},
    {"configFieldThroughALink",
     kConfigs,
     [](Tree& t) {
       // The first argument of link is the target and the second the link itself. The field now
       // reaches the same configuration folder by another path, and the usual entries must go.
       t.link(kData, "data link");
       t.fields.config = t.native("data link/Config");
     },
     kConfigsGone,
     {},
     {Block::Configs}},
    {"linksAmongTheEntriesGoAlone",
     kConfigs,
     [](Tree& t) {
       // This file isn't listed as gone, so the row fails if deletion follows either link instead
       // of removing just the link.
       t.dir.writeFile("elsewhere/kept.txt", "kept");
       t.link("elsewhere", kData + "/link to elsewhere");
       t.link("elsewhere", kConfig + "/link in config");
     },
     kConfigsGone + QStringList{kData + "/link to elsewhere", kConfig + "/link in config"},
     {},
     {Block::Configs}},
    {"steamModsReset",
     kSteamModsReset,
     {},
     {kSteamMods},
     {{kWorkshopManifest, ""}},
     {Block::SteamMods}},
    {"steamModsFolderAsALinkGoesAlone",
     kSteamModsReset,
     [](Tree& t) {
       // The mods really live elsewhere, and the Workshop path is only a link to them. Just that
       // path is listed as gone, so the moved content has to remain.
       t.move(kSteamMods, "Other Disk/294100");
       t.link("Other Disk/294100", kSteamMods);
     },
     {kSteamMods},
     {{kWorkshopManifest, ""}},
     {Block::SteamMods}},
    {"steamModsResetWithoutWorkshopFolder",
     kSteamModsReset,
     [](Tree& t) { t.fields.steamMods = t.native("nowhere/steamapps/workshop/content/294100"); },
     {},
     {},
     {Block::SteamMods}},
    {"steamModsResetWithAnEmptyField",
     kSteamModsReset,
     [](Tree& t) { t.fields.steamMods.clear(); },
     {},
     {},
     {Block::SteamMods}},
    {"steamModsResetWithoutManifest",
     kSteamModsReset,
     [](Tree& t) { QFile::remove(t.dir.filePath(kWorkshopManifest)); },
     {kSteamMods},
     {},
     {Block::SteamMods}},
    {"gameFilesResetKeepsLocalModsInside",
     kGameReset,
     {},
     kGameGone,
     kDepotsDropped,
     {Block::GameFiles}},
    {"gameFilesResetKeepsLocalModsTwoLevelsDeep",
     kGameReset,
     [](Tree& t) {
       // With the mods this deep, Data can't go as a whole. The expected list names Data/Core
       // instead of Data, which means the folders leading down to the mods stay while their other
       // content is deleted.
       t.move(kLocalMods, kGame + "/Data/User/Mods");
       t.fields.localMods = t.native(kGame + "/Data/User/Mods");
     },
     {kGame + "/RimWorldWin64.exe", kGame + "/Version.txt", kGame + "/Data/Core"},
     kDepotsDropped,
     {Block::GameFiles}},
    {"gameFilesResetWithLocalModsOutside",
     kGameReset,
     [](Tree& t) {
       // Even with the mods outside, the expected deletions are the usual ones: the move has
       // already emptied their place in the game folder.
       t.move(kLocalMods, "My Mods");
       t.fields.localMods = t.native("My Mods");
     },
     kGameGone,
     kDepotsDropped,
     {Block::GameFiles}},
    {"localModsFieldWithATrailingSeparator",
     kGameReset,
     [](Tree& t) { t.fields.localMods += QDir::separator(); },
     kGameGone,
     kDepotsDropped,
     {Block::GameFiles}},
    {"localModsFieldThroughALink",
     kGameReset,
     [](Tree& t) {
       // The field names the link while the real folder sits in the game folder. Comparing plain
       // texts would not recognize it as the folder to keep.
       t.link(kLocalMods, "mods link");
       t.fields.localMods = t.native("mods link");
     },
     kGameGone,
     kDepotsDropped,
     {Block::GameFiles}},
    {"localModsAsALinkInTheGameFolderStays",
     kGameReset,
     [](Tree& t) {
       // The reverse of the row above: the game folder holds only a link, the field still names
       // it, and both the link and the mods behind it must stay.
       t.move(kLocalMods, "My Mods");
       t.link("My Mods", kLocalMods);
     },
     kGameGone,
     kDepotsDropped,
     {Block::GameFiles}},
    {"gameOutsideASteamLibrary",
     kGameReset,
     [](Tree& t) {
       // Away from the library there is no manifest belonging to this copy, so no file is expected
       // to change, and the library's own manifest keeps its depots.
       t.move(kGame, "Games/RimWorld");
       t.fields.game = t.native("Games/RimWorld");
       t.fields.localMods = t.native("Games/RimWorld/Mods");
     },
     {"Games/RimWorld/RimWorldWin64.exe", "Games/RimWorld/Version.txt", "Games/RimWorld/Data"},
     {},
     {Block::GameFiles}},
    {"appManifestWithoutInstalledDepots",
     kGameReset,
     [](Tree& t) { t.dir.writeFile(kAppManifest, kLooseManifestText); },
     kGameGone,
     {{kAppManifest,
       writtenText("\"AppState\"\n{\n\t\"appid\"\t\t\"294100\"\n\t\"name\"\t\t\"RimWorld\"\n"
                   "\t\"UserConfig\"\n\t{\n\t\t\"language\"\t\t\"english\"\n\t}\n}\n")}},
     {Block::GameFiles}},
    {"appManifestWithoutAppStateStopsBeforeTheGameGoes",
     kAll,
     [](Tree& t) { t.dir.writeFile(kAppManifest, "\"AppWorkshop\"\n{\n}\n"); },
     kConfigsGone + kGameConfigsGone + QStringList{kSteamMods},
     {{kWorkshopManifest, ""}},
     {Block::Configs, Block::GameConfigs, Block::SteamMods},
     {},
     "has no AppState"},
    {"emptyAppManifestStopsTheRun",
     kGameReset,
     [](Tree& t) { t.dir.writeFile(kAppManifest, ""); },
     {},
     {},
     {},
     {},
     "has no AppState"},
    {"configFolderThatCantBeListedStopsBeforeAnythingGoes",
     kConfigs,
     [](Tree& t) { t.fields.config = t.native(kData + "/Missing"); },
     {},
     {},
     {},
     {},
     "Cannot list the folder"},
    {"unsetGameFolderStopsTheRun",
     kGameReset,
     [](Tree& t) { t.fields.game.clear(); },
     {},
     {},
     {},
     {},
     "not set"},
    // The guards.
    {"steamModsFieldNamingTheLocalMods",
     kSteamModsReset,
     [](Tree& t) { t.fields.steamMods = t.fields.localMods; },
     {},
     {},
     {},
     "is not the game's Workshop content folder"},
    {"steamModsFolderHoldingTheProgram",
     kSteamModsReset,
     [](Tree& t) { t.guard.ownFolders.append(t.native(kSteamMods + "/1002")); },
     {},
     {},
     {},
     "it is or holds"},
    {"configFolderDirectlyInTheHome",
     kConfigs,
     [](Tree& t) {
       // The folder exists and holds a ModsConfig.xml, so the refusal can only come from its place
       // directly below the home folder.
       t.dir.writeFile(kHome + "/Config/ModsConfig.xml", "<ModsConfigData/>");
       t.fields.config = t.native(kHome + "/Config");
     },
     {},
     {},
     {},
     "home folder"},
    {"configFolderInsideTheLocalMods",
     kConfigs,
     [](Tree& t) { t.fields.config = t.native(kLocalMods + "/Hand Made/About"); },
     {},
     {},
     {},
     "it lies in"},
    {"gameFolderAsTheDataFolder",
     kGameReset,
     [](Tree& t) { t.fields.config = t.native(kGame + "/Data"); },
     {},
     {},
     {},
     "it lies in"},
    {"missingLocalModsFolderLeavesTheGame",
     kGameReset,
     [](Tree& t) { t.fields.localMods = t.native(kGame + "/No Mods"); },
     {},
     {},
     {},
     "does not exist"},
    {"programAndDataFolderInsideTheGameStay",
     kGameReset,
     [](Tree& t) {
       // Both protected folders end up inside the game folder, the program two levels down. Tools
       // can't be deleted whole because it holds the program, so other.exe beside it is the entry
       // listed as gone. Each move is followed by the matching guard or field change, since those
       // still hold the old path.
       t.move(kProgram, kGame + "/Tools/Kolvanix");
       t.guard.ownFolders[0] = t.native(kGame + "/Tools/Kolvanix");
       t.move(kData, kGame + "/UserData");
       t.fields.config = t.native(kGame + "/UserData/Config");
       t.dir.writeFile(kGame + "/Tools/other.exe", "tool");
     },
     kGameGone + QStringList{kGame + "/Tools/other.exe"},
     kDepotsDropped,
     {Block::GameFiles}},
};

class IntegrityFix : public ::testing::TestWithParam<Case> {};

// The expected tree is the arranged one minus the gone paths, with the changed bytes put in. The
// snapshot has to be taken before the run; afterwards there would be nothing left to compare with.
TEST_P(IntegrityFix, shouldDeleteExactlyWhatTheTickedBlocksMayTake) {
  const Case& c = GetParam();
  Tree tree;
  if (c.arrange) c.arrange(tree);
  TreeSnapshot expected = testsupport::withoutPaths(tree.snapshot(), c.gone);
  for (const auto& [path, bytes] : c.changed) expected[path.toStdString()] = bytes.toStdString();

  const integrityFix::Report report = integrityFix::run(tree.fields, c.choice, tree.guard);

  // Comparing whole trees catches both a file that should have gone and one that should have
  // stayed, including those outside the folders named in the fields.
  EXPECT_EQ(tree.snapshot(), expected);
  EXPECT_EQ(report.done, c.done);
  if (c.refusal.isEmpty()) {
    EXPECT_TRUE(report.refusals.isEmpty()) << report.refusals.join('\n').toStdString();
  } else {
    // Stops the test here when the count is wrong, because the next line reads element 0.
    ASSERT_EQ(report.refusals.size(), 1);
    EXPECT_TRUE(report.refusals[0].contains(c.refusal)) << report.refusals[0].toStdString();
  }
  if (c.failure.isEmpty()) {
    // The message after the assertion is evaluated only when it fails, which is when a failure
    // text exists to be dereferenced.
    EXPECT_FALSE(report.failure) << report.failure->toStdString();
  } else {
    ASSERT_TRUE(report.failure);
    EXPECT_TRUE(report.failure->contains(c.failure)) << report.failure->toStdString();
  }
}

// The names become part of the test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Boxes, IntegrityFix, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Letter case and "\" against "/" make no other folder where the file system and the
// platform say so; elsewhere such a text names a folder that isn't there, and nothing
// goes.
TEST(IntegrityFixSpelling, fieldsInOtherLetterCaseOrSeparatorsKeepTheirFolders) {
  // Where "/" is the separator, a backslash is an ordinary character in a name, and the extended
  // text means a different folder.
  const bool backslashSeparates = QDir::separator() == QLatin1Char('\\');
  for (const bool config : {true, false}) {
    for (const bool separator : {false, true}) {
      SCOPED_TRACE(std::string(config ? "cf" : "lm") + (separator ? " with \\" : " in case"));
      // A fresh tree for each of the four combinations, since a successful run deletes files the
      // next one needs.
      Tree tree;
      QString& field = config ? tree.fields.config : tree.fields.localMods;
      field = separator ? field + QLatin1Char('\\') : otherCase(field);
      // Tells whether the altered text still names the original folder. Only then may the block do
      // its work; otherwise the snapshot stays as it is and no block counts as done.
      const bool same = separator ? backslashSeparates : foldsCase(tree.dir);
      TreeSnapshot expected = tree.snapshot();
      if (same) {
        expected = testsupport::withoutPaths(expected, config ? kConfigsGone : kGameGone);
        // Only the game reset touches the manifest, so the configuration runs expect it unchanged.
        if (!config) expected[kAppManifest.toStdString()] = kDepotsDropped[0].second.toStdString();
      }
      const integrityFix::Report report =
          integrityFix::run(tree.fields, config ? kConfigs : kGameReset, tree.guard);
      EXPECT_EQ(tree.snapshot(), expected);
      EXPECT_EQ(report.done.size(), same ? 1u : 0u);
    }
  }
}

// Pins the exact words, so a change to a check box text has to be made here as well.
TEST(IntegrityFixNames, shouldBeTheCheckBoxesWords) {
  EXPECT_EQ(integrityFix::blockName(Block::Configs), "Delete mods configs");
  EXPECT_EQ(integrityFix::blockName(Block::GameConfigs), "Delete game configs");
  EXPECT_EQ(integrityFix::blockName(Block::SteamMods), "Delete and redownload all steam mods");
  EXPECT_EQ(integrityFix::blockName(Block::GameFiles), "Delete and redownload game files");
}

}  // namespace
