/*
 * Checks how the active list, from ModsConfig.xml, a save or a text handed over, is matched
 * against the installed mods. Starting or `populate` moves the records that the list names from
 * `mods` to `config` in list order, leaves unmatched entries in `diffs` and keeps the list's own
 * version in `configVer`. The tables feed lists through parameterized tests, and the expected
 * strings come from `game.labels`, where E, L and W mark the expansion, local and Workshop kinds.
 * The rest covers sources that give no list, the reason logged for it and a game whose version is
 * unknown.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "../settings/special_nodes.h"
#include "game_fixture.h"
#include "support/log_capture.h"

namespace {

using ::PrintTo;

using Kind = GameFixture::Kind;

struct Installed {
  Kind kind;
  QString folder;
  QString packageId;
  QString publishedFileId = {};
};

// `kMatchCases` copies these while the program starts, and constants of one file are set up in the
// order of their lines, so they and `k14` must stay above it.
const Installed kCore{Kind::Expansion, "Core", "ludeon.rimworld"};
const Installed kLocalHats{Kind::Local, "hats", "author.hats"};
const Installed kWorkshopHats{Kind::Workshop, "hats", "author.hats", "1111"};

// `active` follows the order of the list, `diffs` holds the entries that found no record, and
// `inactive` the records left over. `gameVersion` stands last so that cases can omit it; it is the
// version of the game, which may differ from the one inside `list`.
struct MatchCase {
  const char* title;
  std::vector<Installed> installed;
  QByteArray list;
  QStringList active;
  QStringList diffs;
  QStringList inactive;
  QByteArray gameVersion = "1.4.3704 rev724";
};

class ActiveListTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(ActiveListTest, listShouldActivateTheRecordsItNamesInItsOrder) {
  const MatchCase& c = GetParam();
  GameFixture game;
  game.writeVersion(c.gameVersion);
  for (const Installed& mod : c.installed)
    game.addMod(mod.kind, mod.folder, mod.packageId, mod.publishedFileId);
  game.writeModsConfig(c.list);
  const auto manager = game.start();
  EXPECT_EQ(game.labels(manager->config), c.active);
  EXPECT_EQ(manager->diffs, c.diffs);
  EXPECT_EQ(game.labels(manager->mods), c.inactive);
}

const QByteArray k14 = "1.4.3704 rev724";

// A list of version 1.4 matches package ids; one of version 1.0 or 0, or without a version,
// matches folder names, and for Workshop mods the published id. A record can't be taken twice: in
// the old-game case the first "3000" gets `W:wsA` by its id, the second the folder `L:3000`, and
// "x.a", a package id, stays in `diffs`. The steam mark is cut out even inside an entry, so
// "author.my_steam_tools" looks for "author.my_tools" and misses the mod of that very name.
const MatchCase kMatchCases[] = {
    {"identifiersActivateInListOrder",
     {kCore, kLocalHats, {Kind::Local, "other", "author.other"}},
     modsConfigXml(k14, {"ludeon.rimworld", "author.hats"}),
     {"E:Core", "L:hats"},
     {},
     {"L:other"}},
    {"plainIdentifierPrefersTheLocalCopy",
     {kWorkshopHats, kLocalHats},
     modsConfigXml(k14, {"author.hats"}),
     {"L:hats"},
     {},
     {"W:hats"}},
    {"steamIdentifierPrefersTheWorkshopCopy",
     {kWorkshopHats, kLocalHats},
     modsConfigXml(k14, {"author.hats_steam"}),
     {"W:hats"},
     {},
     {"L:hats"}},
    {"bothIdentifiersActivateBothCopies",
     {kWorkshopHats, kLocalHats},
     modsConfigXml(k14, {"author.hats", "author.hats_steam"}),
     {"L:hats", "W:hats"},
     {},
     {}},
    {"plainIdentifierFallsBackToTheWorkshopCopy",
     {kWorkshopHats},
     modsConfigXml(k14, {"author.hats"}),
     {"W:hats"},
     {},
     {}},
    {"steamIdentifierFallsBackToTheLocalCopy",
     {kLocalHats},
     modsConfigXml(k14, {"author.hats_steam"}),
     {"L:hats"},
     {},
     {}},
    {"steamMarkIsRemovedWhereverItStands",
     {{Kind::Local, "tools", "author.my_steam_tools"}},
     modsConfigXml(k14, {"author.my_steam_tools"}),
     {},
     {"author.my_steam_tools"},
     {"L:tools"}},
    {"letterCaseOfEntriesCounts",
     {kLocalHats},
     modsConfigXml(k14, {"Author.Hats"}),
     {},
     {"Author.Hats"},
     {"L:hats"}},
    {"blanksAroundAnEntryAreIgnored",
     {kLocalHats},
     modsConfigXml(k14, {"  author.hats \n  "}),
     {"L:hats"},
     {},
     {}},
    {"repeatedEntryTakesOneRecordAndStaysMissingOnce",
     {kLocalHats},
     modsConfigXml(k14, {"author.hats", "author.hats"}),
     {"L:hats"},
     {"author.hats"},
     {}},
    {"emptyEntryStaysMissing",
     {kLocalHats},
     modsConfigXml(k14, {"", "author.hats", "gone"}),
     {"L:hats"},
     {"", "gone"},
     {}},
    {"oldGameMatchesFolderNamesAndWorkshopIdsFirstComeFirstServed",
     {kCore, {Kind::Workshop, "wsA", "x.a", "3000"}, {Kind::Local, "3000", "x.b"}},
     modsConfigXml("1.0.2408 rev1020", {"3000", "Core", "3000", "x.a"}),
     {"W:wsA", "E:Core", "L:3000"},
     {"x.a"},
     {},
     "1.0.2408 rev1020"},
    {"listWithoutVersionMatchesFolderNames",
     {{Kind::Local, "HatsFolder", "author.hats"}, {Kind::Workshop, "777", "x.w", "888"}},
     modsConfigXml(QByteArray(), {"author.hats", "HatsFolder", "777", "888"}),
     {"L:HatsFolder", "W:777"},
     {"author.hats", "777"},
     {}},
    {"listOfVersionOneMatchesFolderNamesOnANewerGame",
     {{Kind::Local, "HatsFolder", "author.hats"}},
     modsConfigXml("1.0.2408 rev1020", {"author.hats", "HatsFolder"}),
     {"L:HatsFolder"},
     {"author.hats"},
     {}},
    {"listOfVersionZeroMatchesFolderNames",
     {{Kind::Local, "HatsFolder", "author.hats"}},
     modsConfigXml("0", {"author.hats", "HatsFolder"}),
     {"L:HatsFolder"},
     {"author.hats"},
     {}},
    {"saveModIdsNestedAnywhereAreRead",
     {kCore, {Kind::Local, "HatsFolder", "author.hats"}},
     "<savegame><meta><gameVersion>1.4.3704 rev724</gameVersion><modIds><group>"
     "<li>HatsFolder</li></group><li>Core<b>!</b></li><li>Core</li></modIds></meta></savegame>",
     {"L:HatsFolder", "E:Core"},
     {"Core!"},
     {}},
    {"listElementOfAnyCaseAnywhere",
     {kLocalHats},
     "<ModsConfigData><version>1.4.3704</version><x><ACTIVEMODS><li>author.hats</li>"
     "</ACTIVEMODS></x><activeMods><li>nope</li></activeMods></ModsConfigData>",
     {"L:hats"},
     {},
     {}},
};

INSTANTIATE_TEST_SUITE_P(Matching, ActiveListTest, ::testing::ValuesIn(kMatchCases),
                         [](const auto& info) { return std::string(info.param.title); });

struct ListVersionCase {
  const char* title;
  QByteArray list;
  std::optional<double> configVer;
};

class ListVersionTest : public ::testing::TestWithParam<ListVersionCase> {};

// Three characters are a plain cut, not a parse of the parts: "0.19.2009 rev1117" gives "0.1" and
// so 0.1, " 1.4" gives " 1." and so 1.0, and "v1.4" gives "v1.", which is no number. Code relying
// on `configVer` can't tell 0.19 from 0.1.
TEST_P(ListVersionTest, listVersionShouldBeTheNumberOfItsFirstThreeCharacters) {
  GameFixture game;
  game.writeVersion("1.4.3704 rev724");
  game.writeModsConfig(GetParam().list);
  EXPECT_EQ(game.start()->configVer, GetParam().configVer);
}

// The version counts as a direct child of a ModsConfigData root, in any letter case; deeper down
// or under a savegame root it leaves no value, the same as text that is no number.
const ListVersionCase kListVersionCases[] = {
    {"releaseVersion", modsConfigXml("1.4.3704 rev724", {}), 1.4},
    {"twoDigitMinorVersionIsCut", modsConfigXml("0.19.2009 rev1117", {}), 0.1},
    {"versionOne", modsConfigXml("1.0.2408 rev1020", {}), 1.0},
    {"leadingBlankLeavesTwoCharacters", modsConfigXml(" 1.4", {}), 1.0},
    {"shortText", modsConfigXml("2", {}), 2.0},
    {"notANumber", modsConfigXml("v1.4", {}), std::nullopt},
    {"emptyVersion", modsConfigXml("", {}), std::nullopt},
    {"noVersion", modsConfigXml(QByteArray(), {}), std::nullopt},
    {"rootInOtherCase", "<modsconfigdata><version>1.3.1</version><activeMods/></modsconfigdata>",
     1.3},
    {"versionBelowAnotherElementIsNotTheListsVersion",
     "<ModsConfigData><x><version>1.3.1</version></x><activeMods/></ModsConfigData>", std::nullopt},
    {"versionOfAnotherRootIsNotTheListsVersion",
     "<savegame><version>1.3.1</version><modIds/></savegame>", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Versions, ListVersionTest, ::testing::ValuesIn(kListVersionCases),
                         [](const auto& info) { return std::string(info.param.title); });

// The manager is started in the constructor's body because version and mods must be on disk first.
// No list is written, so each test hands over its own. `game` is declared first and so outlives
// the manager that uses its folder.
class ReadConfigTest : public ::testing::Test {
 protected:
  ReadConfigTest() {
    game.writeVersion("1.4.3704 rev724");
    game.addMod(Kind::Local, "a", "x.a");
    game.addMod(Kind::Local, "b", "x.b");
    manager = game.start();
  }

  GameFixture game;
  std::unique_ptr<ModsManager> manager;
};

TEST_F(ReadConfigTest, logRecordShouldListTheEntriesOfEverySource) {
  testsupport::LogCapture log;
  manager->populate("", QString(modsConfigXml(QByteArray(), {"a", "b"})));
  EXPECT_EQ(log.messages().last(), "ModsConfig.xml content:\n\na\nb\n");
  EXPECT_EQ(log.records().back().level, klog::Level::Info);
}

TEST_F(ReadConfigTest, emptyTextShouldReadTheFileAndNoTextNoFileShouldReadNothing) {
  const QString file = game.write("list.xml", modsConfigXml("1.4.3704 rev724", {"x.b"}));
  // `QString()` is a text that is given but empty, so the file is read instead; `std::nullopt`
  // below means no text at all.
  EXPECT_EQ(manager->read_config(file, QString()), &manager->config);
  EXPECT_EQ(game.labels(manager->config), QStringList{"L:b"});

  testsupport::LogCapture log;
  manager->populate(game.dir.filePath("none.xml"));
  // A missing file without a text is no failure: the result is still `&config`, not the `nullptr`
  // that a source with no list element gives, and no content is logged.
  EXPECT_EQ(manager->read_config(game.dir.filePath("none.xml"), std::nullopt), &manager->config);
  EXPECT_TRUE(log.messages().filter("ModsConfig.xml content").isEmpty());
  EXPECT_EQ(manager->diffs, QStringList());
}

struct UnreadableCase {
  const char* title;
  QByteArray fileContent;  // null: no file
  std::optional<QString> text;
};

class UnreadableListTest : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadableListTest, listWithoutEntriesElementShouldChangeNothing) {
  GameFixture game;
  game.writeVersion("1.4.3704 rev724");
  game.addMod(Kind::Local, "a", "x.a");
  const auto manager = game.start();
  // Gives the manager a state to lose: version 1.4 and "x.gone" in `diffs`. Without it an
  // overwrite by empty values would go unseen.
  manager->populate("", QString(modsConfigXml("1.4.3704 rev724", {"x.gone"})));
  ASSERT_EQ(manager->diffs, QStringList{"x.gone"});

  const QString path = GetParam().fileContent.isNull()
                           ? game.dir.filePath("none.xml")
                           : game.write("list.xml", GetParam().fileContent);
  manager->populate(path, GetParam().text);
  EXPECT_TRUE(manager->config.empty());
  EXPECT_EQ(manager->mods.size(), 1u);
  EXPECT_EQ(manager->diffs, QStringList{"x.gone"});
  EXPECT_EQ(manager->configVer, 1.4);
  manager->mods.clear();
  EXPECT_EQ(manager->read_config(path, GetParam().text), nullptr);
}

const UnreadableCase kUnreadableCases[] = {
    {"fileThatIsNotXml", "\x01\x02 not xml", std::nullopt},
    {"fileWithoutListElement", "<ModsConfigData><version>1.4</version></ModsConfigData>",
     std::nullopt},
    {"listElementOfAnotherName", "<ModsConfigData><mods><li>x.a</li></mods></ModsConfigData>",
     std::nullopt},
    {"emptyTextWithoutFile", QByteArray(), QString()},
    {"textWithoutListElement", QByteArray(), QString("<a><li>x.a</li></a>")},
};

INSTANTIATE_TEST_SUITE_P(Sources, UnreadableListTest, ::testing::ValuesIn(kUnreadableCases),
                         [](const auto& info) { return std::string(info.param.title); });

enum class Planted { Pipe, LinkToDevice, Folder, TextThatIsNotXml };

// What stands where the game's list should be, and the reason the log gives for it.
struct UnreadReasonCase {
  const char* title;
  Planted planted;
  const char* reason;
};

class UnreadListReasonTest : public ::testing::TestWithParam<UnreadReasonCase> {};

TEST_P(UnreadListReasonTest, theLogShouldSayWhyTheListGaveNothing) {
  const UnreadReasonCase& c = GetParam();
  GameFixture game;
  game.writeVersion("1.4.3704 rev724");
  game.addMod(Kind::Local, "a", "x.a");
  const QString path = game.dir.filePath("Config/ModsConfig.xml");
  game.dir.makeDir("Config");
  switch (c.planted) {
    case Planted::Pipe:
      // Opening a pipe to read normally blocks until something opens it to write, so the file type
      // has to be known before a blocking open; if not, this case hangs instead of failing. The
      // test is skipped where no pipe can be made.
      if (!plantSpecialFile(SpecialFile::Pipe, path, game.dir.makeDir("spare")))
        GTEST_SKIP() << "no special files here";
      break;
    case Planted::LinkToDevice:
      // Here the path is a link, so the check has to look at its target; reading an endless device
      // would never reach an end.
      if (!plantSpecialFile(SpecialFile::LinkToEndlessDevice, path, game.dir.makeDir("spare")))
        GTEST_SKIP() << "no special files here";
      break;
    case Planted::Folder: game.dir.makeDir("Config/ModsConfig.xml/inside"); break;
    case Planted::TextThatIsNotXml:
      game.dir.writeFile("Config/ModsConfig.xml", "x.a\nx.b\n");
      break;
  }
  // The capture must stand before `start()`, since the list is read and the reason logged there.
  testsupport::LogCapture log;
  const auto manager = game.start();
  EXPECT_TRUE(manager->config.empty());
  // `diffs` has no value at all, which tells "no list was read" from a list whose entries were all
  // found, where it is an empty list.
  EXPECT_FALSE(manager->diffs.has_value());
  const QStringList said = log.messages().filter("Could not read the active list");
  ASSERT_EQ(said.size(), 1) << log.messages().join('\n').toStdString();
  EXPECT_TRUE(said.first().contains(QDir::toNativeSeparators(path))) << said.first().toStdString();
  EXPECT_TRUE(said.first().contains(c.reason)) << said.first().toStdString();
}

const UnreadReasonCase kUnreadReasonCases[] = {
    {"pipe", Planted::Pipe, "not a regular file"},
    {"linkToADevice", Planted::LinkToDevice, "not a regular file"},
    {"folder", Planted::Folder, "it is a folder"},
    {"textThatIsNotXml", Planted::TextThatIsNotXml, "no activeMods or modIds element"},
};

INSTANTIATE_TEST_SUITE_P(GameList, UnreadListReasonTest, ::testing::ValuesIn(kUnreadReasonCases),
                         [](const auto& info) { return std::string(info.param.title); });

// Without a game version the list decides by its own version, so a later save
// writes the player's load order back instead of an empty list.
TEST(ActiveListWithoutGameVersionTest, listShouldBeMatchedByItsOwnVersion) {
  GameFixture game;
  game.addMod(Kind::Expansion, "Core", "ludeon.rimworld");
  game.addMod(Kind::Local, "hats", "author.hats");
  // No Version.txt and a list without a version element: the game version is unknown.
  game.writeModsConfig(modsConfigXml(QByteArray(), {"Core", "author.hats"}));
  testsupport::LogCapture log;
  const auto manager = game.start();
  ASSERT_FALSE(manager->version.has_value());
  // With no version on either side the list is matched by folder names: "Core" is one,
  // "author.hats" is a package id and stays missing.
  EXPECT_EQ(game.labels(manager->config), QStringList{"E:Core"});
  EXPECT_EQ(manager->diffs, QStringList{"author.hats"});
  EXPECT_EQ(log.records().back().level, klog::Level::Warning);

  const QString newList =
      game.write("lists/new.xml",
                 modsConfigXml("1.4.3704 rev724", {"ludeon.rimworld", "author.hats", "Core"}));
  manager->populate(newList);
  ASSERT_FALSE(manager->version.has_value());
  // The second list brings version 1.4, so package ids count now and the folder name "Core" is the
  // one that misses. The expansion was active already: its record must be free to match again when
  // a new list is read.
  EXPECT_EQ(game.labels(manager->config), (QStringList{"E:Core", "L:hats"}));
  EXPECT_EQ(manager->diffs, QStringList{"Core"});
}

}  // namespace
