/*
 * Writes small mod folders into a temporary directory, builds a Mod record from each, and compares
 * its fields with what the files declare. Most checks are rows of three ModCase tables: writeMod
 * puts the row's files on disk, one parameterised test builds the record, and the row's own lambda
 * inspects it. The later tests stand alone and cover merging outside load rules, database
 * dependencies, flags, text forms, logging, and folders that change or hold pipes and devices.
 * Tests that capture log lines install a sink through klog::setSink and must clear it again,
 * because the sink refers to their local lists.
 */
#include "rmods/mod.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <ostream>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "utils/runtime/log.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

const char* const kWorkshopPage = "https://steamcommunity.com/sharedfiles/filedetails/?id=";
const char* const kStorePage = "https://store.steampowered.com/app/";

struct File {
  QString path;  // relative to the mod folder
  // Raw bytes, so a case can hold text that is not valid UTF-8 or that has exact line ends.
  QByteArray content;
};

// The root element is a parameter because its name decides whether name, author and description
// are read: "modmetadata" in another letter case still counts, "Defs" does not.
QByteArray about(const QByteArray& body, const QByteArray& root = "ModMetaData") {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<" + root + ">\n" + body + "\n</" + root +
         ">\n";
}

// Rows fill the fields by position, so the field order matters: a row that changes only the folder
// must still spell out workshop, gameVersion and override before it. Reordering fields would
// silently change the meaning of the rows.
struct ModCase {
  const char* title;
  std::vector<File> files = {};
  // Receives the path as well, since the temporary directory is known only when the test runs and
  // image paths are compared in full.
  std::function<void(const Mod&, const QString& modPath)> check = {};
  // Chooses the parent folder in writeMod and is also the value expected in the record's steam
  // flag.
  bool workshop = true;
  // The record turns this into a key of "v" plus the first three characters: "1.4.3901 rev567"
  // gives "v1.4", and "1.10.2" gives "v1.1". An empty string or nullopt gives no key, and the
  // ByVersion elements are then read by position.
  std::optional<QString> gameVersion = QStringLiteral("1.4.3901 rev567");
  // When true, the code is the folder name even if PublishedFileId.txt holds digits.
  bool override = false;
  // The default consists of digits, so cases that test the fallback to the folder name can expect
  // it as a Workshop code.
  const char* folder = "2009463077";
};

// Where the mods manager finds Workshop mods, spelled with the platform's separator.
QString workshopFolder(const testsupport::TempDir& dir) {
  return QDir::toNativeSeparators(dir.path() + "/Steam/steamapps/workshop/content/294100");
}

// Returns the same spelling of the path that the tests hand to Mod, because the record is expected
// to keep it unchanged.
QString writeMod(const testsupport::TempDir& dir, const ModCase& c) {
  const QString parent = c.workshop ? workshopFolder(dir) : dir.path() + "/Mods";
  const QString modPath = parent + QDir::separator() + c.folder;
  // Creates the mod folder itself first, so it exists even for a case that lists no files.
  QDir().mkpath(modPath);
  // The file path is made relative to the temporary directory, which is the form writeFile is
  // given throughout these tests.
  for (const File& f : c.files)
    dir.writeFile(QDir(dir.path()).relativeFilePath(modPath + "/" + f.path), f.content);
  return modPath;
}

class ModFolderTest : public ::testing::TestWithParam<ModCase> {};

// The title becomes part of the test name, so it must be unique within its table and use only
// characters GoogleTest accepts there, such as letters and digits.
std::string caseName(const ::testing::TestParamInfo<ModCase>& info) {
  return info.param.title;
}

}  // namespace

// Runs once per table row. The temporary directory lives until the row's check has returned, so
// the files are still there while the record is inspected.
TEST_P(ModFolderTest, recordShouldHoldWhatTheFolderDeclares) {
  const ModCase& c = GetParam();
  testsupport::TempDir dir;
  const QString modPath = writeMod(dir, c);
  // No outside rules are passed, so in these cases the load lists hold only what the mod's own
  // files declare.
  const Mod mod(modPath, nullptr, c.gameVersion, c.override);
  EXPECT_EQ(mod.path, modPath);
  EXPECT_EQ(mod.steam, c.workshop);
  c.check(mod, modPath);
}

// Identity: Workshop id, folder name, files found in any letter case.
const ModCase kIdentityCases[] = {
    {"publishedFileIdWithSpacesGivesTheWorkshopId",
     {{"About/About.xml", about("<name>A</name><packageId>a.a</packageId>")},
      {"About/PublishedFileId.txt", "  1234567890\n"}},
     [](const Mod& m, const QString&) {
       // Spaces before the digits and the line end after them are dropped, and the Workshop
       // address is built from the same number.
       EXPECT_EQ(m.code, "1234567890");
       EXPECT_EQ(m.url, QString(kWorkshopPage) + "1234567890");
       EXPECT_FALSE(m.local_code.has_value());
     }},
    {"firstRunOfDigitsWins",
     {{"About/PublishedFileId.txt", "id 42 then was 17"}},
     [](const Mod& m, const QString&) { EXPECT_EQ(m.code, "42"); }},
    {"digitsOfAnotherScriptCount",
     {{"About/PublishedFileId.txt", "\xd9\xa1\xd9\xa2x9"}},
     [](const Mod& m, const QString&) {
       // The bytes are two Arabic-Indic digits in UTF-8. They count as digits and are kept as
       // written, not turned into 1 and 2. The run stops at "x", so the 9 is left out.
       EXPECT_EQ(m.code, QString::fromUtf8("\xd9\xa1\xd9\xa2"));
     }},
    {"publishedFileIdWithoutDigitsGivesTheFolderName",
     {{"About/PublishedFileId.txt", "none here"}},
     [](const Mod& m, const QString&) {
       // With no digits in the id file, the folder name serves as the code, and the address is
       // still built from it.
       EXPECT_EQ(m.code, "2009463077");
       EXPECT_EQ(m.url, QString(kWorkshopPage) + "2009463077");
     },
     true,
     std::nullopt,
     false,
     "2009463077"},
    {"publishedFileIdThatIsNotUtf8GivesTheFolderName",
     {{"About/PublishedFileId.txt",
       "\xff\xfe"
       "123"}},
     [](const Mod& m, const QString&) { EXPECT_EQ(m.code, "MyWorkshopCopy"); },
     true,
     std::nullopt,
     false,
     "MyWorkshopCopy"},
    {"publishedFileIdInOtherLetterCaseIsFoundSecond",
     {{"About/publishedfileid.TXT", "777\n"}},
     [](const Mod& m, const QString&) { EXPECT_EQ(m.code, "777"); }},
    {"overrideGivesTheFolderName",
     {{"About/PublishedFileId.txt", "1234567890"}},
     [](const Mod& m, const QString&) { EXPECT_EQ(m.code, "Folder"); },
     true,
     std::nullopt,
     true,
     "Folder"},
    {"localModIsKnownByItsFolderName",
     {{"About/About.xml", about("<name>Mine</name><packageId>me.mine</packageId>")},
      {"About/PublishedFileId.txt", "1234567890"}},
     [](const Mod& m, const QString&) {
       // A local mod ignores the number in its PublishedFileId.txt: code and local_code are both
       // the folder name, and there is no web address.
       EXPECT_EQ(m.code, "MyMod");
       EXPECT_EQ(m.local_code, "MyMod");
       EXPECT_EQ(m.url, "");
       EXPECT_EQ(m.steam_str(), "Local");
     },
     false,
     std::nullopt,
     false,
     "MyMod"},
    {"filesInOtherLetterCaseAreFoundAsSpelled",
     {{"About/ABOUT.XML", about("<name>Upper</name><packageId>Up.Per</packageId>")},
      {"About/PREVIEW.PNG", "png"},
      {"About/MANIFEST.XML", "<Manifest><version>2.0</version></Manifest>"}},
     [](const Mod& m, const QString& p) {
       EXPECT_EQ(m.name, "Upper");
       EXPECT_EQ(m.packageId, "up.per");
       // The path must carry the spelling found on disk, or the image could not be opened on a
       // file system that tells letter cases apart.
       EXPECT_EQ(m.image, QDir::toNativeSeparators(p + "/About/PREVIEW.PNG"));
       EXPECT_EQ(m.m_version, "2.0");
     }},
    {"noAboutFolderGivesAnInvalidRecordOfUnknowns",
     {{"Textures/a.png", "png"}},
     [](const Mod& m, const QString&) {
       // Without an About folder nothing is derived, so even packageId stays "UNKNOWN". Compare
       // the cases where the folder exists but gives no metadata: there an id is generated.
       for (const QString& field :
            {m.image, m.name, m.version, m.authors, m.desc, m.packageId, m.m_version})
         EXPECT_EQ(field, "UNKNOWN");
       EXPECT_TRUE(m.dependOn.isEmpty());
       EXPECT_TRUE(m.loadAfter.isEmpty() && m.loadBefore.isEmpty() &&
                   m.incompatibleWith_original.isEmpty());
       // The key is missing although this case does pass a game version.
       EXPECT_FALSE(m.game_version.has_value());
       EXPECT_EQ(m.code, "2009463077");
       EXPECT_FALSE(m.isValid());
       EXPECT_FALSE(m.isOfficial());
     }},
    {"aboutFolderWithoutAboutXmlStillFindsTheImage",
     {{"About/Preview.png", "png"}, {"About/PublishedFileId.txt", "55"}},
     [](const Mod& m, const QString& p) {
       // The image and the id file are looked up independently of About.xml, so its absence costs
       // only the metadata.
       EXPECT_EQ(m.name, "UNKNOWN");
       EXPECT_EQ(m.image, QDir::toNativeSeparators(p + "/About/Preview.png"));
       EXPECT_EQ(m.code, "55");
     }},
    {"aboutXmlThatIsAFolderGivesFallbacks",
     {{"About/About.xml/inner.xml", about("<name>Inner</name>")}},
     [](const Mod& m, const QString&) {
       EXPECT_EQ(m.name, "UNKNOWN");
       // This matches the generated form with nothing to work from: an empty author, "none" for
       // the missing description, a dot, then the name "UNKNOWN" in lower case.
       EXPECT_EQ(m.packageId, "none.unknown");
       EXPECT_EQ(m.version, "UNKNOWN");
     }},
    {"rootInLowerCaseIsTheMetadata",
     {{"About/About.xml", about("<name>Low</name>", "modmetadata")}},
     [](const Mod& m, const QString&) { EXPECT_EQ(m.name, "Low"); }},
    {"rootInUpperCaseIsTheMetadata",
     {{"About/About.xml", about("<name>High</name>", "MODMETADATA")}},
     [](const Mod& m, const QString&) { EXPECT_EQ(m.name, "High"); }},
    {"rootOfAnotherNameGivesFallbacks",
     {{"About/About.xml",
       about("<name>X</name><author>Y</author><description>Z</description>", "Defs")}},
     [](const Mod& m, const QString&) {
       // The elements are present but sit under the wrong root, so none of their values may leak
       // into the record.
       EXPECT_EQ(m.name, "UNKNOWN");
       EXPECT_EQ(m.authors, "");
       EXPECT_EQ(m.desc, "");
       EXPECT_EQ(m.packageId, "none.unknown");
       // Without metadata the version is "UNKNOWN". Metadata that simply has no version element
       // gives empty text instead.
       EXPECT_EQ(m.version, "UNKNOWN");
       EXPECT_FALSE(m.isValid());
     }},
    {"gameVersionKeyTakesTheFirstThreeCharacters",
     {{"About/About.xml", about("<name>A</name>")}},
     [](const Mod& m, const QString&) { EXPECT_EQ(m.game_version, "v1.4"); }},
    {"gameVersionKeyIgnoresWhereTheSecondDotIs",
     {{"About/About.xml", about("<name>A</name>")}},
     [](const Mod& m, const QString&) { EXPECT_EQ(m.game_version, "v1.1"); },
     true,
     QStringLiteral("1.10.2")},
    {"emptyGameVersionGivesNoKey",
     {{"About/About.xml", about("<name>A</name>")}},
     [](const Mod& m, const QString&) { EXPECT_FALSE(m.game_version.has_value()); },
     true,
     QStringLiteral("")},
};
// The first argument prefixes the test names, which keeps the three tables apart although they
// share one fixture.
INSTANTIATE_TEST_SUITE_P(Identity, ModFolderTest, ::testing::ValuesIn(kIdentityCases), caseName);

// Name, authors, description, package identifier, mod version, official content.
const ModCase kMetadataCases[] = {
    {"nameKeepsItsWhitespace",
     {{"About/About.xml", about("<name>  Spaced Out \n</name><author>A, B</author>")}},
     [](const Mod& m, const QString&) {
       EXPECT_EQ(m.name, "  Spaced Out \n");
       EXPECT_EQ(m.authors, "A, B");
     }},
    {"emptyNameIsValid",
     {{"About/About.xml", about("<name></name><packageId>x.y</packageId>")}},
     [](const Mod& m, const QString&) {
       // Only the placeholder name "UNKNOWN" marks a record as invalid here. An empty name that
       // was really declared is accepted.
       EXPECT_EQ(m.name, "");
       EXPECT_TRUE(m.isValid());
     }},
    {"nameOfSpacesOnlyBecomesOneSpace",
     {{"About/About.xml", about("<name>   </name>")}},
     [](const Mod& m, const QString&) { EXPECT_EQ(m.name, " "); }},
    {"nameUnknownIsInvalid",
     {{"About/About.xml", about("<name>UNKNOWN</name><packageId>x.y</packageId>")}},
     [](const Mod& m, const QString&) { EXPECT_FALSE(m.isValid()); }},
    {"coreIsNamedFromItsPackageId",
     {{"About/About.xml",
       about("<packageId>Ludeon.RimWorld</packageId><steamAppId>294100</steamAppId>")}},
     [](const Mod& m, const QString&) {
       // The file has no name element, so the name comes from the package id. The code comes from
       // steamAppId, not from the folder name, and the address is a store page even though the mod
       // is local.
       EXPECT_EQ(m.name, "Core");
       EXPECT_EQ(m.packageId, "ludeon.rimworld");
       EXPECT_EQ(m.code, "294100");
       EXPECT_EQ(m.url, QString(kStorePage) + "294100");
       EXPECT_TRUE(m.isCore());
       EXPECT_TRUE(m.isOfficial());
     },
     false,
     std::nullopt,
     false,
     "Core"},
    {"expansionGetsItsAppIdAndStorePage",
     {{"About/About.xml",
       about("<packageId>Ludeon.RimWorld.Biotech</packageId><steamAppId>1234</steamAppId>")}},
     [](const Mod& m, const QString&) {
       // The last part of the id, "biotech", is title-cased and gets the suffix. Being official
       // needs the prefix, while isCore needs the exact id.
       EXPECT_EQ(m.name, "Biotech [Official DLC]");
       EXPECT_EQ(m.packageId, "ludeon.rimworld.biotech");
       EXPECT_EQ(m.code, "1234");
       EXPECT_EQ(m.url, QString(kStorePage) + "1234");
       EXPECT_TRUE(m.isOfficial());
       EXPECT_FALSE(m.isCore());
     },
     false,
     std::nullopt,
     false,
     "Biotech"},
    {"expansionWithoutAppIdKeepsFolderCodeAndUrl",
     {{"About/About.xml", about("<packageId>Ludeon.RimWorld.Biotech</packageId>")},
      {"About/PublishedFileId.txt", "99"}},
     [](const Mod& m, const QString&) {
       // Without a steamAppId the official id changes nothing about code and url, which still come
       // from PublishedFileId.txt.
       EXPECT_EQ(m.code, "99");
       EXPECT_EQ(m.url, QString(kWorkshopPage) + "99");
     }},
    {"prefixInsideTheIdNamesButKeepsCodeAndUrl",
     {{"About/About.xml",
       about("<packageId>Someone.Ludeon.RimWorld.Fake</packageId><steamAppId>5</steamAppId>")}},
     [](const Mod& m, const QString&) {
       // The name fits dropping the first two dotted parts: "someone.ludeon.rimworld.fake" leaves
       // "rimworld fake", then title case. Finding the prefix anywhere is enough for naming, but
       // the app id and the official flag need it at the start, so steamAppId 5 is ignored.
       EXPECT_EQ(m.name, "Rimworld Fake [Official DLC]");
       EXPECT_EQ(m.packageId, "someone.ludeon.rimworld.fake");
       EXPECT_EQ(m.code, "Fake");
       EXPECT_EQ(m.url, "");
       EXPECT_FALSE(m.isOfficial());
     },
     false,
     std::nullopt,
     false,
     "Fake"},
    {"officialNameIsTitleCased",
     {{"About/About.xml", about("<packageId>ludeon.rimworld.some_thing</packageId>")}},
     [](const Mod& m, const QString&) { EXPECT_EQ(m.name, "Some_Thing [Official DLC]"); }},
    {"prefixWithoutDotIsOfficial",
     {{"About/About.xml", about("<name>N</name><packageId>Ludeon.RimWorldX</packageId>")}},
     [](const Mod& m, const QString&) {
       // The test for official content is a plain prefix match, so "ludeon.rimworldx" passes
       // without a dot after the prefix.
       EXPECT_TRUE(m.isOfficial());
       EXPECT_FALSE(m.isCore());
     }},
    {"packageIdKeepsSpacesInLowerCase",
     {{"About/About.xml", about("<name>N</name><packageId> Author.Mod </packageId>")}},
     [](const Mod& m, const QString&) { EXPECT_EQ(m.packageId, " author.mod "); }},
    {"packageIdIsLowerCasedByFullUnicodeRules",
     {{"About/About.xml", about("<name>N</name><packageId>ÜBER.İD</packageId>")}},
     [](const Mod& m, const QString&) {
       EXPECT_EQ(m.packageId, QString::fromUtf8("über.i\u0307d"));
     }},
    {"packageIdInOtherLetterCaseIsGenerated",
     {{"About/About.xml",
       about("<name>My Mod</name><author>Jane Doe</author>"
             "<description>Adds hats.</description><PackageId>x.y</PackageId>")}},
     [](const Mod& m, const QString&) { EXPECT_EQ(m.packageId, "janehdoe439.myhmod"); }},
    {"generatedIdHashesCrLfDescriptions",
     {{"About/About.xml", about("<name>Line</name><author>a</author>"
                                "<description>Line one\r\nLine two</description>")}},
     [](const Mod& m, const QString&) {
       // XML line-end handling turns CR LF into a single LF in the stored text. The id below pins
       // the number derived from this description, so a change in how it is hashed shows up.
       EXPECT_EQ(m.desc, "Line one\nLine two");
       EXPECT_EQ(m.packageId, "a207.line");
     }},
    {"generatedIdMapsNonAsciiToCapitals",
     {{"About/About.xml",
       about("<name>Über_Mod</name><author>Zoë</author><description>abc</description>")}},
     [](const Mod& m, const QString&) { EXPECT_EQ(m.packageId, "zoK781.Cberumod"); }},
    {"blankDescriptionIsEmptyAndHashesAsNone",
     {{"About/About.xml",
       about("<name>My Mod</name><author>Jane Doe</author><description> \n  \n</description>")}},
     [](const Mod& m, const QString&) {
       // A description of only white space counts as none, so the id holds the word "none" where a
       // number would stand: "janehdoe" + "none" + "." + "myhmod", with each space turned into
       // "h".
       EXPECT_EQ(m.desc, "");
       EXPECT_EQ(m.packageId, "janehdoenone.myhmod");
     }},
    {"nestedManifestVersionIsTrimmed",
     {{"About/About.xml", about("<name>N</name>")},
      {"About/Manifest.xml", "<Manifest><meta><version> 1.2.3\n</version></meta></Manifest>"}},
     [](const Mod& m, const QString&) { EXPECT_EQ(m.m_version, "1.2.3"); }},
    {"malformedAboutKeepsWhatCouldBeRead",
     {{"About/About.xml", "<ModMetaData><name>Broken</name><packageId>b.b</packageId><author>x"}},
     [](const Mod& m, const QString&) {
       // The text ends inside the author element. Elements completed before the error keep their
       // values.
       EXPECT_EQ(m.name, "Broken");
       EXPECT_EQ(m.packageId, "b.b");
     }},
};
INSTANTIATE_TEST_SUITE_P(Metadata, ModFolderTest, ::testing::ValuesIn(kMetadataCases), caseName);

// Supported versions, dependencies and load-order rules.
const ModCase kRulesCases[] = {
    {"supportedVersionsJoinWithCommas",
     {{"About/About.xml", about("<name>N</name><supportedVersions>\n    <li>1.3</li>\n    "
                                "<li>1.4</li>\n  </supportedVersions>")}},
     [](const Mod& m, const QString&) { EXPECT_EQ(m.version, "1.3, 1.4"); }},
    {"targetAndSupportedVersionsRunTogether",
     {{"About/About.xml",
       about("<name>N</name><targetVersion>1.0</targetVersion><supportedVersions><li>1.3</li></"
             "supportedVersions>")}},
     [](const Mod& m, const QString&) { EXPECT_EQ(m.version, "1.01.3"); }},
    {"noVersionElementGivesEmptyText",
     {{"About/About.xml", about("<name>N</name>")}},
     [](const Mod& m, const QString&) { EXPECT_EQ(m.version, ""); }},
    {"byVersionDependenciesWinOverPlainOnes",
     {{"About/About.xml", about(R"(<name>N</name>
        <modDependencies><li><packageId>plain.dep</packageId></li></modDependencies>
        <modDependenciesByVersion><v1.3><li><packageId>old.dep</packageId></li></v1.3>
          <v1.4><li><packageId>New.Dep</packageId></li></v1.4></modDependenciesByVersion>)")}},
     [](const Mod& m, const QString&) { EXPECT_EQ(m.dependOn, QStringList{"new.dep"}); }},
    {"missingVersionElementFallsBackToPlainDependencies",
     {{"About/About.xml", about(R"(<name>N</name>
        <modDependenciesByVersion><v1.3><li><packageId>old.dep</packageId></li></v1.3></modDependenciesByVersion>
        <modDependencies><li><packageId>plain.dep</packageId></li></modDependencies>)")}},
     [](const Mod& m, const QString&) { EXPECT_EQ(m.dependOn, QStringList{"plain.dep"}); }},
    {"versionElementWithoutEntriesHidesThePlainOnes",
     {{"About/About.xml", about(R"(<name>N</name>
        <modDependenciesByVersion><v1.4/></modDependenciesByVersion>
        <modDependencies><li><packageId>plain.dep</packageId></li></modDependencies>
        <loadAfterByVersion><v1.4></v1.4></loadAfterByVersion>
        <loadAfter><li>plain.after</li></loadAfter>)")}},
     [](const Mod& m, const QString&) {
       // An element for the current version wins by being present, even when empty, so the plain
       // lists are not consulted. Only a missing version element falls back to them.
       EXPECT_TRUE(m.dependOn.isEmpty());
       EXPECT_TRUE(m.loadAfter_original.isEmpty());
     }},
    {"withoutGameVersionTheFirstVersionElementIsTaken",
     {{"About/About.xml", about(R"(<name>N</name>
        <modDependenciesByVersion><v1.2><li><packageId>first.dep</packageId></li></v1.2>
          <v1.4><li><packageId>new.dep</packageId></li></v1.4></modDependenciesByVersion>
        <loadBeforeByVersion><v1.0><li>First.Before</li></v1.0><v1.4><li>x</li></v1.4></loadBeforeByVersion>)")}},
     [](const Mod& m, const QString&) {
       // With no version to match, the first child is used: v1.2 for the dependencies and v1.0 for
       // loadBefore, whatever its number.
       EXPECT_EQ(m.dependOn, QStringList{"first.dep"});
       EXPECT_EQ(m.loadBefore_original, QStringList{"first.before"});
       EXPECT_EQ(m.loadBefore, QStringList{"first.before"});
     },
     true,
     std::nullopt},
    {"dependenciesAreDistinctAndSkipEntriesWithoutId",
     {{"About/About.xml", about(R"(<name>N</name><modDependencies>
        <li><packageId>Ludeon.RimWorld</packageId></li>
        <li><packageId>ludeon.rimworld</packageId></li>
        <li><displayName>no id</displayName></li>
        <li><packageId></packageId></li></modDependencies>)")}},
     [](const Mod& m, const QString&) {
       // Compared as a set so the test does not depend on order. The two spellings of the core id
       // merge, the entry without packageId is skipped, and the one with an empty packageId stays
       // as "".
       EXPECT_EQ(QSet<QString>(m.dependOn.begin(), m.dependOn.end()),
                 (QSet<QString>{"ludeon.rimworld", ""}));
       // The set above would hide repeats, so the size is checked as well.
       EXPECT_EQ(m.dependOn.size(), 2);
     }},
    {"nestedDependenciesAreNotReadButNestedRulesAre",
     {{"About/About.xml", about(R"(<name>N</name><other>
        <modDependencies><li><packageId>deep.dep</packageId></li></modDependencies>
        <deeper><loadAfter><li>Deep.After</li></loadAfter></deeper></other>)")}},
     [](const Mod& m, const QString&) {
       // Dependencies must sit directly under the root, while load rules are found at a deeper
       // level too.
       EXPECT_TRUE(m.dependOn.isEmpty());
       EXPECT_EQ(m.loadAfter_original, QStringList{"deep.after"});
     }},
    {"rulesAreReadWithoutMetadata",
     {{"About/About.xml", about("<loadAfter><li>X.Y</li></loadAfter>", "Defs")}},
     [](const Mod& m, const QString&) { EXPECT_EQ(m.loadAfter_original, QStringList{"x.y"}); }},
    {"rulesKeepOrderAndRepeats",
     {{"About/About.xml",
       about("<name>N</name><loadAfter><li>A</li><li> B </li><li>A</li><li></li></loadAfter>")}},
     [](const Mod& m, const QString&) {
       // Unlike dependencies, rules keep repeats and empty entries. " B " is trimmed and
       // lower-cased to "b".
       EXPECT_EQ(m.loadAfter_original, (QStringList{"a", "b", "a", ""}));
       EXPECT_EQ(m.loadAfter, m.loadAfter_original);
     }},
    {"forcedRulesComeLast",
     {{"About/About.xml", about(R"(<name>N</name>
        <forceLoadAfter><li>E</li></forceLoadAfter><loadAfter><li>D</li></loadAfter>
        <loadBeforeByVersion><v1.4><li>v</li></v1.4></loadBeforeByVersion>
        <loadBefore><li>plain</li></loadBefore><forceLoadBefore><li>f</li></forceLoadBefore>
        <incompatibleWith><li>Bad.Mod</li></incompatibleWith>
        <forceIncompatibleWith><li>worse.mod</li></forceIncompatibleWith>)")}},
     [](const Mod& m, const QString&) {
       // In the file forceLoadAfter stands before loadAfter, yet its entry is appended last.
       EXPECT_EQ(m.loadAfter_original, (QStringList{"d", "e"}));
       // The v1.4 list replaces the plain loadBefore list, so "plain" is gone, but the forced
       // entry is still added.
       EXPECT_EQ(m.loadBefore_original, (QStringList{"v", "f"}));
       EXPECT_EQ(m.incompatibleWith_original, (QStringList{"bad.mod", "worse.mod"}));
     }},
    {"missingVersionElementFallsBackToPlainRules",
     {{"About/About.xml", about(R"(<name>N</name>
        <incompatibleWithByVersion><v1.3><li>old</li></v1.3></incompatibleWithByVersion>
        <incompatibleWith><li>Plain</li></incompatibleWith>)")}},
     [](const Mod& m, const QString&) {
       EXPECT_EQ(m.incompatibleWith_original, QStringList{"plain"});
     }},
};
INSTANTIATE_TEST_SUITE_P(Rules, ModFolderTest, ::testing::ValuesIn(kRulesCases), caseName);

// Checks how outside rules merge into the lists: file entries come first and unchanged, then those
// new to the list, and the _original lists must never change.
TEST(ModRules, rulesShouldFollowTheFileRulesInTheirOrderAndGiveTheSameListsWhenRepeated) {
  testsupport::TempDir dir;
  // The title is empty because this case goes only to writeMod, which does not read it.
  const QString modPath = writeMod(
      dir, {"",
            {{"About/About.xml", about("<name>N</name><packageId>My.Mod</packageId>"
                                       "<loadAfter><li>A</li><li>B</li><li>A</li></loadAfter>"
                                       "<loadBefore><li>Z</li></loadBefore>")}}});
  // Entries are looked up by the lower-case package id, so "my.mod" serves My.Mod and "other.mod"
  // must have no effect.
  auto rules = std::make_shared<RulesRecord>(RulesRecord::parse(R"({
      "other.mod": {"loadAfter": {"q": {}}},
      "my.mod": {"name": [], "code": [],
                 "loadAfter": {"b": {"comment": ["x"]}, "c": {}, "Case.Kept": {}},
                 "loadBefore": {"z": {}, "y": {}}}})"));
  Mod mod(modPath, rules);
  EXPECT_EQ(mod.rules, rules);
  // File entries a, b, a keep their repeat. From the outside rules "b" is already present and is
  // skipped, then "c" and "Case.Kept" follow in their written order, without being lower-cased.
  const QStringList after{"a", "b", "a", "c", "Case.Kept"};
  const QStringList before{"z", "y"};
  EXPECT_EQ(mod.loadAfter, after);
  EXPECT_EQ(mod.loadBefore, before);
  EXPECT_EQ(mod.loadAfter_original, (QStringList{"a", "b", "a"}));

  // The sort edits loadAfter in place; the next merge starts from the file again.
  mod.loadAfter.append("sorted.in");
  mod.update_rules(*rules);
  // The second call must give the same lists, which fails if a merge builds on the previous
  // result.
  mod.update_rules(*rules);
  EXPECT_EQ(mod.loadAfter, after);
  EXPECT_EQ(mod.loadBefore, before);

  // Four records with nothing usable for this mod: a default one, an empty object, a list where an
  // object is expected, and a bare string. Each must leave just the file's rules and raise no
  // error.
  for (const RulesRecord& none :
       {RulesRecord(), RulesRecord::object(),
        RulesRecord::parse(R"({"my.mod": {"loadAfter": []}})"), RulesRecord("ERROR")}) {
    mod.update_rules(none);
    EXPECT_EQ(mod.loadAfter, mod.loadAfter_original);
    EXPECT_EQ(mod.loadBefore, mod.loadBefore_original);
  }
  EXPECT_EQ(mod.loadAfter_original, (QStringList{"a", "b", "a"}));
}

TEST(ModRules, emptyRulesRecordShouldNotBeKept) {
  testsupport::TempDir dir;
  const QString modPath = writeMod(dir, {"", {{"About/About.xml", about("<name>N</name>")}}});
  // A pointer to an empty object is dropped, so the record ends up like one built without rules.
  EXPECT_EQ(Mod(modPath, std::make_shared<RulesRecord>(RulesRecord::object())).rules, nullptr);
  EXPECT_EQ(Mod(modPath).rules, nullptr);
}

// Dependencies from the database are found by the mod's code, not by its package id.
TEST(ModDependencies, updateShouldAddTheDatabaseDependenciesOfTheModsCodeOnce) {
  // Builds the record from given values, so no folder has to exist.
  auto mod = Mod::fromValues(
      {.path = "/mods/123", .steam = true, .code = "123", .dependOn = {"a.a", "b.b"}});
  // The only entry belongs to another code, so the list stays as it was, order included.
  mod->update_dependencies({{"999", {"x.x"}}});
  EXPECT_EQ(mod->dependOn, (QStringList{"a.a", "b.b"}));
  mod->update_dependencies({{"123", {"b.b", "c.c", "c.c"}}});
  EXPECT_EQ(QSet<QString>(mod->dependOn.begin(), mod->dependOn.end()),
            (QSet<QString>{"a.a", "b.b", "c.c"}));
  // Two existing ids plus "c.c" once: "b.b" was already there and the second "c.c" is a repeat.
  EXPECT_EQ(mod->dependOn.size(), 3);
}

TEST(ModFlags, workshopFolderShouldBeRecognisedInAnyLetterCaseWithThePlatformSeparator) {
  const QChar sep = QDir::separator();
  // The separator this platform does not use. A Workshop path spelled with it must not be
  // recognised, which is why workshopFolder converts its path.
  const QChar other = sep == '/' ? '\\' : '/';
  const struct {
    QString path;
    bool steam;
  } cases[] = {
      {QStringLiteral("C:/Steam/steamapps/workshop/content/294100/123").replace('/', sep), true},
      {QStringLiteral("D:/S/SteamApps/Workshop/Content/294100/9").replace('/', sep), true},
      {QStringLiteral("C:/Steam/steamapps/workshop/content/294100/123").replace('/', other), false},
      {QStringLiteral("C:/Steam/steamapps/common/RimWorld/Mods/123").replace('/', sep), false},
      {QStringLiteral("C:/steamapps/workshop/content/294101/1").replace('/', sep), false},
  };
  for (const auto& c : cases) {
    // The path is printed on failure, since the loop gives no other hint of which row failed.
    EXPECT_EQ(Mod::fromValues({.path = c.path})->isSteam(), c.steam) << c.path.toStdString();
  }
}

TEST(ModFlags, togglesShouldFlipAndExistsShouldFollowTheFolder) {
  testsupport::TempDir dir;
  const QString modPath = dir.makeDir("Mods/Gone");
  Mod mod(modPath);
  EXPECT_TRUE(mod.exists());
  mod.changeBackColor();
  EXPECT_TRUE(mod.backColored);
  // A second call restores the first state, and the text flag below must move without touching the
  // background flag.
  mod.changeBackColor();
  mod.changeTextColor();
  EXPECT_FALSE(mod.backColored);
  EXPECT_TRUE(mod.textColored);
  mod.setLastModified(1700000000);
  EXPECT_EQ(mod.lastModified, 1700000000);
  // An assertion that stops the test, because the next check means nothing if the folder is still
  // there.
  ASSERT_TRUE(QDir(modPath).removeRecursively());
  // The answer follows the disk at the time of the call, not the state when the record was built.
  EXPECT_FALSE(mod.exists());
  // Something of that name exists again, but a plain file does not count as the mod's folder.
  dir.writeFile("Mods/Gone", "now a file");
  EXPECT_FALSE(mod.exists());
}

TEST(ModText, formsShouldListTheFieldsLineByLine) {
  auto mod = Mod::fromValues({.path = "P",
                              .steam = true,
                              .image = "I",
                              .name = "A",
                              .authors = "B",
                              .packageId = "a.b",
                              .version = "1.4",
                              .m_version = "1.0"});
  // The short form's "Version" is the mod's own m_version, 1.0. The supported game version, 1.4,
  // appears only in the detailed form.
  EXPECT_EQ(mod->displayText(), "Mod: A\nAuthor: B\nPackageID: a.b\nVersion: 1.0\nPath: P");
  EXPECT_EQ(
      mod->detailedText(),
      "Mod: A\nSteam: True\nAuthor: B\nGame version: 1.4\nMod version: 1.0\nPath: P\nImage: I");
  EXPECT_EQ(mod->steam_str(), "Steam");
}

TEST(ModLog, eachRecordShouldLogItsNameAndPackageId) {
  QStringList lines;
  // Only Info lines are collected, so messages at other levels cannot upset the exact comparison
  // below.
  klog::setSink([&](klog::Level level, const QString& message, const QString&) {
    if (level == klog::Level::Info) lines.append(message);
  });
  testsupport::TempDir dir;
  // The temporary record is dropped at once, since building it is what writes the log line.
  Mod(dir.makeDir("Mods/Empty"));
  Mod(writeMod(dir,
               {"", {{"About/About.xml", about("<name>N</name><packageId>n.n</packageId>")}}}));
  // Cleared before the list goes out of scope, because the sink holds a reference to it.
  klog::setSink({});
  EXPECT_EQ(lines, (QStringList{"Mod initialized: UNKNOWN (UNKNOWN)", "Mod initialized: N (n.n)"}));
}

// A Workshop update replaces the folder while the scan reads it: every record
// must still come back, with whatever the folder held at that moment.
TEST(ModResilience, folderChangingWhileReadShouldNeverFailTheRecord) {
  testsupport::TempDir dir;
  // No packageId is declared, so the id is generated from whatever was read. Even a missing About
  // folder gives "UNKNOWN", so an empty id would be wrong at any moment.
  const ModCase c{"",
                  {{"About/About.xml", about("<name>My Mod</name><author>Jane Doe</author>"
                                             "<description>Adds hats.</description>")},
                   {"About/Preview.png", "png"}}};
  const QString modPath = writeMod(dir, c);
  // Atomic because one thread writes it while the other polls it.
  std::atomic<bool> stop = false;
  // Deletes and rewrites the About folder without pause, so reads can land between files or inside
  // one.
  std::thread churn([&] {
    while (!stop) {
      QDir(modPath + "/About").removeRecursively();
      writeMod(dir, c);
    }
  });
  int read = 0;
  for (int i = 0; i < 400; ++i) {
    // An exception must not leave the loop: destroying a thread that has not been joined ends the
    // whole program.
    try {
      const Mod mod(modPath);
      // Whatever the folder held at that moment: whole, half-written or gone.
      EXPECT_FALSE(mod.packageId.isEmpty());
      ++read;
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
  }
  // Set before the join, which would otherwise wait for ever.
  stop = true;
  churn.join();
  EXPECT_EQ(read, 400);
}

#ifndef _WIN32
// A pipe or a device under a name the record reads whole counts as an unreadable
// file, with a log line: reading it blocked the scan for ever or ended it with
// bad_alloc.
TEST(ModResilience, pipesAndDevicesInTheAboutFolderShouldCountAsUnreadable) {
  struct Case {
    const char* file;
    bool pipe;  // a named pipe, else a link to /dev/zero
    std::function<void(const Mod&)> check;
  };
  // The unreadable metadata gives the fallback name. No id file exists in this case either, so the
  // code is the folder name.
  const auto unreadableAbout = [](const Mod& m) {
    EXPECT_EQ(m.name, "UNKNOWN");
    EXPECT_EQ(m.code, "2009463077");
  };
  // About.xml is intact here, so only the code falls back to the folder name.
  const auto unreadableId = [](const Mod& m) {
    EXPECT_EQ(m.name, "A");
    EXPECT_EQ(m.code, "2009463077");
  };
  // Only the mod version is lost, and the name proves that the rest was still read.
  const auto unreadableManifest = [](const Mod& m) {
    EXPECT_EQ(m.name, "A");
    EXPECT_EQ(m.m_version, "UNKNOWN");
  };
  // Each of the three files is tried as both kinds, since a pipe can block its reader while
  // /dev/zero never reaches an end.
  const Case cases[] = {
      {"About.xml", true, unreadableAbout},        {"About.xml", false, unreadableAbout},
      {"PublishedFileId.txt", true, unreadableId}, {"PublishedFileId.txt", false, unreadableId},
      {"Manifest.xml", true, unreadableManifest},  {"Manifest.xml", false, unreadableManifest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.pipe ? " pipe" : " device"));
    testsupport::TempDir dir;
    // Starts from a readable About.xml, so a case that replaces another file still has good
    // metadata to check.
    const QString modPath = writeMod(
        dir, {"", {{"About/About.xml", about("<name>A</name><packageId>a.a</packageId>")}}});
    const QString special = modPath + "/About/" + c.file;
    // Needed when About.xml is the file under test, because neither a pipe nor a link can be
    // created over an existing file. For the other two names nothing is there to remove.
    QFile::remove(special);
    // Mode 0600 lets the test itself open the pipe for writing later if the reader hangs.
    if (c.pipe)
      ASSERT_EQ(::mkfifo(QFile::encodeName(special).constData(), 0600), 0);
    else
      ASSERT_TRUE(QFile::link("/dev/zero", special));
    QStringList warnings;
    klog::setSink([&](klog::Level level, const QString& message, const QString&) {
      if (level == klog::Level::Warning) warnings.append(message);
    });
    // The async policy forces a real thread. A deferred call would not start until get, and the
    // timed wait below could not detect a hang.
    auto record = std::async(std::launch::async, [&] { return Mod(modPath); });
    if (record.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      // Unblock the reader so the test can end.
      QFile writer(special);
      // For a pipe, opening the writing end lets a waiting reader go on, and closing it gives end
      // of file. Without that, get below would wait for ever.
      writer.open(QIODevice::WriteOnly);
      writer.close();
      ADD_FAILURE() << "the record blocked on " << c.file;
    }
    // After get returns the reader is finished, so the warnings can be examined without a lock.
    const Mod mod = record.get();
    klog::setSink({});
    c.check(mod);
    // Looks for this one message among the warnings, so further warnings do not fail the test.
    EXPECT_TRUE(warnings.contains("Not a regular file, not read: " + special))
        << warnings.join('\n').toStdString();
  }
}
#endif
