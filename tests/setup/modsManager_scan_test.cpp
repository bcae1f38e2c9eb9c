/*
 * Runs the mod manager's scan on a game installation laid out by a fixture and checks the lists,
 * version, rules and log it leaves behind. The tests write files and settings through a
 * GameFixture first, then call start(), which scans and hands back the manager; some then change
 * things and call populate() to scan again. Mods named by the list file land in config, the others
 * in mods, and labels() shortens each record to a letter for its source and its folder name.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "game_fixture.h"
#include "platform/listFolder.h"
#include "setup/scanCrew.h"
#include "support/log_capture.h"

namespace {

using ::PrintTo;

using Kind = GameFixture::Kind;

// One row of the version table. A version of std::nullopt means the manager must end up with none,
// which differs from the "1.2" expected when there is no list file at all.
struct VersionCase {
  const char* title;
  // Files to write below the fixture's root; a name ending in "/" is a folder.
  std::vector<std::pair<QString, QByteArray>> files;
  QString configName;
  std::optional<QString> version;
  // Runs after the files are written and before the scan, for settings that need the fixture's own
  // paths. The default is an empty function, which the test has to check for, as calling one
  // throws std::bad_function_call.
  std::function<void(GameFixture&)> adjust = {};
};

class GameVersionTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(GameVersionTest, populateShouldFindTheListFileAndTheGameVersion) {
  const VersionCase& c = GetParam();
  GameFixture game;
  for (const auto& [relative, content] : c.files) {
    if (relative.endsWith('/'))
      game.dir.makeDir(relative);
    else
      game.write(relative, content);
  }
  if (c.adjust) c.adjust(game);
  const auto manager = game.start();
  EXPECT_EQ(manager->config_name, c.configName);
  EXPECT_EQ(manager->version, c.version);
  EXPECT_EQ(manager->game_version(), c.version);
}

// Must stay above kVersionCases: objects in one source file are initialised in order, and the rows
// copy this text while the table is built.
const QByteArray kListOf134 = modsConfigXml("1.3.3389 rev1", {});

const VersionCase kVersionCases[] = {
    {"versionFileSkipsTextBeforeTheNumberAndStopsAtTheLineEnd",
     {{"RimWorld/Version.txt", "Version 1.4.3704 rev724\r\nbuilt on a Tuesday\r\n"}},
     "ModsConfig.xml",
     "1.4.3704 rev724"},
    {"versionFileWithCarriageReturnsOnly",
     {{"RimWorld/Version.txt", "  RimWorld\r1.5.4104 rev435 \rnext"}},
     "ModsConfig.xml",
     "1.5.4104 rev435 "},
    {"versionFileNameInAnyCase",
     {{"RimWorld/VERSION.TXT", "1.4.3704 rev724"}},
     "ModsConfig.xml",
     "1.4.3704 rev724"},
    {"versionFileWithTwoPartNumberGivesWayToTheList",
     {{"RimWorld/Version.txt", "1.4"}, {"Config/ModsConfig.xml", kListOf134}},
     "ModsConfig.xml",
     "1.3.3389 rev1"},
    {"versionFileThatIsAFolderGivesWayToTheList",
     {{"RimWorld/version.txt/", {}}, {"Config/ModsConfig.xml", kListOf134}},
     "ModsConfig.xml",
     "1.3.3389 rev1"},
    {"versionFileOutsideTheCodePageGivesWayToTheList",
     {{"RimWorld/Version.txt", "1.4.3704 \x81"}, {"Config/ModsConfig.xml", kListOf134}},
     "ModsConfig.xml",
     "1.3.3389 rev1"},
    {"listVersionIsTrimmed",
     {{"Config/ModsConfig.xml",
       "<ModsConfigData><version>\n   1.4.3704 rev724\n  </version></ModsConfigData>"}},
     "ModsConfig.xml",
     "1.4.3704 rev724"},
    {"listFileStoredInOtherCaseIsUsedByItsName",
     {{"Config/modsconfig.XML", kListOf134}},
     "modsconfig.XML",
     "1.3.3389 rev1"},
    {"noVersionFileAndNoListGivesTheOldestVersion", {}, "ModsConfig.xml", "1.2"},
    {"noVersionFileAndListWithoutVersionGivesNone",
     {{"Config/ModsConfig.xml", modsConfigXml(QByteArray(), {"a"})}},
     "ModsConfig.xml",
     std::nullopt},
    {"noVersionFileAndBrokenListGivesNone",
     {{"Config/ModsConfig.xml", "this is << not a list"}},
     "ModsConfig.xml",
     std::nullopt},
    {"missingConfigurationFolderGivesDefaults",
     {},
     "ModsConfig.xml",
     "1.2",
     [](GameFixture& g) { g.setFolder("Config folder", g.dir.filePath("nowhere")); }},
    {"configurationFolderThatIsAFileGivesDefaults",
     {{"config.txt", "x"}},
     "ModsConfig.xml",
     "1.2",
     [](GameFixture& g) { g.setFolder("Config folder", g.dir.filePath("config.txt")); }},
    {"listFileThatIsAFolderIsNoList",
     {{"Config/ModsConfig.xml/", {}}},
     "ModsConfig.xml",
     std::nullopt},
};

// The title becomes part of the test's name, so it has to be unique and made of letters, digits
// and underscores, or GoogleTest rejects it.
INSTANTIATE_TEST_SUITE_P(Sources, GameVersionTest, ::testing::ValuesIn(kVersionCases),
                         [](const auto& info) { return std::string(info.param.title); });

// The game looks the bare name up in the working folder when no folder is set.
TEST(ModsManagerTest, emptyConfigurationSettingShouldReadTheListInTheWorkingFolder) {
  GameFixture game;
  game.setFolder("Config folder", "");
  game.addMod(Kind::Local, "hats", "author.hats");
  game.write("cwd/ModsConfig.xml", modsConfigXml("1.4.3704 rev724", {"author.hats"}));
  // The working folder belongs to the whole process, so it is put back right after the scan,
  // before the expectations run and before the fixture goes away.
  const QString previous = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(game.dir.filePath("cwd")));
  const auto manager = game.start();
  QDir::setCurrent(previous);
  EXPECT_EQ(manager->config_name, "ModsConfig.xml");
  EXPECT_EQ(manager->version, "1.4.3704 rev724");
  EXPECT_EQ(game.labels(manager->config), QStringList{"L:hats"});
}

// Folders with directory entries as the file system lists them.
QStringList listedFolders(const QString& folder, const QString& mark) {
  // A folder that can't be listed counts as empty here. isDir() follows links, so a link to a
  // folder is included, while plain files and dangling links drop out.
  QStringList out;
  for (const QString& name : platform::listFolder(folder).value_or(QStringList())) {
    if (QFileInfo(folder + "/" + name).isDir()) out.append(mark + name);
  }
  return out;
}

// The expected labels come from listing the same folders, not from a fixed sequence, because the
// order in which a file system returns names need not be sorted and differs between systems.
TEST(ModsManagerTest, scanShouldTakeWorkshopThenLocalThenExpansionFoldersInListingOrder) {
  GameFixture game;
  for (const char* folder : {"zeta", "alpha", "mid", "5", "Ωmega"})
    game.addMod(Kind::Workshop, folder, QString("w.") + folder);
  for (const char* folder : {"b", "a", ".hidden"})
    game.addMod(Kind::Local, folder, QString("l.") + QString(folder).remove('.'));
  game.write("RimWorld/Mods/readme.txt", "not a mod");
  game.addMod(Kind::Expansion, "Core", "ludeon.rimworld");

  const auto manager = game.start();
  const QStringList expected = listedFolders(game.modsFolder(Kind::Workshop), "W:") +
                               listedFolders(game.modsFolder(Kind::Local), "L:") +
                               QStringList{"E:Core"};
  EXPECT_EQ(game.labels(manager->mods), expected);
  // Five workshop, three local and one expansion folder make 9, with readme.txt left out. The
  // count catches a listing that came back short, which could otherwise shorten both sides alike.
  EXPECT_EQ(expected.size(), 9);
  EXPECT_TRUE(manager->config.empty());
  // With no list file diffs stays unset, which is not the same as the empty list that a list
  // without missing mods gives.
  EXPECT_FALSE(manager->diffs.has_value());
}

TEST(ModsManagerTest, scanShouldFollowLinksToFoldersAndSkipBrokenOnes) {
  GameFixture game;
  const QString elsewhere = game.addMod(Kind::Expansion, "real", "a.real");
  const QString local = game.modsFolder(Kind::Local);
  QDir().mkpath(local);
  if (!QFile::link(elsewhere, local + "/linked") ||
      !QFile::link(local + "/gone", local + "/dangling"))
    GTEST_SKIP() << "links can't be made here";
  const auto manager = game.start();
  QStringList paths;
  for (const auto& mod : manager->mods) paths.append(mod->path);
  // The record keeps the link's own path, not its target's. The same mod turns up again under the
  // expansions, where the real folder lies, and the dangling link gives no record.
  EXPECT_EQ(paths, (QStringList{QDir::toNativeSeparators(local + "/linked"), elsewhere}));
  EXPECT_EQ(manager->mods[0]->packageId, "a.real");
}

TEST(ModsManagerTest, folderSetTwiceShouldGiveEveryModTwice) {
  GameFixture game;
  game.addMod(Kind::Local, "a", "x.a");
  game.setFolder("Steam mods", game.modsFolder(Kind::Local));
  const auto manager = game.start();
  ASSERT_EQ(manager->mods.size(), 2u);
  EXPECT_EQ(manager->mods[0]->path, manager->mods[1]->path);
  // The lists hold pointers: equal paths with unequal pointers show that two records were built
  // and neither was dropped as a duplicate.
  EXPECT_NE(manager->mods[0], manager->mods[1]);
}

TEST(ModsManagerTest, emptyOrMissingFolderSettingsShouldBeSkipped) {
  GameFixture game;
  game.addMod(Kind::Expansion, "Core", "ludeon.rimworld");
  game.setFolder("Steam mods", "");
  // A path that doesn't exist is skipped like an empty setting, whereas a path that exists but is
  // a file makes the scan throw, as a later test shows.
  game.setFolder("Local mods", game.dir.filePath("no such folder"));
  const auto manager = game.start();
  EXPECT_EQ(game.labels(manager->mods), QStringList{"E:Core"});
}

TEST(ModsManagerTest, folderWithoutAboutFileShouldGiveAnInvalidRecord) {
  GameFixture game;
  game.mod(Kind::Local, "empty").withoutAbout().file("About/Preview.png", "x").build();
  const auto manager = game.start();
  ASSERT_EQ(manager->mods.size(), 1u);
  EXPECT_EQ(manager->mods[0]->packageId, "UNKNOWN");
  EXPECT_FALSE(manager->mods[0]->isValid());
}

TEST(ModsManagerTest, modsFolderThatCantBeListedShouldFailTheScanWithNothingKept) {
  GameFixture game;
  game.addMod(Kind::Workshop, "w", "x.w");
  game.addMod(Kind::Local, "l", "x.l");
  game.writeModsConfig(modsConfigXml("1.4.3704 rev724", {"x.l"}));
  const auto manager = game.start();
  // The first scan has to fill the lists, since finding them empty after the failed one would
  // otherwise prove nothing.
  ASSERT_EQ(manager->config.size(), 1u);

  game.setFolder("Expansions", game.write("not a folder", "x"));
  // The workshop and local folders are still readable here, yet their mods aren't kept either: a
  // failure in one folder empties both lists.
  EXPECT_THROW(manager->populate(), std::runtime_error);
  EXPECT_TRUE(manager->mods.empty());
  EXPECT_TRUE(manager->config.empty());
  EXPECT_THROW(game.start(), std::runtime_error);
}

TEST(ModsManagerTest, everyRecordShouldCarryTheRulesAndVersionOfItsScan) {
  GameFixture game;
  game.writeVersion("1.4.3704 rev724");
  game.write(
      "home/AppData/LocalLow/Kolvanix Mod Manager/userCreatedRules.json",
      R"({"x.a": {"loadAfter": {"x.b": {"name": [], "comment": ["c"]}}, "loadBefore": {}}})");
  for (const char* folder : {"a", "b", "c"})
    game.addMod(Kind::Local, folder, QString("x.") + folder);
  const auto manager = game.start();
  ASSERT_EQ(manager->mods.size(), 3u);
  for (const auto& mod : manager->mods) {
    EXPECT_EQ(mod->game_version, "v1.4");
    // Compared by address: the records of a scan share the manager's own rules object instead of
    // holding copies.
    EXPECT_EQ(mod->rules.get(), manager->rules.get());
  }
  for (const auto& mod : manager->mods)
    EXPECT_EQ(mod->loadAfter, mod->packageId == "x.a" ? QStringList{"x.b"} : QStringList());
}

// The records are built on a pool, in the foreground or leaving a processor to the window
// thread, which may lend itself to the scan meanwhile; what the log shows must not depend on it.
enum class ScanWay { Foreground, Background, BackgroundWithLentThread };

class ScanLog : public ::testing::TestWithParam<ScanWay> {};

TEST_P(ScanLog, scanShouldLogTheRecordsInCollectionOrderBeforeTheList) {
  GameFixture game;
  for (int i = 0; i < 64; ++i)
    game.addMod(Kind::Local, QString("m%1").arg(i), QString("x.m%1").arg(i));
  game.writeModsConfig(modsConfigXml("1.4.3704 rev724", {"x.m3"}));
  testsupport::LogCapture log;
  std::unique_ptr<ModsManager> manager;
  if (GetParam() == ScanWay::BackgroundWithLentThread) {
    // The lender's lambda holds the crew by reference, so the crew is declared first and outlives
    // the thread. close() comes before join(), since join() waits until lend() has returned.
    ScanCrew crew;
    std::thread lender([&crew] { crew.lend(); });
    manager = game.start(ModsManager::Scan::Background, &crew);
    crew.close();
    lender.join();
  } else {
    manager = game.start(GetParam() == ScanWay::Foreground ? ModsManager::Scan::Foreground
                                                           : ModsManager::Scan::Background);
  }
  QStringList expected;
  QStringList expectedLabels;
  // Collection order is listing order, which need not be m0, m1, m2. m3 is logged like the others,
  // but as the list names it, it is missing from the inactive labels.
  for (const QString& folder : listedFolders(game.modsFolder(Kind::Local), "")) {
    expected.append("Mod initialized: " + folder + " (x." + folder + ")");
    if (folder != "m3") expectedLabels.append("L:" + folder);
  }
  expected.append("ModsConfig.xml content:\n\nx.m3\n");
  EXPECT_EQ(log.messages(), expected);
  EXPECT_EQ(game.labels(manager->mods), expectedLabels);
}

INSTANTIATE_TEST_SUITE_P(ModsManagerTest, ScanLog,
                         ::testing::Values(ScanWay::Foreground, ScanWay::Background,
                                           ScanWay::BackgroundWithLentThread),
                         [](const auto& info) {
                           switch (info.param) {
                             case ScanWay::Foreground: return std::string("foreground");
                             case ScanWay::Background: return std::string("background");
                             case ScanWay::BackgroundWithLentThread: break;
                           }
                           return std::string("backgroundWithLentThread");
                         });

TEST(ModsManagerTest, populateShouldGiveNewListsAndLeaveEarlierCopiesAlone) {
  GameFixture game;
  game.writeVersion("1.4.3704 rev724");
  game.addMod(Kind::Local, "a", "x.a");
  game.addMod(Kind::Local, "b", "x.b");
  game.writeModsConfig(modsConfigXml("1.4.3704 rev724", {"x.a"}));
  const auto manager = game.start();
  // Copying a ModList copies pointers, not records, so this copy stays a true picture of the
  // earlier state only if populate() builds new records instead of editing the old ones in place.
  const ModsManager::ModList undoBase = manager->config;
  const ModsManager::ModList inactiveBefore = manager->mods;

  manager->populate();
  ASSERT_EQ(undoBase.size(), 1u);
  ASSERT_EQ(manager->config.size(), 1u);
  EXPECT_NE(manager->config[0], undoBase[0]);
  EXPECT_EQ(manager->config[0]->path, undoBase[0]->path);
  EXPECT_EQ(inactiveBefore.size(), 1u);
  EXPECT_EQ(game.labels(manager->mods), QStringList{"L:b"});
}

TEST(ModsManagerTest, populateShouldBringBackTheUsersRulesAfterASwitch) {
  GameFixture game;
  game.write("home/AppData/LocalLow/Kolvanix Mod Manager/userCreatedRules.json",
             R"({"x.a": {"loadAfter": {}, "loadBefore": {}}})");
  const auto manager = game.start();
  auto community = std::make_shared<RulesRecord>(RulesRecord::parse(R"({"c.c": {}})"));
  manager->updateCustomDB(community, "Community");
  // Pointers are compared here, as the manager takes over the given object. After populate() the
  // contents are compared, because the user's rules are read from their file again.
  EXPECT_EQ(manager->rules, community);
  manager->populate();
  EXPECT_EQ(*manager->rules, RulesRecord::parse(R"({"x.a": {"loadAfter": {}, "loadBefore": {}}})"));
}

TEST(ModsManagerTest, populateShouldReadGivenTextOrFileAndKeepTheLastListWhenThereIsNone) {
  GameFixture game;
  game.writeVersion("1.4.3704 rev724");
  game.addMod(Kind::Local, "a", "x.a");
  game.addMod(Kind::Local, "b", "x.b");
  const auto manager = game.start();
  EXPECT_FALSE(manager->diffs.has_value());
  EXPECT_FALSE(manager->configVer.has_value());

  // Text wins over the configuration folder's file.
  game.writeModsConfig(modsConfigXml("1.4.3704 rev724", {"x.a"}));
  // x.b is found, x.gone is not and goes to diffs, and "1.3.3389 rev1" is reduced to 1.3. The file
  // written just before names x.a, which must not show up.
  manager->populate("", QString(modsConfigXml("1.3.3389 rev1", {"x.b", "x.gone"})));
  EXPECT_EQ(game.labels(manager->config), QStringList{"L:b"});
  EXPECT_EQ(manager->diffs, QStringList{"x.gone"});
  EXPECT_EQ(manager->configVer, 1.3);

  // A picked list file.
  const QString picked = game.write("lists/picked.xml", modsConfigXml("1.4.1 x", {"x.a", "x.b"}));
  manager->populate(picked);
  EXPECT_EQ(game.labels(manager->config), (QStringList{"L:a", "L:b"}));
  EXPECT_EQ(manager->diffs, QStringList());

  // No file and no text: nothing read, the last list's findings stay.
  manager->populate(game.dir.filePath("lists/none.xml"));
  EXPECT_TRUE(manager->config.empty());
  // Without a list both mods are inactive, while the empty diffs and the 1.4 taken from "1.4.1 x"
  // are left over from the picked file.
  EXPECT_EQ(manager->mods.size(), 2u);
  EXPECT_EQ(manager->diffs, QStringList());
  EXPECT_EQ(manager->configVer, 1.4);
}

}  // namespace
