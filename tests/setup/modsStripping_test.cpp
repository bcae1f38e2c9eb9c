/*
 * Checks what the stripping scan offers for removal from a mod folder, and at what size. The scan
 * tests lay out real files, folders and links below a TempDir, run a scan function and compare the
 * RemovalMap it returns, whose paths are full ones with native separators; relative() turns them
 * into short sorted names. get_sources, get_languages and get_outdated each look for one kind of
 * leftover, and scanMod brings the three together in one map. A linked folder may be offered
 * itself, but what lies behind it may not.
 */
#include "setup/modsStripping.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <functional>
#include <stdexcept>

#include "support/temp_dir.h"
#include "utils/text/pycompat.h"

using stripping::RemovalMap;
using testsupport::TempDir;

namespace {

const QStringList kEnglish = {"english"};

// The map's paths relative to `folder`, with forward slashes, sorted.
QStringList relative(const RemovalMap& map, const QString& folder) {
  // The sort goes by character code, so expected lists must be written that way: a dot first, then
  // digits, capitals and small letters, as in ".git", "LICENCE", "bin". Tests that care about the
  // map's own order read entries() instead.
  QStringList out;
  for (const auto& [path, size] : map.entries()) {
    EXPECT_TRUE(path.startsWith(folder + QDir::separator())) << path.toStdString();
    out.append(QDir::fromNativeSeparators(path.mid(folder.size() + 1)));
  }
  out.sort();
  return out;
}

// Throws for a path that isn't in the map, because 0 is a real size here, as for an empty folder.
qint64 sizeOf(const RemovalMap& map, const QString& path) {
  for (const auto& [p, size] : map.entries())
    if (p == path) return size;
  throw std::out_of_range("not in the map: " + path.toStdString());
}

QString native(const QString& path) {
  return QDir::toNativeSeparators(path);
}

// ASSERT_TRUE leaves only this helper. A link that can't be made is recorded as a failure, but the
// calling test carries on.
void link(const QString& target, const QString& at) {
  ASSERT_TRUE(QFile::link(target, at)) << at.toStdString();
}

// ---- Numbers ---------------------------------------------------------------

TEST(StrippingScan, convertToMbShouldRoundMegabytesToTwoDecimalsHalvesToEven) {
  // A megabyte is 1048576 bytes here. 131072 is exactly 0.125 and goes down to 0.12, 393216 is
  // exactly 0.375 and goes up to 0.38, both to the even digit. 5242 lies just under 0.005 and 5243
  // just over it.
  const struct {
    qint64 bytes;
    const char* written;
  } cases[] = {{0, "0.0"},       {5242, "0.0"},    {5243, "0.01"},       {131072, "0.12"},
               {393216, "0.38"}, {1572864, "1.5"}, {123456789, "117.74"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(pycompat::reprFloat(stripping::convert_to_mb(c.bytes)), c.written);
  }
}

TEST(StrippingScan, headerSumsShouldReadZeroUntilARowAddsAndRoundOtherwise) {
  // No value means that no row has added anything and is written "0", while a sum that came to
  // nothing is written "0.0". In binary 0.1 + 0.2 is slightly more than 0.3, so the sum has to be
  // rounded before it is written.
  const struct {
    std::optional<double> sum;
    const char* written;
  } cases[] = {{std::nullopt, "0"},  {0.0, "0.0"}, {0.1 + 0.2, "0.3"},
               {10.5 + 1.5, "12.0"}, {1.5, "1.5"}, {1.5 + 2.25, "3.75"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    EXPECT_EQ(stripping::writtenSum(c.sum), c.written);
  }
}

TEST(StrippingScan, removalMapShouldKeepFirstPlacesAndTakeLaterSizes) {
  RemovalMap first, second;
  first.insert("a", 1);
  first.insert("b", 2);
  second.insert("c", 3);
  second.insert("a", 10);
  // "a" is already in the first map, so it stays in front and its size becomes 10, replaced and
  // not added to; "c" goes to the end. The total is 10 + 2 + 3 = 15.
  first.merge(second);
  ASSERT_EQ(first.size(), 3);
  EXPECT_EQ(first.entries()[0], RemovalMap::Entry("a", 10));
  EXPECT_EQ(first.entries()[1], RemovalMap::Entry("b", 2));
  EXPECT_EQ(first.entries()[2], RemovalMap::Entry("c", 3));
  EXPECT_EQ(first.total(), 15);
  EXPECT_TRUE(first.contains("c"));
}

// ---- Sizes -----------------------------------------------------------------

TEST(StrippingScan, getSizeShouldCountFilesButNeitherLinksNorWhatLiesBehindThem) {
  TempDir dir;
  dir.writeFile("outside/big.bin", QByteArray(100000, 'x'));
  dir.writeFile("outside/folder/inner.bin", QByteArray(50000, 'y'));
  const QString mod = dir.makeDir("mod");
  dir.writeFile("mod/a.txt", QByteArray(1000, 'a'));
  dir.writeFile("mod/Sub/b.txt", QByteArray(234, 'b'));
  dir.writeFile("mod/.hidden", QByteArray(6, 'h'));
  link(dir.filePath("outside/big.bin"), dir.filePath("mod/big-link.bin"));
  link(dir.filePath("outside/folder"), dir.filePath("mod/linked-folder"));
  link(dir.filePath("outside/gone"), dir.filePath("mod/dangling"));

  // 1000 + 234 + 6 = 1240: subfolders and hidden files count, the three links add nothing.
  EXPECT_EQ(stripping::get_size(mod), 1240);
  // A mod folder that is itself a link is measured in full.
  link(mod, dir.filePath("mod-link"));
  EXPECT_EQ(stripping::get_size(dir.filePath("mod-link")), 1240);
  EXPECT_EQ(stripping::get_size(dir.filePath("missing")), 0);
  EXPECT_EQ(stripping::get_size(dir.filePath("mod/a.txt")), 0);
}

// ---- Development files and languages ----------------------------------------

TEST(StrippingScan, getSourcesShouldListLooseFilesAndDevelopmentFoldersOfItsRoot) {
  TempDir dir;
  const QString mod = dir.makeDir("mod");
  // Sources and .github only resemble the development folders Source and .git, so they stay, as do
  // About and Defs.
  for (const char* folder : {"About", "Defs", "Sources", ".github"})
    dir.makeDir(QString("mod/") + folder);
  dir.writeFile("mod/Source/Main.cs", QByteArray(300, 's'));
  dir.writeFile("mod/.git/HEAD", QByteArray(20, 'g'));
  dir.makeDir("mod/bin");
  // Loose files are offered unless their name marks them as kept, as it does for these four.
  // LICENCE, spelled with a second C, has no such mark and is offered.
  for (const char* file : {"LICENSE", "License.txt", "LoadFolders.xml", "DateStamp"})
    dir.writeFile(QString("mod/") + file, "kept");
  dir.writeFile("mod/LICENCE", QByteArray(7, 'l'));
  dir.writeFile("mod/README.md", QByteArray(11, 'r'));
  dir.writeFile("mod/Preview.psd", QByteArray(13, 'p'));

  const RemovalMap map = stripping::get_sources(mod);
  EXPECT_EQ(relative(map, mod),
            QStringList({".git", "LICENCE", "Preview.psd", "README.md", "Source", "bin"}));
  EXPECT_EQ(sizeOf(map, native(mod + "/Source")), 300);
  EXPECT_EQ(sizeOf(map, native(mod + "/LICENCE")), 7);
  EXPECT_EQ(sizeOf(map, native(mod + "/bin")), 0);
  // The kind is kept as the scan saw it.
  for (size_t i = 0; i < map.entries().size(); ++i)
    EXPECT_EQ(map.isFile(i), QFileInfo(map.entries()[i].first).isFile());
}

TEST(StrippingScan, getSourcesShouldMatchFoldersByWholeNameInAnyCaseAndFilesByFragment) {
  TempDir dir;
  const QString mod = dir.makeDir("mod");
  // BIN, Properties and OBJ are offered whatever their case. The other three names are longer than
  // a development folder's name, and a partial match isn't enough for a folder.
  for (const char* folder : {"BIN", "Properties", "OBJ", "binaries", "objects", "packages-old"})
    dir.makeDir(QString("mod/") + folder);
  // For a file a fragment is enough to keep it: loadfolders.xml.bak and MyLicense.txt stay because
  // of the name inside theirs.
  for (const char* file :
       {"loadfolders.xml.bak", "MyLicense.txt", ".gitignore", "desktop.ini", "Thumbs.db"})
    dir.writeFile(QString("mod/") + file, "x");
  dir.writeFile("outside.txt", QByteArray(4321, 'o'));
  link(dir.filePath("outside.txt"), dir.filePath("mod/notes-link.txt"));
  link(dir.filePath("nothing-here"), dir.filePath("mod/broken.txt"));

  const RemovalMap map = stripping::get_sources(mod);
  EXPECT_EQ(relative(map, mod), QStringList({".gitignore", "BIN", "OBJ", "Properties", "Thumbs.db",
                                             "desktop.ini", "notes-link.txt"}));
  // A link to a file weighs what its target does; a dangling one is nothing.
  EXPECT_EQ(sizeOf(map, native(mod + "/notes-link.txt")), 4321);
  EXPECT_TRUE(stripping::get_sources(dir.makeDir("empty")).isEmpty());
  EXPECT_THROW(stripping::get_sources(dir.filePath("missing")), std::exception);
}

TEST(StrippingScan, getLanguagesShouldListWhatNoActiveLanguageNames) {
  TempDir dir;
  const QString mod = dir.makeDir("mod");
  // A folder's name may go on after the active word, so chinesesimplified also protects
  // ChineseSimplifiedFix. It doesn't protect Chinese, which is shorter than the word.
  for (const char* language : {"English", "English (Default)", "ChineseSimplified (简体中文)",
                               "ChineseSimplifiedFix", "Chinese", "Russian"})
    dir.writeFile(QString("mod/LANGUAGES/") + language + "/Keyed/a.xml", QByteArray(10, 'k'));
  dir.writeFile("mod/LANGUAGES/ChineseTraditional (繁體中文)/b.xml", QByteArray(25, 't'));
  dir.writeFile("mod/LANGUAGES/readme.txt", QByteArray(3, 'r'));
  link(dir.filePath("gone"), dir.filePath("mod/LANGUAGES/German"));
  // Neither a folder named otherwise nor a file named Languages is a languages folder.
  dir.writeFile("mod/Language/French/a.xml", "f");
  dir.writeFile("other/Languages", "file");

  const RemovalMap map = stripping::get_languages(mod, {"english", "chinesesimplified"});
  EXPECT_EQ(relative(map, mod),
            QStringList({"LANGUAGES/Chinese", "LANGUAGES/ChineseTraditional (繁體中文)",
                         "LANGUAGES/Russian", "LANGUAGES/readme.txt"}));
  EXPECT_EQ(sizeOf(map, native(mod + "/LANGUAGES/ChineseTraditional (繁體中文)")), 25);
  EXPECT_EQ(sizeOf(map, native(mod + "/LANGUAGES/readme.txt")), 3);
  EXPECT_TRUE(stripping::get_languages(dir.filePath("other"), kEnglish).isEmpty());
  // English alone: every other language goes.
  EXPECT_EQ(stripping::get_languages(mod, kEnglish).size(), 6);
  // The empty word of an empty langFolderName keeps everything.
  EXPECT_TRUE(stripping::get_languages(mod, {"english", ""}).isEmpty());
}

TEST(StrippingScan, aLinkedLanguagesFolderShouldOfferNothingBehindIt) {
  TempDir dir;
  dir.writeFile("elsewhere/Russian/a.xml", "r");
  const QString mod = dir.makeDir("mod");
  // Here Languages itself is the link, so Russian lies beyond it and is left alone. A link inside
  // a real Languages folder is another case and is offered.
  link(dir.filePath("elsewhere"), dir.filePath("mod/Languages"));
  EXPECT_TRUE(stripping::get_languages(mod, kEnglish).isEmpty());
}

// Each linked folder is offered as the link it is, with nothing counted behind it: the
// scan never walks out of the mod (a link to "/" would walk the whole disk).
TEST(StrippingScan, linkedFoldersShouldBeOfferedWithoutWalkingWhatTheyLeadTo) {
  TempDir dir;
  dir.writeFile("elsewhere/big.bin", QByteArray(100000, 'x'));
  const QString mod = dir.makeDir("mod");
  dir.writeFile("mod/About/About.xml", "a");
  dir.writeFile("mod/1.5/Defs/a.xml", "d");
  dir.makeDir("mod/Languages");
  for (const char* at : {"mod/Source", "mod/Languages/Russian", "mod/1.3"})
    link(dir.filePath("elsewhere"), dir.filePath(at));
  const RemovalMap map = stripping::scanMod(mod, "1.5.4409 rev1", kEnglish);
  EXPECT_EQ(relative(map, mod), (QStringList{"1.3", "Languages/Russian", "Source"}));
  for (const auto& [path, size] : map.entries()) EXPECT_EQ(size, 0) << path.toStdString();
}

// A pipe or a device node in an offered folder weighs nothing and stops nothing.
TEST(StrippingScan, specialFilesInAnOfferedFolderShouldWeighNothing) {
  TempDir dir;
  const QString mod = dir.makeDir("mod");
  dir.writeFile("mod/Source/Main.cs", QByteArray(300, 's'));
  // Opening a pipe for reading blocks while it has no writer, so a scan that tried to read this
  // one would hang instead of failing.
  ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("mod/Source/pipe")).constData(), 0600), 0);
  const RemovalMap map = stripping::get_sources(mod);
  EXPECT_EQ(sizeOf(map, native(mod + "/Source")), 300);
}

TEST(StrippingScan, activeLanguagesShouldTakeTheFirstWordOfLangFolderName) {
  // Each row expects english first, then the setting's first word in lower case, even if that is
  // english again. The text is trimmed and cut at a plain space; a tab or non-breaking space stays
  // inside the word. The element's name must match in case, and an empty element adds an empty
  // word, not nothing. Text read before the XML breaks off still counts, so the malformed row
  // gives russian.
  const struct {
    const char* title;
    QByteArray prefs;
    QStringList languages;
  } cases[] = {
      {"chinese",
       "<PlayerData><langFolderName>ChineseSimplified (简体中文)</langFolderName></PlayerData>",
       {"english", "chinesesimplified"}},
      {"english twice",
       "<PlayerData><langFolderName>English</langFolderName></PlayerData>",
       {"english", "english"}},
      {"padded",
       "<a><b><langFolderName>\n   German (Deutsch)  \n</langFolderName></b></a>",
       {"english", "german"}},
      {"non-breaking space",
       "<?xml version=\"1.0\" "
       "encoding=\"utf-8\"?><a><langFolderName>Chinese\xc2\xa0Simplified</langFolderName></a>",
       {"english", QString::fromUtf8("chinese\xc2\xa0simplified")}},
      {"tab",
       "<a><langFolderName>Chinese\tSimplified</langFolderName></a>",
       {"english", "chinese\tsimplified"}},
      {"empty element", "<a><langFolderName/></a>", {"english", ""}},
      {"no element", "<a><LangFolderName>Russian</LangFolderName></a>", {"english"}},
      {"malformed", "<a><langFolderName>Russian (Русский)</langFolderName", {"english", "russian"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    TempDir dir;
    EXPECT_EQ(stripping::get_active_languages(dir.writeFile("Prefs.xml", c.prefs)), c.languages);
  }
  TempDir dir;
  // A missing Prefs.xml is an error. If it gave English alone, get_languages would offer the
  // player's own language for removal.
  EXPECT_THROW(stripping::get_active_languages(dir.filePath("Prefs.xml")), std::runtime_error);
}

// ---- Outdated version folders ----------------------------------------------

// Writes one fixture mod into `mod`; `dir` is the temporary folder around it.
using Fixture = std::function<void(const TempDir& dir, const QString& mod)>;

void files(const TempDir& dir, const QStringList& relativePaths) {
  // Ten bytes each, which the size checks further down count on: 1.3 with its one file weighs 10.
  for (const QString& path : relativePaths) dir.writeFile("mod/" + path, QByteArray(10, 'x'));
}

QByteArray loadFolders(const QString& body, const QString& root = "loadFolders") {
  return ("<?xml version=\"1.0\"?>\n<" + root + ">" + body + "</" + root + ">\n").toUtf8();
}

const std::map<std::string, Fixture>& fixtures() {
  // Built once, on first use. Tests pick an entry by name with at(), which throws on a misspelt
  // one, and hand it a new TempDir in which "mod" already exists.
  static const std::map<std::string, Fixture> all = {
      {"plain",
       [](const TempDir& dir, const QString&) {
         dir.makeDir("mod/About");
         files(dir, {"Common/notes.txt", "1.3/notes.txt", "1.4/notes.txt", "1.5/notes.txt",
                     "1.5/Languages/Russian/a.xml", "About/About.xml"});
       }},
      {"nine and ten",
       [](const TempDir& dir, const QString&) {
         // Compared as text, 1.10 would come before 1.9. For game 1.9.9999 both stay and are only
         // cleaned; for 2.0.0000, which has no folder of its own, 1.10 is the newest and stays
         // while 1.9 goes.
         files(dir, {"1.9/x.txt", "1.10/x.txt"});
       }},
      {"builds",
       [](const TempDir& dir, const QString&) {
         // 1.4 without a build ranks below 1.4.3901, so for that game it is offered whole, while
         // 1.4.3901 and the newer 1.4.4000 lose only their loose file.
         files(dir, {"1.4.3901/f.txt", "1.4.4000/f.txt", "1.4/f.txt"});
       }},
      {"no version names",
       [](const TempDir& dir, const QString&) {
         // Nothing here is an older version folder: v1.4 and 1.4.1 don't count as version names,
         // and 1.3 is a file.
         dir.makeDir("mod/v1.4");
         dir.makeDir("mod/1.4.1");
         dir.makeDir("mod/1.5");
         dir.writeFile("mod/1.3", "a file");
       }},
      {"1x5",
       [](const TempDir& dir, const QString&) {
         dir.makeDir("mod/1x5");
         dir.makeDir("mod/1.3");
         dir.makeDir("mod/1.4");
       }},
      {"1a4",
       [](const TempDir& dir, const QString&) {
         dir.makeDir("mod/1a4");
         dir.makeDir("mod/1.3");
         dir.makeDir("mod/1.4");
       }},
      {"load folders",
       [](const TempDir& dir, const QString&) {
         // 1.5 is on disk but in no entry of LoadFolders.xml. That gets it offered whole, even
         // though it is newer than the game, whereas Common is kept by its place under v1.4.
         files(dir, {"1.3/notes.txt", "1.4/notes.txt", "Common/notes.txt", "1.5/notes.txt"});
         dir.writeFile("mod/LoadFolders.xml",
                       loadFolders("<v1.3><li>/</li><li>1.3</li><li>Common</li></v1.3>"
                                   "<v1.4><li>/</li><li>Common</li><li>1.4</li></v1.4>"));
       }},
      {"nested",
       [](const TempDir& dir, const QString&) {
         // Entries may use backslashes, have slashes at either end or name folders that don't
         // exist. Textures is listed under v1.4 too, so it stays and loses only a.psd. 1.3 is
         // offered as well, because the entries name just folders inside it.
         files(dir, {"1.3/Defs/d.xml", "1.3/Other/o.xml", "1.4/keep.xml", "Textures/a.psd"});
         dir.writeFile("mod/LoadFolders.xml",
                       loadFolders("<v1.2><li>1.3\\Other</li></v1.2>"
                                   "<v1.3><li>1.3/Defs</li><li>Missing/Folder</li>"
                                   "<li>Textures/</li></v1.3>"
                                   "<v1.4><li>1.4</li><li>/Textures/</li></v1.4>"));
       }},
      {"outside",
       [](const TempDir& dir, const QString&) {
         // The old entry leads out of the mod or to the mod itself: by a parent path, a dot, a
         // drive and a detour through Defs. None of these may be offered, which leaves the loose
         // file in 1.4.
         dir.makeDir("OtherMod/Defs");
         files(dir, {"1.4/keep.xml", "Defs/d.xml"});
         dir.writeFile("mod/LoadFolders.xml",
                       loadFolders("<v1.3><li>../OtherMod</li><li>.</li><li>D:/Stuff</li>"
                                   "<li>Defs/../../OtherMod</li></v1.3>"
                                   "<v1.4><li>1.4</li></v1.4>"));
       }},
      {"not versions",
       [](const TempDir& dir, const QString&) {
         // default is treated like an old entry for game 1.4: A goes, and B is saved by being
         // listed under v1.4 too.
         files(dir, {"A/a.xml", "B/b.xml"});
         dir.writeFile("mod/LoadFolders.xml", loadFolders("<default><li>A</li><li>B</li></default>"
                                                          "<v1.4><li>B</li></v1.4>"));
       }},
      {"two v1.4",
       [](const TempDir& dir, const QString&) {
         // Of two entries with the same name the first decides what stays, so A is cleaned and B
         // offered whole, for game 1.4.3901 and 1.2.0000 alike.
         files(dir, {"A/a.xml", "B/b.xml"});
         dir.writeFile("mod/LoadFolders.xml",
                       loadFolders("<v1.4><li>A</li></v1.4><v1.4><li>B</li></v1.4>"));
       }},
      {"root in other case",
       [](const TempDir& dir, const QString&) {
         files(dir, {"A/a.xml", "B/b.xml"});
         dir.writeFile(
             "mod/LoadFolders.xml",
             loadFolders("<v1.4><li>A</li></v1.4><v1.3><li>B</li></v1.3>", "LoadFolders"));
       }},
      {"lower-case file",
       [](const TempDir& dir, const QString&) {
         files(dir, {"Old/a.xml", "New/b.xml"});
         dir.writeFile("mod/loadfolders.xml",
                       loadFolders("<v1.3><li>Old</li></v1.3><v1.4><li>New</li></v1.4>"));
       }},
      {"common in two spellings",
       [](const TempDir& dir, const QString&) {
         // Needs a file system that tells case apart. common is listed only under v1.3, yet it
         // stays because v1.4 lists Common: a difference in case alone doesn't make a folder
         // removable.
         files(dir, {"common/a.txt", "Common/b.txt", "Old/c.xml"});
         dir.writeFile("mod/LoadFolders.xml", loadFolders("<v1.3><li>common</li><li>Old</li></v1.3>"
                                                          "<v1.4><li>Common</li></v1.4>"));
       }},
      {"behind a link",
       [](const TempDir& dir, const QString&) {
         // The link 1.3 is offered, the Defs folder behind it is not. Linked is kept, and its
         // notes.txt isn't offered as a loose file because it lies outside the mod.
         dir.writeFile("elsewhere/Defs/d.xml", "outside");
         dir.writeFile("kept-elsewhere/notes.txt", "outside");
         link(dir.filePath("elsewhere"), dir.filePath("mod/1.3"));
         link(dir.filePath("kept-elsewhere"), dir.filePath("mod/Linked"));
         files(dir, {"1.4/notes.txt"});
         dir.writeFile("mod/LoadFolders.xml",
                       loadFolders("<v1.3><li>1.3/Defs</li></v1.3>"
                                   "<v1.4><li>1.4</li><li>Linked</li></v1.4>"));
       }},
  };
  return all;
}

TEST(StrippingScan, getOutdatedShouldOfferOlderVersionFoldersAndCleanTheKeptOnes) {
  // A folder in the offered column goes whole; a file is a loose one cleaned out of a folder that
  // stays. For "plain" at 1.2.2753 every version folder is newer than the game, so none goes
  // whole. An empty version, the two-part "1.2" and "1.10.4000 rev1" give an empty map.
  const struct {
    const char* fixture;
    const char* game;
    QStringList offered;
  } cases[] = {
      {"plain",
       "1.4.3901 rev59",
       {"1.3", "1.4/notes.txt", "1.5/Languages/Russian", "1.5/notes.txt"}},
      {"plain",
       "1.2.2753 rev1234",
       {"1.3/notes.txt", "1.4/notes.txt", "1.5/Languages/Russian", "1.5/notes.txt"}},
      {"plain", "", {}},
      {"plain", "1.2", {}},
      {"plain", "1.10.4000 rev1", {}},
      {"nine and ten", "1.9.9999", {"1.10/x.txt", "1.9/x.txt"}},
      {"nine and ten", "2.0.0000", {"1.10/x.txt", "1.9"}},
      {"builds", "1.4.3901", {"1.4", "1.4.3901/f.txt", "1.4.4000/f.txt"}},
      {"no version names", "1.5.4104", {}},
      {"1x5", "1.4.3901", {"1.3", "1x5"}},
      {"1x5", "1.2.2753", {}},
      {"1a4", "1.4.3901", {"1.3", "1a4"}},
      {"load folders", "1.4.3901 rev1", {"1.3", "1.4/notes.txt", "1.5", "Common/notes.txt"}},
      {"load folders", "1.2.0000", {"1.3/notes.txt", "1.4/notes.txt", "1.5", "Common/notes.txt"}},
      {"nested", "1.4.3901", {"1.3", "1.3/Defs", "1.3/Other", "1.4/keep.xml", "Textures/a.psd"}},
      {"outside", "1.4.3901", {"1.4/keep.xml"}},
      {"not versions", "1.4.3901", {"A", "B/b.xml"}},
      {"two v1.4", "1.4.3901", {"A/a.xml", "B"}},
      {"two v1.4", "1.2.0000", {"A/a.xml", "B"}},
      {"root in other case", "1.4.3901", {"A/a.xml", "B"}},
      {"lower-case file", "1.4.3901", {"New/b.xml", "Old"}},
      {"common in two spellings", "1.4.3901", {"Common/b.txt", "Old", "common/a.txt"}},
      {"behind a link", "1.4.3901", {"1.3", "1.4/notes.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " / " + c.game);
    TempDir dir;
    const QString mod = dir.makeDir("mod");
    fixtures().at(c.fixture)(dir, mod);
    const RemovalMap map = stripping::get_outdated(mod, c.game, kEnglish);
    EXPECT_EQ(relative(map, mod), c.offered);
    for (size_t i = 0; i < map.entries().size(); ++i)
      EXPECT_EQ(map.isFile(i), QFileInfo(map.entries()[i].first).isFile());
  }
}

// A real mod's layout: the game at 1.5 loads Common and 1.5 through LoadFolders.xml,
// whatever the letter case of its root element; 1.6 is newer than any listed version.
TEST(LoadFoldersRootCase, theFoldersTheGameLoadsShouldNeverBeOffered) {
  for (const QString root : {"loadFolders", "LoadFolders", "LOADFOLDERS"}) {
    SCOPED_TRACE(root.toStdString());
    TempDir dir;
    const QString mod = dir.makeDir("mod");
    // 1.6 is offered because no entry lists it, and Source as a development folder. Common and 1.5
    // are listed and hold only subfolders, with no loose files to clean out, so nothing of them
    // may appear.
    files(dir, {"About/About.xml", "Common/Defs/a.xml", "1.5/Defs/b.xml", "1.5/Assemblies/c.dll",
                "1.6/Defs/b.xml", "Source/Mod.cs"});
    dir.writeFile("mod/LoadFolders.xml",
                  loadFolders("\n  <v1.5>\n    <li>/</li>\n    <li>Common</li>\n"
                              "    <li>1.5</li>\n  </v1.5>\n",
                              root));
    EXPECT_EQ(relative(stripping::scanMod(mod, "1.5.4409 rev1234", kEnglish), mod),
              (QStringList{"1.6", "Source"}));
  }
}

TEST(StrippingScan, offeredFoldersShouldWeighWhatTheyHold) {
  TempDir dir;
  const QString mod = dir.makeDir("mod");
  fixtures().at("plain")(dir, mod);
  const RemovalMap map = stripping::get_outdated(mod, "1.4.3901 rev59", kEnglish);
  EXPECT_EQ(sizeOf(map, native(mod + "/1.3")), 10);
  EXPECT_EQ(sizeOf(map, native(mod + "/1.5/Languages/Russian")), 10);
}

TEST(StrippingScan, scanModShouldListAPathReportedTwiceOnceAtItsFirstPlace) {
  TempDir dir;
  const QString mod = dir.makeDir("mod");
  // Source is both a development folder and a load folder of an old version.
  files(dir, {"Source/a.cs", "Languages/Russian/a.xml", "1.3/Defs/x.xml", "1.4/Defs/y.xml"});
  // Brings Source to 10 + 5 = 15 bytes. Two scans report it, and a merge that added sizes would
  // make it 30.
  dir.writeFile("mod/Source/b.cs", QByteArray(5, 'b'));
  dir.writeFile("mod/LoadFolders.xml",
                loadFolders("<v1.3><li>1.3</li><li>Source</li></v1.3><v1.4><li>1.4</li></v1.4>"));
  const RemovalMap map = stripping::scanMod(mod, "1.4.3901", kEnglish);
  ASSERT_EQ(map.size(), 3);
  // Entries stand in the order of the scans: development files, languages, outdated folders. The
  // total is 15 + 10 + 10 = 35.
  EXPECT_EQ(map.entries()[0], RemovalMap::Entry(native(mod + "/Source"), 15));
  EXPECT_EQ(map.entries()[1].first, native(mod + "/Languages/Russian"));
  EXPECT_EQ(map.entries()[2].first, native(mod + "/1.3"));
  EXPECT_EQ(map.total(), 35);
}

TEST(StrippingScan, withinModShouldRefusePathsBeyondALinkOrOutsideTheFolder) {
  TempDir dir;
  const QString mod = dir.makeDir("mod");
  dir.makeDir("mod/real/deeper");
  dir.makeDir("elsewhere/inner");
  link(dir.filePath("elsewhere"), dir.filePath("mod/linked"));
  EXPECT_TRUE(stripping::withinMod(mod, native(mod + "/real/deeper")));
  // A link inside the mod may itself be removed, as that leaves its target alone; a path that goes
  // on past the link would reach the target's own content.
  EXPECT_TRUE(stripping::withinMod(mod, native(mod + "/linked")));
  EXPECT_TRUE(stripping::withinMod(mod, native(mod + "/not-there/yet")));
  EXPECT_FALSE(stripping::withinMod(mod, native(mod + "/linked/inner")));
  // As text this path begins with the mod folder, so the ".." parts have to be resolved before it
  // is compared.
  EXPECT_FALSE(stripping::withinMod(mod, native(mod + "/real/../../elsewhere")));
  EXPECT_FALSE(stripping::withinMod(mod, mod));
  // "modx" starts with the same letters as "mod", so comparing beginnings without the separator
  // would let it in.
  EXPECT_FALSE(stripping::withinMod(mod, native(mod + "x/file")));
}

}  // namespace
