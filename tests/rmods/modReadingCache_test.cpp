/*
 * Checks that a mod record rebuilt from a cached reading equals one read from the folder, and that
 * a reading is neither used nor kept where it could be wrong. A ReadingSlot takes a reading into
 * the Mod constructor as `held` and brings back `kept` and `restored`. The tests make a mod
 * folder, age it, build a Mod with an empty slot to get a reading, then build again from that
 * reading. Aging has to follow the last change to the folder, as a later write would give it a
 * fresh time.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "printers.h"
#include "rmods/cachedReading.h"
#include "rmods/mod.h"
#include "rmods/modCacheFile.h"
#include "support/file_age.h"
#include "support/mod_folder.h"
#include "support/temp_dir.h"

namespace {

struct File {
  QString path;  // relative to the mod folder
  QByteArray content;
};

// Wraps the body in the XML declaration and root element, so a case lists only the elements it is
// about.
QByteArray about(const QByteArray& body) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ModMetaData>\n" + body +
         "\n</ModMetaData>\n";
}

struct ShapeCase {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* title;
  std::vector<File> files;
  bool workshop = false;
  const char* folder = "Hats";
};

// The folders the record reads, as a scan names them.
QString modFolder(const testsupport::TempDir& dir, const ShapeCase& c) {
  // Mod gets no argument saying that a mod comes from the workshop; the path and the files are
  // what it has to go by.
  const QString parent = c.workshop ? "Steam/steamapps/workshop/content/294100" : "RimWorld/Mods";
  return QDir::toNativeSeparators(dir.filePath(parent + "/" + c.folder));
}

// The mod folder, last changed an hour ago, as mods are between two starts.
QString writeMod(const testsupport::TempDir& dir, const ShapeCase& c) {
  const QString path = modFolder(dir, c);
  testsupport::ModFolderBuilder mod(QFileInfo(path).path(), c.folder);
  // The case's own files make up the whole folder, which also allows a mod without About.xml.
  mod.withoutAbout();
  for (const File& f : c.files) mod.file(f.path, f.content);
  mod.build();
  // Ages the whole temporary tree, not only the mod's folder. A failure is recorded, but the test
  // goes on.
  EXPECT_TRUE(testsupport::ageTree(dir.path()));
  return path;
}

// Picks the v1.4 entries of the by-version lists below, as 1.5.4104 picks v1.5.
const std::optional<QString> kGameVersion = QStringLiteral("1.4.3901 rev567");

// Every field of the record, not only those the cache holds.
void expectSameRecord(const Mod& a, const Mod& b) {
  // A field added to Mod needs a line here, or a cache that loses it goes unnoticed.
  EXPECT_EQ(a.override, b.override);
  EXPECT_EQ(a.backColored, b.backColored);
  EXPECT_EQ(a.textColored, b.textColored);
  EXPECT_EQ(a.path, b.path);
  EXPECT_EQ(a.lastModified, b.lastModified);
  EXPECT_EQ(a.steam, b.steam);
  EXPECT_EQ(a.local_code, b.local_code);
  EXPECT_EQ(a.code, b.code);
  EXPECT_EQ(a.image, b.image);
  EXPECT_EQ(a.url, b.url);
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.authors, b.authors);
  EXPECT_EQ(a.desc, b.desc);
  EXPECT_EQ(a.packageId, b.packageId);
  EXPECT_EQ(a.version, b.version);
  EXPECT_EQ(a.game_version, b.game_version);
  EXPECT_EQ(a.dependOn, b.dependOn);
  EXPECT_EQ(a.loadBefore_original, b.loadBefore_original);
  EXPECT_EQ(a.loadBefore, b.loadBefore);
  EXPECT_EQ(a.loadAfter_original, b.loadAfter_original);
  // The cache holds the _original list; this one also takes in what the rules add.
  EXPECT_EQ(a.loadAfter, b.loadAfter);
  EXPECT_EQ(a.incompatibleWith_original, b.incompatibleWith_original);
  EXPECT_EQ(a.m_version, b.m_version);
  EXPECT_EQ(a.rules, b.rules);
}

// The kept reading as the next scan finds it: through the cache file's bytes.
std::shared_ptr<const CachedReading> throughTheFile(
    const std::shared_ptr<const CachedReading>& kept) {
  const QByteArray bytes = modCacheFile::encode({kept});
  const auto spans = modCacheFile::index(bytes);
  // Null stands for a refused file as well as for a path that isn't in it. The caller asserts on
  // `held`, so neither can pass as an ordinary first read.
  if (!spans || !spans->contains(kept->path)) return nullptr;
  return modCacheFile::reading(bytes, spans->value(kept->path));
}

// Rules that add a load-after target to the mod: merged after the reading is restored.
std::shared_ptr<const RulesRecord> rulesFor(const QString& packageId) {
  // Starts as an empty object, in which each [] makes the level below it. For jane.hats the result
  // is {"jane.hats": {"loadAfter": {"rule.target": {"name": "Target"}}}}.
  auto rules = std::make_shared<RulesRecord>(RulesRecord::object());
  (*rules)[packageId.toStdString()]["loadAfter"]["rule.target"]["name"] = "Target";
  return rules;
}

class ModShapeTest : public ::testing::TestWithParam<ShapeCase> {};

}  // namespace

TEST_P(ModShapeTest, recordRestoredFromTheCacheShouldEqualOneReadAfresh) {
  testsupport::TempDir dir;
  const QString path = writeMod(dir, GetParam());
  // The rules are keyed by package id, and a case without one in its About.xml gets a generated
  // id. A first Mod is therefore built just to learn it.
  const std::shared_ptr<const RulesRecord> rules = rulesFor(Mod(path).packageId);

  // With nothing held, the constructor has to read the folder, and it leaves the reading in
  // `kept`.
  ReadingSlot first;
  const Mod read(path, rules, kGameVersion, false, &first);
  ASSERT_NE(first.kept, nullptr);
  EXPECT_FALSE(first.restored);
  // Goes through encoded bytes, so a member the file format drops shows up as a difference in the
  // restored record.
  ReadingSlot second{throughTheFile(first.kept)};
  ASSERT_NE(second.held, nullptr);
  const Mod restored(path, rules, kGameVersion, false, &second);
  EXPECT_TRUE(second.restored);
  // Compares pointers: a reading that still holds is handed on as it is, not built again.
  EXPECT_EQ(second.kept, second.held);

  // Built without a slot, so the cache has no part in it. Comparing `read` with it shows that
  // filling a slot doesn't change the record; comparing `restored` shows that the cache loses
  // nothing.
  const Mod fresh(path, rules, kGameVersion);
  expectSameRecord(read, fresh);
  expectSameRecord(restored, fresh);
  // Equality alone would also hold if the rules were applied to none of the records, so the rule's
  // target is looked for by name.
  EXPECT_TRUE(restored.loadAfter.contains("rule.target"));
}

// The cases carry no expected values, since the test compares the restored record with a fresh
// one; a new case needs only a title and files. Leaving out the last two members gives a local mod
// in the folder "Hats".
const ShapeCase kShapes[] = {
    {"plain",
     {{"About/About.xml",
       about("<name>Hats</name><author>Jane</author><packageId>Jane.Hats</packageId>"
             "<description>Forty hats.</description>"
             "<supportedVersions><li>1.3</li><li>1.4</li></supportedVersions>"
             "<modDependencies><li><packageId>brrainz.harmony</packageId></li>"
             "<li><packageId>Ludeon.RimWorld.Royalty</packageId></li></modDependencies>"
             "<loadAfter><li>A</li><li>b</li><li>A</li></loadAfter>"
             "<loadBefore><li>c</li></loadBefore><forceLoadBefore><li>d</li></forceLoadBefore>"
             "<incompatibleWith><li>Worse.Hats</li></incompatibleWith>")}}},
    {"byVersionRulesAndDependencies",
     {{"About/About.xml",
       about("<name>Hats</name><packageId>jane.hats</packageId>"
             "<modDependencies><li><packageId>plain.dep</packageId></li></modDependencies>"
             "<modDependenciesByVersion><v1.3><li><packageId>old.dep</packageId></li></v1.3>"
             "<v1.4><li><packageId>new.dep</packageId></li></v1.4></modDependenciesByVersion>"
             "<loadAfter><li>plain.after</li></loadAfter>"
             "<loadAfterByVersion><v1.4><li>new.after</li></v1.4></loadAfterByVersion>"
             "<incompatibleWithByVersion><v1.4><li>new.foe</li></v1.4>"
             "</incompatibleWithByVersion>")}}},
    {"officialContentWithSteamAppId",
     {{"About/About.xml",
       about("<packageId>Ludeon.RimWorld.Royalty</packageId><steamAppId>1149640</steamAppId>"
             "<author>Ludeon Studios</author>")}},
     false,
     "Royalty"},
    {"missingPackageIdGivesAGeneratedOne",
     {{"About/About.xml",
       "<ModMetaData>\r\n<name>Hüte</name>\r\n<author>Jane Doe</author>\r\n"
       "<description>Two\r\nlines</description>\r\n</ModMetaData>\r\n"}}},
    {"manifestVersion",
     {{"About/About.xml", about("<name>Hats</name><packageId>jane.hats</packageId>")},
      {"About/Manifest.xml", "<Manifest><version> 1.2.3\n</version></Manifest>"}}},
    {"previewImageInOtherLetterCase",
     {{"About/About.xml", about("<name>Hats</name><packageId>jane.hats</packageId>")},
      {"About/PREVIEW.PNG", "png"}}},
    {"workshopPublishedFileId",
     {{"About/About.xml", about("<name>Hats</name><packageId>jane.hats</packageId>")},
      {"About/PublishedFileId.txt", "  1234567890\n"}},
     true,
     "2009463077"},
    {"workshopIdFileInOtherLetterCase",
     {{"About/ABOUT.XML", about("<name>Hats</name><packageId>jane.hats</packageId>")},
      {"About/publishedfileid.TXT", "777"}},
     true,
     "2009463077"},
    {"workshopModWithoutIdFile",
     {{"About/About.xml", about("<name>Hats</name><packageId>jane.hats</packageId>")}},
     true,
     "2009463077"},
    {"aboutFolderWithoutAboutXml", {{"About/Preview.png", "png"}}},
};

INSTANTIATE_TEST_SUITE_P(Shapes, ModShapeTest, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.title); });

// What a reading depended on besides its files.
TEST(ModReadingCache, anotherGameVersionOrOverrideShouldReadTheFolderAgain) {
  testsupport::TempDir dir;
  const ShapeCase workshop{
      "w",
      {{"About/About.xml", about("<name>W</name>"
                                 "<modDependenciesByVersion>"
                                 "<v1.4><li><packageId>a</packageId></li></v1.4>"
                                 "<v1.5><li><packageId>b</packageId></li></v1.5>"
                                 "</modDependenciesByVersion>")},
       {"About/PublishedFileId.txt", "42"}},
      true,
      "Folder"};
  const QString path = writeMod(dir, workshop);
  ReadingSlot first;
  const Mod read(path, nullptr, kGameVersion, false, &first);
  ASSERT_NE(first.kept, nullptr);
  EXPECT_EQ(read.dependOn, QStringList{"a"});

  // The files are unchanged, so the game version alone must turn the held reading down. A restored
  // one would still depend on "a" from v1.4, where 1.5.4104 calls for "b".
  ReadingSlot newerGame{first.kept};
  const Mod newer(path, nullptr, QStringLiteral("1.5.4104"), false, &newerGame);
  EXPECT_FALSE(newerGame.restored);
  EXPECT_EQ(newer.dependOn, QStringList{"b"});
  // A missing game version is a difference too, not a match for whatever version the reading was
  // made with.
  ReadingSlot noGame{first.kept};
  const Mod none(path, nullptr, std::nullopt, false, &noGame);
  EXPECT_FALSE(noGame.restored);
  EXPECT_FALSE(none.game_version.has_value());
  // With the override the code is the folder's name, "Folder", although PublishedFileId.txt holds
  // 42.
  ReadingSlot overridden{first.kept};
  const Mod folderNamed(path, nullptr, kGameVersion, true, &overridden);
  EXPECT_FALSE(overridden.restored);
  EXPECT_EQ(folderNamed.code, "Folder");
}

namespace {

struct UnkeptCase {
  const char* title;
  // Makes the mod folder's odd part below `path`; false when the system can't.
  std::function<bool(const QString& path, const testsupport::TempDir& dir)> make;
  bool workshop = false;
};

const UnkeptCase kUnkept[] = {
    {"noAboutFolder", [](const QString& path,
                         const testsupport::TempDir&) { return QDir().mkpath(path + "/Defs"); }},
    {"aboutFolderThatIsALink",
     [](const QString& path, const testsupport::TempDir& dir) {
       dir.writeFile("elsewhere/About/About.xml", about("<name>Far</name>"));
       // The link leads to a readable About.xml, so the record can be filled; it is the link
       // itself that bars keeping it.
       return QDir().mkpath(path) && QFile::link(dir.filePath("elsewhere/About"), path + "/About");
     }},
    {"aboutXmlThatIsALink",
     [](const QString& path, const testsupport::TempDir& dir) {
       const QString target = dir.writeFile("elsewhere/About.xml", about("<name>Far</name>"));
       return QDir().mkpath(path + "/About") && QFile::link(target, path + "/About/About.xml");
     }},
    {"manifestThatIsAFolder",
     [](const QString& path, const testsupport::TempDir& dir) {
       // writeFile takes a path relative to the temporary folder, hence the conversion. It also
       // makes the About folder in which the next line puts a folder named Manifest.xml.
       dir.writeFile(QDir(dir.path()).relativeFilePath(path + "/About/About.xml"),
                     about("<name>M</name>"));
       return QDir().mkpath(path + "/About/Manifest.xml");
     }},
    {"idFileThatIsAPipe",
     [](const QString& path, const testsupport::TempDir&) {
       // mkfifo doesn't make parent folders, so About has to come first. Nothing ever writes to
       // this pipe, and an ordinary blocking open for reading would wait for a writer, so the test
       // would hang if the id file were opened that way.
       return QDir().mkpath(path + "/About") &&
              ::mkfifo(QFile::encodeName(path + "/About/PublishedFileId.txt").constData(), 0600) ==
                  0;
     },
     true},
};

class UnkeptReadingTest : public ::testing::TestWithParam<UnkeptCase> {};

}  // namespace

// What can't be stamped is read every time, as without a cache.
TEST_P(UnkeptReadingTest, recordShouldBeReadAsWithoutACacheAndNothingKept) {
  const UnkeptCase& c = GetParam();
  testsupport::TempDir dir;
  // Only works out the path, with the default folder name "Hats"; nothing is on disk until make
  // runs.
  const QString path = modFolder(dir, {c.title, {}, c.workshop});
  if (!c.make(path, dir)) GTEST_SKIP() << "can't be made here";
  ASSERT_TRUE(testsupport::ageTree(dir.path()));
  ReadingSlot slot;
  const Mod read(path, nullptr, kGameVersion, false, &slot);
  EXPECT_EQ(slot.kept, nullptr);
  // Keeping nothing must not change the record itself, so it is compared with one built without a
  // slot.
  expectSameRecord(read, Mod(path, nullptr, kGameVersion));
}

INSTANTIATE_TEST_SUITE_P(Unstamped, UnkeptReadingTest, ::testing::ValuesIn(kUnkept),
                         [](const auto& info) { return std::string(info.param.title); });

// A file that is there but can't be read gives fallback values, which are not what it holds:
// here one past the size cap (a sparse file, no disk taken), as a file closed to the user
// would be.
TEST(ModReadingCache, aFileThatCantBeReadShouldLeaveNothingKept) {
  testsupport::TempDir dir;
  const QString path = writeMod(dir, {"giant", {{"About/About.xml", about("<name>Giant</name>")}}});
  // Makes the file 65 MiB long. Resizing gives it a new modification time, so the tree is aged a
  // second time although writeMod has already done so.
  ASSERT_TRUE(QFile::resize(path + "/About/About.xml", qint64(65) << 20));
  ASSERT_TRUE(testsupport::ageTree(dir.path()));
  ReadingSlot slot;
  const Mod read(path, nullptr, kGameVersion, false, &slot);
  // The file does name the mod "Giant"; UNKNOWN shows that the fallback was taken. Keeping that
  // reading could bring UNKNOWN back in a later scan in place of the real name.
  EXPECT_EQ(read.name, "UNKNOWN");
  EXPECT_EQ(slot.kept, nullptr);
}
