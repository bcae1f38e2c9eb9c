/*
 * Checks how lists of active and inactive mods become the game's ModsConfig file. buildModList
 * turns a game version and both lists into text lines, repeated identifiers and paths; modListText
 * joins the lines for comparison, and modListFileBytes makes the bytes for the disk.
 * writeModsConfig stores them after backing up the previous file, writeModListFile without a
 * backup. A table covers the content, a fixture with a temporary folder covers the files, and the
 * last test sends a written list back through the mods manager.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <memory>
#include <optional>
#include <vector>

#include "game_fixture.h"
#include "rmods/mod.h"
#include "setup/modListWriter.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace {

using ::PrintTo;
using loadOrder::buildModList;
using loadOrder::modListText;
using ModPtr = std::shared_ptr<Mod>;
using Mods = std::vector<ModPtr>;

const QString kWorkshop = QStringLiteral("/games/Steam/steamapps/workshop/content/294100/");
const QString kLocal = QStringLiteral("/games/RimWorld/Mods/");
const QString kData = QStringLiteral("/games/RimWorld/Data/");

ModPtr workshop(const QString& code, const QString& packageId) {
  return Mod::fromValues(
      {.path = kWorkshop + code, .steam = true, .code = code, .packageId = packageId});
}
// No code is set, so the form for version 1.0 has to take the name to write from the folder:
// "Hats" for ".../Mods/Hats".
ModPtr local(const QString& folder, const QString& packageId) {
  return Mod::fromValues({.path = kLocal + folder, .packageId = packageId});
}
// Differs from local() in the folder alone. Ideology under Mods isn't expected among the known
// expansions despite its "ludeon.rimworld" identifier, so it is the Data folder that makes a mod
// official.
ModPtr official(const QString& folder, const QString& packageId) {
  return Mod::fromValues({.path = kData + folder, .packageId = packageId});
}

// Entries go in unescaped, so a case with markup must pass the escaped form it expects, such as
// "&amp;" for "&".
QString listText(const QString& version, const QStringList& active, const QStringList& known) {
  QString text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ModsConfigData>\n    <version>" +
                 version + "</version>\n    <activeMods>\n";
  for (const QString& entry : active) text += "        <li>" + entry + "</li>\n";
  text += "    </activeMods>\n    <knownExpansions>\n";
  for (const QString& entry : known) text += "        <li>" + entry + "</li>\n";
  return text + "    </knownExpansions>\n</ModsConfigData>\n";
}

struct GoldenCase {
  // Becomes part of the test's name, so it must be unique and made of letters and digits.
  const char* title;
  std::optional<QString> version;
  Mods active;
  Mods inactive;
  QString text;
  // The identifiers of each further active copy, without the Steam mark. Cases that expect none
  // leave it out.
  QStringList repeats = {};
};

class GoldenModListTest : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenModListTest, listShouldBeWrittenInTheGameFormat) {
  const GoldenCase& c = GetParam();
  const auto list = buildModList(c.version, c.active, c.inactive);
  EXPECT_EQ(modListText(list.lines), c.text);
  EXPECT_EQ(list.repeats, c.repeats);
  QStringList paths;
  for (const auto& mod : c.active) paths << mod->path;
  // The paths cover the active mods alone, in list order and with repeats kept.
  EXPECT_EQ(list.paths, paths);
}

// The version picks the form of the entries: 1.0 writes Workshop ids and folder names, 1.1 already
// writes package identifiers. Hence a case on either side of that border.
const QString k10 = QStringLiteral("1.0.2408 rev1000");
const QString k11 = QStringLiteral("1.1.2610 rev576");
const QString k14 = QStringLiteral("1.4.3704 rev724");

// Objects at namespace scope in one source are initialised from top to bottom. These read the
// folder constants above and are read by the table below, so the order of the three groups must
// stay.
const auto kCore = official("Core", "ludeon.rimworld");
const auto kRoyalty = official("Royalty", "ludeon.rimworld.royalty");
const auto kBiotech = official("Biotech", "ludeon.rimworld.biotech");
const auto kHarmony = workshop("2009463077", "brrainz.harmony");
const auto kLocalHats = local("Hats", "author.hats");
const auto kWorkshopHats = workshop("1111", "author.hats");
const auto kOtherHats = workshop("2222", "author.hats");

// The mark "_steam" goes on a Workshop mod when a local mod with the same identifier is in either
// list; two Workshop copies alone get none. Repeats are counted without the mark, so three active
// copies of author.hats give two repeats. In the 1.0 form the twins are written as "1111" and
// "Hats", and no repeats are reported. Known expansions name the inactive official mods first,
// then the active ones: Royalty, then Core and Biotech.
const GoldenCase kGoldenCases[] = {
    {"versionOneZeroWritesWorkshopIdsAndFolderNames",
     k10,
     {kCore, kHarmony, kLocalHats},
     {},
     listText(k10, {"Core", "2009463077", "Hats"}, {"ludeon.rimworld"})},
    {"versionOneOneWritesPackageIdentifiers",
     k11,
     {kCore, kHarmony, kLocalHats},
     {},
     listText(k11, {"ludeon.rimworld", "brrainz.harmony", "author.hats"}, {"ludeon.rimworld"})},
    {"workshopModWithAnInactiveLocalTwinGetsTheSteamMark",
     k14,
     {kWorkshopHats},
     {kLocalHats},
     listText(k14, {"author.hats_steam"}, {})},
    {"twoWorkshopCopiesGetNoMarkButAreRepeats",
     k14,
     {kWorkshopHats, kOtherHats},
     {},
     listText(k14, {"author.hats", "author.hats"}, {}),
     {"author.hats"}},
    {"activeTwinsAreRepeatsAndStillWritten",
     k14,
     {kWorkshopHats, kLocalHats, kOtherHats},
     {},
     listText(k14, {"author.hats_steam", "author.hats", "author.hats_steam"}, {}),
     {"author.hats", "author.hats"}},
    {"versionOneZeroLooksForNoRepeats",
     k10,
     {kWorkshopHats, kLocalHats},
     {},
     listText(k10, {"1111", "Hats"}, {})},
    {"knownExpansionsListInactiveOfficialModsFirstWithTheCore",
     k14,
     {kCore, kBiotech, kHarmony},
     {kRoyalty, kLocalHats, local("Ideology", "ludeon.rimworld.ideology")},
     listText(k14, {"ludeon.rimworld", "ludeon.rimworld.biotech", "brrainz.harmony"},
              {"ludeon.rimworld.royalty", "ludeon.rimworld", "ludeon.rimworld.biotech"})},
    {"emptyListsGiveEmptyElements",
     k14,
     {},
     {},
     "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ModsConfigData>\n    <version>" + k14 +
         "</version>\n    <activeMods>\n    </activeMods>\n    <knownExpansions>\n    "
         "</knownExpansions>\n</ModsConfigData>\n"},
    {"markupInValuesIsEscaped",
     "1.4 <beta> & co",
     {local("Tom & Jerry <2>", "tom&jerry.<two>")},
     {},
     listText("1.4 &lt;beta&gt; &amp; co", {"tom&amp;jerry.&lt;two&gt;"}, {})},
    {"markupInFolderNamesOfTheOneZeroFormIsEscaped",
     k10,
     {local("Tom & Jerry", "tom.jerry")},
     {},
     listText(k10, {"Tom &amp; Jerry"}, {})},
};

INSTANTIATE_TEST_SUITE_P(, GoldenModListTest, ::testing::ValuesIn(kGoldenCases),
                         [](const auto& info) { return std::string(info.param.title); });

TEST(ModListText, unreadableGameVersionShouldTakeThePackageIdentifierFormAndBeLogged) {
  for (const std::optional<QString>& version :
       {std::optional<QString>(QStringLiteral("beta 7")), std::optional<QString>()}) {
    // Made anew for each version, so the count of one record below belongs to this round.
    testsupport::LogCapture log;
    const auto list = buildModList(version, Mods{kHarmony}, {});
    EXPECT_EQ(list.lines[4], "        <li>brrainz.harmony</li>");
    // The unreadable version is still written as given, and a missing one leaves the element
    // empty.
    EXPECT_EQ(list.lines[2], "    <version>" + version.value_or(QString()) + "</version>");
    // An assertion that ends the test, because the next lines index the first record.
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].level, klog::Level::Warning);
    EXPECT_TRUE(log.messages()[0].contains("Game version unreadable"));
  }
}

TEST(ModListText, textModeShouldSplitIntoTheFormatsLinesWithAnEmptyLastPiece) {
  const auto list = buildModList(k14, Mods{kCore, kHarmony}, {});
  const QStringList pieces = modListText(list.lines).split(QLatin1Char('\n'));
  // Eleven lines, each closed by a line feed, split into twelve pieces, the last one empty.
  ASSERT_EQ(pieces.size(), 12);
  EXPECT_EQ(pieces.mid(0, 11), list.lines);
  EXPECT_EQ(pieces.last(), QString());
  EXPECT_EQ(list.lines,
            QStringList({"<?xml version=\"1.0\" encoding=\"utf-8\"?>", "<ModsConfigData>",
                         "    <version>" + k14 + "</version>", "    <activeMods>",
                         "        <li>ludeon.rimworld</li>", "        <li>brrainz.harmony</li>",
                         "    </activeMods>", "    <knownExpansions>",
                         "        <li>ludeon.rimworld</li>", "    </knownExpansions>"}) +
                QStringList{"</ModsConfigData>"});
}

TEST(DuplicateFinder, shouldListEachFurtherCopyWithoutTheSteamMark) {
  // Traced: the first "a" and "b_steam" are new, then "a", "b" and "a_steam" each meet an earlier
  // copy once the mark is gone. That gives a, b, a, in the order they are met. The next check
  // shows that identifiers differing in case aren't duplicates.
  EXPECT_EQ(loadOrder::findDuplicates({"a", "b_steam", "a", "b", "c", "a_steam"}),
            QStringList({"a", "b", "a"}));
  EXPECT_EQ(loadOrder::findDuplicates({"a", "A"}), QStringList());
  EXPECT_EQ(loadOrder::duplicatesMessage({}), QString());
  EXPECT_EQ(loadOrder::duplicatesMessage({"x.y", "x.y", "z"}),
            "There are mods that have the same packageId: \nx.y\nx.y\nz\n\nThat will cause issues. "
            "Deactivate one or more mods with the same packageId.");
  EXPECT_EQ(loadOrder::kDuplicatesTitle, "Duplicate packageIds");
}

TEST(ModListMessages, statusAndWrongPathsShouldReadAsTheUserSeesThem) {
  // The whole path goes in, but the status names just its last part.
  EXPECT_EQ(loadOrder::savedStatus(QDir::toNativeSeparators("/c/config/ModsConfig.xml")),
            "[OK] Config file (ModsConfig.xml) saved!");
  EXPECT_EQ(loadOrder::kWrongPathsTitle, "Wrong pathes");
  EXPECT_EQ(loadOrder::wrongPathsText("G", "C", "M"),
            "Game folder: G<br>Config folder: C<br>Mods folder: M<br><br>One or several paths "
            "might be wrong setup. You may need to change paths in Kolvanix upper block, use "
            "'...' buttons or right-click on them to clear fields.");
}

// --- files ---

class ModListFiles : public ::testing::Test {
 protected:
  QString config() const { return dir.filePath("Config/ModsConfig.xml"); }
  QString backup() const { return dir.filePath("Config/backup_ModsConfig.xml"); }
  // Folder and file name are passed apart. The backup is expected in the same folder, under the
  // same name with "backup_" in front.
  void save(const QByteArray& content) const {
    loadOrder::writeModsConfig(QDir::toNativeSeparators(dir.filePath("Config")), "ModsConfig.xml",
                               content);
  }

  testsupport::TempDir dir;
};

TEST_F(ModListFiles, savesShouldKeepThePreviousFileAsTheBackup) {
  dir.writeFile("Config/ModsConfig.xml", "game's own");
  save("first");
  EXPECT_EQ(testsupport::readFileBytes(config()), "first");
  EXPECT_EQ(testsupport::readFileBytes(backup()), "game's own");
  // The backup goes back one save only: after the second save it holds "first", and the file from
  // before both saves is gone.
  save("second");
  EXPECT_EQ(testsupport::readFileBytes(config()), "second");
  EXPECT_EQ(testsupport::readFileBytes(backup()), "first");
}

TEST_F(ModListFiles, firstSaveWithoutAGameFileShouldWriteNoBackup) {
  // The folder is made but left empty, so there is nothing to back up and the save must still
  // succeed.
  dir.makeDir("Config");
  save("first");
  EXPECT_EQ(testsupport::readFileBytes(config()), "first");
  EXPECT_FALSE(QFile::exists(backup()));
}

TEST_F(ModListFiles, backupThatCantBeWrittenShouldLeaveTheGamesFileAsItWas) {
  dir.writeFile("Config/ModsConfig.xml", "game's own");
  // A folder under the backup's name makes writing the backup fail on any platform. The game's
  // file must still be whole afterwards, which requires the backup to be written before that file
  // is touched.
  dir.makeDir("Config/backup_ModsConfig.xml");
  try {
    save("new");
    // Reached when save throws nothing; it fails the test and leaves it at once.
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    const QString what = QString::fromStdString(e.what());
    EXPECT_TRUE(what.contains(QDir::toNativeSeparators(backup()))) << e.what();
    EXPECT_TRUE(what.contains("cannot write")) << e.what();
  }
  EXPECT_EQ(testsupport::readFileBytes(config()), "game's own");
}

TEST_F(ModListFiles, gameFileThatCantBeReadShouldStopTheSaveNamingIt) {
  // Here a folder stands where the game's file should be, so reading the old content fails. The
  // save has to stop at that point, before a backup appears.
  dir.makeDir("Config/ModsConfig.xml");
  try {
    save("new");
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_TRUE(QString::fromStdString(e.what()).contains(QDir::toNativeSeparators(config())))
        << e.what();
  }
  EXPECT_FALSE(QFile::exists(backup()));
}

TEST_F(ModListFiles, listFileShouldBeWrittenWithoutBackupAndLeaveTheGamesFile) {
  dir.writeFile("Config/ModsConfig.xml", "game's own");
  dir.writeFile("Lists/mine.xml", "old list");
  const QString list = QDir::toNativeSeparators(dir.filePath("Lists/mine.xml"));
  loadOrder::writeModListFile(list, "new list");
  EXPECT_EQ(testsupport::readFileBytes(list), "new list");
  // The folder must hold the list and nothing else: no backup and no temporary file left from
  // writing.
  EXPECT_EQ(QDir(dir.filePath("Lists")).entryList(QDir::Files), QStringList{"mine.xml"});
  EXPECT_EQ(testsupport::readFileBytes(config()), "game's own");
  EXPECT_FALSE(QFile::exists(backup()));
  EXPECT_EQ(loadOrder::savedStatus(list), "[OK] Config file (mine.xml) saved!");
}

TEST(ModListFileBytes, shouldBeUtf8WithThePlatformsLineEnds) {
  const QByteArray end = QSysInfo::productType() == "windows" ? "\r\n" : "\n";
  // The accented letter takes two bytes in UTF-8, C3 A9. The last line gets a line end too.
  EXPECT_EQ(loadOrder::modListFileBytes({"a\u00e9", "b"}), "a\xc3\xa9" + end + "b" + end);
}

TEST(ModListReadBack, identifierWithAnAmpersandShouldReadBackThroughTheModsManager) {
  using Kind = GameFixture::Kind;
  GameFixture game;
  game.writeVersion("1.4.3704 rev724");
  game.addMod(Kind::Expansion, "Core", "ludeon.rimworld");
  game.addMod(Kind::Local, "tj", "tom&jerry.<two>");
  // The same identifier as the local mod, so the written list must mark the Workshop copy for the
  // two to be told apart when it is read back.
  game.addMod(Kind::Workshop, "tj", "tom&jerry.<two>", "3333");
  game.writeModsConfig(modsConfigXml("1.4.3704 rev724", {}));
  auto manager = game.start();
  ASSERT_EQ(manager->mods.size(), 3u);

  // Everything installed is passed as active, in the manager's own order, which the labels below
  // then expect to find again.
  const auto list = buildModList(manager->version, manager->mods, {});
  loadOrder::writeModsConfig(game.configFolder(), manager->config_name,
                             loadOrder::modListFileBytes(list.lines));
  // Reads the file just written. If "&amp;" or "&lt;" came back undecoded, the entries would match
  // no installed identifier and both tj mods would be missing from the config list.
  manager->populate();
  EXPECT_EQ(game.labels(manager->config), QStringList({"W:tj", "L:tj", "E:Core"}));
  EXPECT_EQ(manager->diffs, QStringList());
}

}  // namespace
