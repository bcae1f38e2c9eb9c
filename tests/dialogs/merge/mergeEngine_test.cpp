/*
 * Checks the main steps of a merge: settling the typed metadata and writing the descriptor,
 * choosing each mod's load folders, copying the content, and refusing unsuitable target folders.
 * The content tests follow the order real use needs: foldersToMerge makes a selection for the
 * active mods, and mergeContent walks it with a shared source of assembly names and a function for
 * language folders. Their results are compared as sorted file lists, where a trailing slash marks
 * an empty folder, and as bytes where two sources compete. Cases with links and pipes also verify
 * that nothing outside the merged mod changes.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <functional>
#include <optional>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "dialogs/merge/giveMeDllNames.h"
#include "dialogs/merge/languageMerge.h"
#include "dialogs/merge/mergeEngine.h"
#include "platform/listFolder.h"
#include "rmods/mod.h"
#include "tests/support/mod_folder.h"
#include "tests/support/pipe_watchdog.h"
#include "tests/support/temp_dir.h"

using merging::ActiveMod;
using testsupport::filesUnder;
using testsupport::ModFolderBuilder;
using testsupport::TempDir;

namespace {

// Takes only the inner elements, such as "<v1.4>...</v1.4>", so that the cases below stay short.
QByteArray loadFoldersXml(const QByteArray& inner) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<loadFolders>" + inner + "</loadFolders>";
}

// A file that can't be opened gives "<missing>" and not an empty array, so a comparison can tell a
// file that wasn't written from an empty one.
QByteArray bytesOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

}  // namespace

// ---- The descriptor ------------------------------------------------------

struct DescriptorCase {
  // Becomes part of the test's name once other characters than letters and digits are removed, so
  // two labels mustn't differ in spaces or punctuation alone.
  const char* label;
  // Filled by position: name, author, package id, version, description. An empty string means the
  // user typed nothing, and settle() puts a default there.
  merging::Metadata typed;
  // Where the merged mod is to lie. Its last part serves as the name when none was typed, so
  // "/x/Merged" gives "Merged".
  QString folder;
  // This and the next lines are expected whole, with their tabs and without the CR LF around them,
  // which the test adds itself.
  QByteArray nameLine;
  QByteArray packageLine;
  QByteArray versionLine;
  QByteArray descriptionLine;
};

class MergeDescriptor : public ::testing::TestWithParam<DescriptorCase> {};

TEST_P(MergeDescriptor, writesTheTenLinesWithTheSettledValues) {
  const DescriptorCase& c = GetParam();
  // settle() fills the gaps and descriptorBytes() only writes what it gets, so the settled values
  // are also the ones the size is worked out from below.
  const merging::Metadata settled = c.typed.settle(c.folder);
  const QByteArray bytes = merging::descriptorBytes(settled);
  // Ten lines have nine breaks, as there is none after the last. A lone LF inside a typed
  // description isn't counted here, which keeps the "two lines" case at nine.
  EXPECT_EQ(bytes.count("\r\n"), 9) << bytes.constData();
  EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<ModMetaData>\r\n"));
  EXPECT_TRUE(bytes.endsWith("</description>\r\n</ModMetaData>"));
  EXPECT_TRUE(bytes.contains("\r\n" + c.nameLine + "\r\n")) << bytes.constData();
  EXPECT_TRUE(bytes.contains("\r\n" + c.packageLine + "\r\n")) << bytes.constData();
  EXPECT_TRUE(bytes.contains("\r\n\t<supportedVersions>\r\n" + c.versionLine +
                             "\r\n\t</supportedVersions>\r\n"));
  EXPECT_TRUE(bytes.contains("\r\n" + c.descriptionLine + "\r\n</ModMetaData>"));
  EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
  // Takes its value as a copy because replace() changes the string itself. The ampersand has to go
  // first: done last, it would turn "&lt;" into "&amp;lt;". The size is counted in UTF-8 bytes, so
  // "Łódź ñ" has 10 and not 6.
  const auto written = [](QString value) {
    return value.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").toUtf8().size();
  };
  // 219 is the size of the fixed text: tags, tabs, breaks and declaration. Checking the sum shows
  // that nothing stands between the lines tested above, and the number has to change along with
  // the layout.
  EXPECT_EQ(bytes.size(), 219 + written(settled.name) + written(settled.author) +
                              written(settled.packageId) + written(settled.version) +
                              written(settled.description));
}

// Only an empty value is replaced by a default. Three spaces stay as the name, capitals in a
// package id stay, and "1.4, 1.5" is written as one list entry and not split into two. The drive
// root "C:\" has no last part to take a name from, so its name element is empty.
INSTANTIATE_TEST_SUITE_P(
    Fields, MergeDescriptor,
    ::testing::Values(DescriptorCase{"spaces",
                                     {"   ", "", "", "", ""},
                                     "/x/Merged",
                                     "\t<name>   </name>",
                                     "\t<packageId>merged.mod</packageId>",
                                     "\t\t<li>1.2</li>",
                                     "\t<description>Merged megamod</description>"},
                      DescriptorCase{"capitals",
                                     {"", "", "My.Merged", "", ""},
                                     "/x/Merged",
                                     "\t<name>Merged</name>",
                                     "\t<packageId>My.Merged</packageId>",
                                     "\t\t<li>1.2</li>",
                                     "\t<description>Merged megamod</description>"},
                      DescriptorCase{"two versions",
                                     {"", "", "", "1.4, 1.5", ""},
                                     "/x/Merged",
                                     "\t<name>Merged</name>",
                                     "\t<packageId>merged.mod</packageId>",
                                     "\t\t<li>1.4, 1.5</li>",
                                     "\t<description>Merged megamod</description>"},
                      DescriptorCase{"two lines",
                                     {"", "", "", "", "one\ntwo"},
                                     "/x/Merged",
                                     "\t<name>Merged</name>",
                                     "\t<packageId>merged.mod</packageId>",
                                     "\t\t<li>1.2</li>",
                                     "\t<description>one\ntwo</description>"},
                      DescriptorCase{"markup",
                                     {"A & <B>", "", "", "", ""},
                                     "/x/Merged",
                                     "\t<name>A &amp; &lt;B&gt;</name>",
                                     "\t<packageId>merged.mod</packageId>",
                                     "\t\t<li>1.2</li>",
                                     "\t<description>Merged megamod</description>"},
                      DescriptorCase{"non-ASCII",
                                     {QString::fromUtf8("Łódź ñ"), "", "", "", ""},
                                     "C:\\mods\\Merged",
                                     "\t<name>\xC5\x81\xC3\xB3\x64\xC5\xBA \xC3\xB1</name>",
                                     "\t<packageId>merged.mod</packageId>",
                                     "\t\t<li>1.2</li>",
                                     "\t<description>Merged megamod</description>"},
                      DescriptorCase{"drive root",
                                     {"", "", "", "", ""},
                                     "C:\\",
                                     "\t<name></name>",
                                     "\t<packageId>merged.mod</packageId>",
                                     "\t\t<li>1.2</li>",
                                     "\t<description>Merged megamod</description>"}),
    [](const auto& info) {
      QString label = info.param.label;
      // GoogleTest doesn't accept spaces or punctuation in parameter names: "two versions" becomes
      // "twoversions".
      label.remove(QRegularExpression("[^A-Za-z0-9]"));
      return label.toStdString();
    });

TEST(MergeDescriptorBytes, everyFieldEmptyGivesThe319BytesOfTheDefaults) {
  const merging::Metadata settled = merging::Metadata{}.settle("/some/where/Merged");
  EXPECT_EQ(settled.packageId, "merged.mod");
  const QByteArray expected =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<ModMetaData>\r\n\t<name>Merged</name>\r\n"
      "\t<author>Packed by: UNKNOWN, Included mods created by their original authors</author>\r\n"
      "\t<packageId>merged.mod</packageId>\r\n\t<supportedVersions>\r\n\t\t<li>1.2</li>\r\n"
      "\t</supportedVersions>\r\n\t<description>Merged megamod</description>\r\n</ModMetaData>";
  EXPECT_EQ(merging::descriptorBytes(settled), expected);
  // Agrees with the sum in the test above: 219 fixed bytes plus 6 for the name, 67 for the author,
  // 10 for the package id, 3 for the version and 14 for the description.
  EXPECT_EQ(expected.size(), 319);
}

// Writes a descriptor and reads it with the program's own record class. The markup in the name
// comes back unescaped, while the package id comes back in lower case even though the file has it
// as typed.
TEST(MergeDescriptorBytes, escapedNameReadsBackThroughTheModRecord) {
  TempDir dir;
  const QString folder = dir.makeDir("Merged");
  dir.writeFile("Merged/About/About.xml",
                merging::descriptorBytes(
                    merging::Metadata{"Tom & <Jerry>", "", "Big.Pack", "", ""}.settle(folder)));
  const Mod mod(folder);
  EXPECT_EQ(mod.name, "Tom & <Jerry>");
  EXPECT_EQ(mod.packageId, "big.pack");
}

// ---- The load-folder selection -------------------------------------------

struct SelectionCase {
  const char* label;
  // Only the inner part; loadFoldersXml puts the root element around it.
  QByteArray loadFolders;  // empty: no LoadFolders.xml
  QStringList folders;     // sub-folders to make in the mod
  QStringList expected;    // relative to the mod's folder; "." for the folder
  // Varied by one case to show that the file is found under a name in other letter case.
  QString fileName = "LoadFolders.xml";
  // The whole text of the game's version. Its first two numbers choose the element, so this
  // default reads "v1.4".
  QString gv = "1.4.3901 rev21";
};

class FoldersToMerge : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(FoldersToMerge, listsTheFoldersTheGameLoads) {
  const SelectionCase& c = GetParam();
  TempDir dir;
  ModFolderBuilder builder(dir.path(), "Mod");
  builder.packageId("Me.Mod");
  if (!c.loadFolders.isEmpty()) builder.file(c.fileName, loadFoldersXml(c.loadFolders));
  // An inner file is enough to make the folder exist. Cases that use LoadFolders.xml make no
  // folders at all, since listed folders are returned without being looked for.
  for (const QString& folder : c.folders) builder.file(folder + "/keep.txt", "x");
  const QString modPath = builder.build();
  // Two mods are active, so conditions have an id to match that isn't the mod's own. One id is
  // written with capitals and the conditions use other spellings, because ids are compared without
  // regard to case.
  const std::vector<ActiveMod> mods{{dir.path() + "/Other", "Other.Mod"}, {modPath, "me.mod"}};
  // The other mod has to exist as a folder, or foldersToMerge would throw for it.
  QDir().mkpath(mods[0].path);
  const merging::FolderSelection selection = merging::foldersToMerge(mods, c.gv);
  // The selection holds one entry for each mod in load order, and the content merge relies on that
  // order to let later mods win.
  ASSERT_EQ(selection.size(), 2);
  EXPECT_EQ(selection.entries()[0].first, mods[0].path);
  EXPECT_EQ(selection.entries()[1].first, modPath);
  QStringList expected;
  for (const QString& relative : c.expected)
    expected.append(relative == "." ? modPath : modPath + "/" + relative);
  EXPECT_EQ(selection.at(modPath), expected);
}

// An element for the game's version ends the search even when empty, so "<v1.4></v1.4>" gives no
// folder, not even the root. Without one, the entries of all other versions count, and the root
// may then be listed twice. A condition holds a single id: "other.mod,me.mod" matches neither mod.
// Without LoadFolders.xml the nearest version folder, Common and the root follow in this order.
// For version 1.5, "1.6" and "1.4" are equally far away and the first name, 1.4, is taken.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, FoldersToMerge,
    ::testing::Values(
        SelectionCase{"root version and patches",
                      "<v1.4><li>/</li><li>1.4</li><li>1.4//Patches/</li></v1.4>",
                      {},
                      {".", "1.4", "1.4/Patches"}},
        SelectionCase{
            "active mod any case",
            "<v1.4><li IfModActive=\"OTHER.mod\">A</li><li IfModActive=\"not.here\">B</li></v1.4>",
            {},
            {"A"}},
        SelectionCase{"empty and comma conditions",
                      "<v1.4><li IfModActive=\"\">A</li><li IfModActive=\"other.mod,me.mod\">B</li>"
                      "<li IfModNotActive=\"\">C</li></v1.4>",
                      {},
                      {"C"}},
        SelectionCase{"not active names an active mod",
                      "<v1.4><li IfModNotActive=\"other.mod\">A</li></v1.4>",
                      {},
                      {}},
        SelectionCase{"root under an inactive condition",
                      "<v1.4><li IfModActive=\"not.here\">/</li><li>  </li></v1.4>",
                      {},
                      {"."}},
        SelectionCase{"empty version element", "<v1.4></v1.4><v1.3><li>/</li></v1.3>", {}, {}},
        SelectionCase{"other versions only",
                      "<v1.3><li>/</li><li>1.3</li></v1.3><v1.5><li>/</li><li "
                      "IfModActive=\"x.y\">1.5</li></v1.5>",
                      {},
                      {".", "1.3", "."}},
        SelectionCase{"outside the mod",
                      "<v1.4><li>1.4/../../Other</li><li>1.4/../Inside</li></v1.4>",
                      {},
                      {"1.4/../Inside"}},
        SelectionCase{"no version element normalises",
                      "<default><li>a\\\\b/./c/../d</li><li>/abs</li><li>../x</li></default>",
                      {},
                      {"a/b/d"}},
        SelectionCase{
            "backslash separates", "<v1.4><li>1.4\\Patches</li></v1.4>", {}, {"1.4/Patches"}},
        SelectionCase{
            "lower-case file name", "<v1.4><li>1.4</li></v1.4>", {}, {"1.4"}, "loadfolders.xml"},
        SelectionCase{"nearest version, common, root",
                      "",
                      {"1.3", "1.5", "Common", "Textures"},
                      {"1.3", "Common", "."}},
        SelectionCase{
            "COMMON keeps its spelling", "", {"COMMON", "v1.4", "1.4.3901"}, {"COMMON", "."}},
        SelectionCase{"equal distances take the first name",
                      "",
                      {"1.6", "1.40", "1.4"},
                      {"1.4", "."},
                      "LoadFolders.xml",
                      "1.5"},
        SelectionCase{"only the root", "", {"Textures"}, {"."}}),
    [](const auto& info) {
      QString label = info.param.label;
      label.remove(QRegularExpression("[^A-Za-z0-9]"));
      return label.toStdString();
    });

TEST(FoldersToMergeFiles, aFileNamedLikeAVersionIsNoVersionFolder) {
  TempDir dir;
  const QString modPath = ModFolderBuilder(dir.path(), "Mod").file("1.4", "x").build();
  // The name "1.4" would match the game's version exactly, yet only the root comes back, since a
  // file can't be a load folder.
  const auto selection = merging::foldersToMerge({{modPath, "a.b"}}, "1.4");
  EXPECT_EQ(selection.at(modPath), QStringList{modPath});
}

TEST(FoldersToMergeFiles, aGameVersionThatIsNoNumberFailsWhereAVersionFolderNeedsIt) {
  TempDir dir;
  const QString plain = ModFolderBuilder(dir.path(), "Plain").build();
  // "abc" does no harm here because the version is first read as a number when there is a version
  // folder to compare it with. The mod with a 1.4 folder below needs that number and throws.
  EXPECT_EQ(merging::foldersToMerge({{plain, "a.b"}}, "abc").at(plain), QStringList{plain});
  const QString versioned = ModFolderBuilder(dir.path(), "V").file("1.4/x.txt", "x").build();
  EXPECT_THROW(merging::foldersToMerge({{versioned, "a.b"}}, "abc"), merging::MergeError);
  // A mod whose folder is gone is an error, even with a proper game version, and isn't skipped.
  EXPECT_THROW(merging::foldersToMerge({{dir.filePath("Missing"), "a.b"}}, "1.4"),
               merging::MergeError);
}

// ---- The content merge ---------------------------------------------------

class MergeContent : public ::testing::Test {
 protected:
  // Merges `mods` (paths under the temporary folder) for the game version 1.4.
  void merge(const QStringList& modFolders, int names = 100000) {
    std::vector<ActiveMod> mods;
    for (const QString& folder : modFolders)
      mods.push_back({dir.filePath(folder), folder.toLower()});
    // Gives out at most this many assembly names. Tests that aren't about the limit leave it far
    // out of reach.
    GiveMeDllNames dllNames(names);
    // The language step is replaced by a function that only notes the folder and its name. Files
    // below Languages in the result can therefore only come from plain copying.
    merging::mergeContent(out(), mods, merging::foldersToMerge(mods, "1.4"), dllNames,
                          [this](const QString& folder, const QString& name, const QString&,
                                 const QString&) { languages.append(folder + "|" + name); });
  }
  QString out() const { return dir.filePath("Out"); }
  QStringList merged() const { return filesUnder(out()); }

  TempDir dir;
  QStringList languages;
};

TEST_F(MergeContent, copiesIdenticalAssembliesOnceAndNumbersTheRestInOrder) {
  dir.writeFile("A/Assemblies/B.dll", "same");
  dir.writeFile("A/Assemblies/a.dll", "a of A");
  dir.writeFile("A/Assemblies/HugsLibChecker.DLL", "checker");
  dir.writeFile("A/Assemblies/X.DLL", "upper");
  dir.writeFile("A/Assemblies/X.dll.config", "c");
  dir.writeFile("A/Assemblies/X.pdb", "p");
  dir.writeFile("A/Assemblies/Sub/Y.dll", "y");
  dir.writeFile("B/Assemblies/Other.dll", "same");
  dir.writeFile("B/Assemblies/a.dll", "a of B");
  merge({"A", "B"});
  // Numbers follow the listing order, where capitals come before small letters: B, X, a. Other.dll
  // has the same bytes as B.dll and is left out although its name differs, while the two a.dll
  // files differ in content and both stay. The checker assembly, the files beside the assemblies
  // and the subfolder are passed over. Defs/Mods is made in any case and is empty here.
  EXPECT_EQ(merged(),
            QStringList({"Assemblies/000000_B.dll", "Assemblies/000001_X.DLL",
                         "Assemblies/000002_a.dll", "Assemblies/000003_a.dll", "Defs/Mods/"}));
  EXPECT_EQ(bytesOf(out() + "/Assemblies/000002_a.dll"), "a of A");
  EXPECT_EQ(bytesOf(out() + "/Assemblies/000003_a.dll"), "a of B");
}

// The number belongs to a mod and a file name together. Both copies of X.dll come from mod A, so
// the second takes the name 000000_X.dll again and overwrites the first instead of being added
// beside it.
TEST_F(MergeContent, oneModKeepsOneNameForAnAssemblyInTwoLoadFoldersAndTheLaterWins) {
  dir.writeFile("A/LoadFolders.xml", loadFoldersXml("<v1.4><li>/</li><li>1.4</li></v1.4>"));
  dir.writeFile("A/Assemblies/X.dll", "early");
  dir.writeFile("A/1.4/Assemblies/X.dll", "late");
  merge({"A"});
  EXPECT_EQ(merged(), QStringList({"Assemblies/000000_X.dll", "Defs/Mods/"}));
  EXPECT_EQ(bytesOf(out() + "/Assemblies/000000_X.dll"), "late");
}

TEST_F(MergeContent, namesRunningOutEndTheRunWithAMessage) {
  dir.writeFile("A/Assemblies/a.dll", "1");
  dir.writeFile("A/Assemblies/b.dll", "2");
  dir.writeFile("A/Assemblies/c.dll", "3");
  try {
    // Two names for three assemblies: a.dll and b.dll use them up and c.dll is the one that fails.
    merge({"A"}, 2);
    FAIL() << "no failure";
  } catch (const merging::MergeError& e) {
    EXPECT_TRUE(QString(e.what()).contains("c.dll")) << e.what();
  }
  // What was copied before the failure stays in place, so a run that ended this way leaves a
  // partly filled folder.
  EXPECT_EQ(merged(), QStringList({"Assemblies/000000_a.dll", "Assemblies/000001_b.dll"}));
}

TEST_F(MergeContent, copiesSubfoldersAndSkipsDescriptorDefinitionAndPatchFolders) {
  dir.writeFile("A/Textures/Things/a.png", "A");
  dir.writeFile("A/Textures/Things/same.png", "from A");
  dir.writeFile("A/Textures/skip.svg", "s");
  dir.writeFile("A/Textures/skip.CS", "s");
  dir.writeFile("A/Textures/NoDot", "n");
  dir.writeFile("A/Dispatch/x.xml", "d");
  dir.writeFile("A/CommonTextures/x.png", "c");
  dir.writeFile("A/Defs/x.xml", "d");
  dir.writeFile("A/Patches/x.xml", "p");
  dir.writeFile("A/About/About.xml", "<ModMetaData/>");
  dir.writeFile("A/readme.txt", "r");
  dir.writeFile("B/textures/Things/same.png", "from B");
  dir.writeFile("B/Sounds/s.ogg", "s");
  dir.writeFile("B/Languages/English/Keyed/k.xml", "k");
  merge({"A", "B"});
  // Folder names are matched by what they contain: "Dispatch" goes because of "patch" and
  // "CommonTextures" because of "Common". Extensions are skipped in any letter case, as "skip.CS"
  // shows, but a name without a dot is copied. Files lying loose in a load folder, like
  // readme.txt, aren't taken.
  EXPECT_EQ(merged(), QStringList({"Defs/Mods/", "Sounds/s.ogg", "Textures/NoDot",
                                   "Textures/Things/a.png", "Textures/Things/same.png"}));
  EXPECT_EQ(bytesOf(out() + "/Textures/Things/same.png"), "from B");
  // The Languages folder goes to the language function with its full path and isn't copied, which
  // is why the list of merged files has no trace of it.
  EXPECT_EQ(languages, QStringList{dir.filePath("B/Languages") + "|Languages"});
}

TEST_F(MergeContent, rootAndVersionAsLoadFoldersCopyOtherVersionsWhole) {
  dir.writeFile("A/LoadFolders.xml", loadFoldersXml("<v1.4><li>/</li><li>1.4</li></v1.4>"));
  dir.writeFile("A/1.4/Textures/t.png", "t");
  dir.writeFile("A/1.4/readme.txt", "r");
  dir.writeFile("A/1.3/Defs/d.xml", "d");
  dir.writeFile("A/1.3/x.cs", "c");
  merge({"A"});
  // The 1.4 folder is a load folder itself, so its content lands at the top and the root's walk
  // doesn't copy it again. The unused 1.3 folder counts as an ordinary subfolder and is copied
  // whole: its inner Defs stays, because definitions are left out only directly below a load
  // folder. Ignored extensions are still dropped in it.
  EXPECT_EQ(merged(), QStringList({"1.3/Defs/d.xml", "Defs/Mods/", "Textures/t.png"}));
}

TEST_F(MergeContent, walksCommonTwiceBringingItsContentToTheRoot) {
  dir.writeFile("A/Common/Textures/t.png", "t");
  dir.writeFile("A/Common/Languages/English/k.xml", "k");
  dir.writeFile("A/Common/Defs/d.xml", "d");
  dir.writeFile("A/Common/Assemblies/C.dll", "c");
  dir.writeFile("A/Common/loose.txt", "l");
  merge({"A"});
  // The mod has no LoadFolders.xml, so Common is walked as a load folder and met again under the
  // root. The language file comes from that second meeting, as the function used here writes
  // nothing. The assembly keeps a single number, and Defs and the loose file are left out both
  // times.
  EXPECT_EQ(merged(), QStringList({"Assemblies/000000_C.dll", "Defs/Mods/",
                                   "Languages/English/k.xml", "Textures/t.png"}));
  EXPECT_EQ(languages, QStringList{dir.filePath("A/Common/Languages") + "|Languages"});
}

TEST_F(MergeContent, aCommonTreeMetAgainReplacesWhatAnotherTreeWroteBetween) {
  dir.writeFile("A/Common/Textures/t.png", "common");
  dir.writeFile("A/Textures/t.png", "root");
  merge({"A"});
  // The root is walked last: whichever of its Textures and Common it lists later wins.
  const QStringList names = platform::listFolder(dir.filePath("A")).value();
  // The order in which a folder is listed depends on the platform, so the expectation is worked
  // out from the same listing and not fixed.
  const bool commonLast = names.indexOf("Common") > names.indexOf("Textures");
  EXPECT_EQ(bytesOf(out() + "/Textures/t.png"), commonLast ? "common" : "root");
}

TEST_F(MergeContent, withNoModsOrOnlyIgnoredFilesLeavesDefsModsAlone) {
  // The merge creates Defs/Mods even when it has nothing to do. The second merge goes into the
  // same folder and must leave no empty Source or Deep behind, since all their files are of
  // ignored kinds.
  merge({});
  EXPECT_EQ(merged(), QStringList{"Defs/Mods/"});
  dir.writeFile("A/Source/Deep/x.cs", "c");
  dir.writeFile("A/Source/y.csproj", "c");
  merge({"A"});
  EXPECT_EQ(merged(), QStringList{"Defs/Mods/"});
}

TEST_F(MergeContent, foldersOfTwoModsInAnotherLetterCaseBecomeOne) {
  dir.writeFile("A/Textures/Sub/a.png", "a");
  dir.writeFile("A/Assemblies/A.dll", "a");
  dir.writeFile("B/textures/sub/b.png", "b");
  dir.writeFile("B/assemblies/B.dll", "b");
  merge({"A", "B"});
  // The spelling that came first is kept: B's "textures/sub" goes into A's "Textures/Sub". On a
  // file system that tells cases apart, two separate folders would appear otherwise.
  EXPECT_EQ(merged(), QStringList({"Assemblies/000000_A.dll", "Assemblies/000001_B.dll",
                                   "Defs/Mods/", "Textures/Sub/a.png", "Textures/Sub/b.png"}));
}

TEST_F(MergeContent, aMissingLoadFolderIsPassedOverAndAFileInItsPlaceFails) {
  dir.writeFile("A/LoadFolders.xml",
                loadFoldersXml("<v1.4><li>Gone</li><li>1.4</li><li>textures</li></v1.4>"));
  dir.writeFile("A/1.4/Sounds/s.ogg", "s");
  dir.writeFile("A/Textures/Inner/t.png", "t");
  merge({"A"});
  // "textures" is found as Textures, as on Windows.
  EXPECT_EQ(merged(), QStringList({"Defs/Mods/", "Inner/t.png", "Sounds/s.ogg"}));
  dir.writeFile("B/LoadFolders.xml", loadFoldersXml("<v1.4><li>File</li></v1.4>"));
  dir.writeFile("B/File", "not a folder");
  // A listed folder that doesn't exist is passed over, like "Gone" above, but a file under that
  // name is an error. The exception comes from the merge and also from the selection, whichever
  // notices it first.
  EXPECT_THROW(merge({"B"}), merging::MergeError);
}

TEST_F(MergeContent, emptyFolderRemovalNeitherEntersNorRemovesLinks) {
  // Empty and reachable through the link made below, so it would disappear if the removal followed
  // links.
  const QString outside = dir.makeDir("Outside/Empty");
  // Deeper has to go first; only then is the folder around it empty and can be removed as well.
  QDir().mkpath(out() + "/Empty/Deeper");
  QFile::link(dir.filePath("Outside"), out() + "/Link");
  merging::removeEmptyFolders(out());
  EXPECT_TRUE(QFileInfo(out() + "/Link").isSymLink());
  EXPECT_TRUE(QFileInfo::exists(outside));
  EXPECT_FALSE(QFileInfo::exists(out() + "/Empty"));
}

#ifndef _WIN32
// ---- Links and pipes in the mods and in the merged mod --------------------

struct StayCase {
  // Used as the test's name without any change, so it may hold only letters and digits.
  const char* label;
  // Files of mod A (below the temporary folder's "A"); "->X" makes a link to X below
  // "Outside", "|" a pipe.
  std::vector<std::pair<const char*, const char*>> mod;
  // Links made in the merged mod before the merge: its path -> a folder below "Outside".
  std::vector<std::pair<const char*, const char*>> mergedLinks;
  // Files already in the merged mod.
  std::vector<std::pair<const char*, const char*>> mergedFiles;
};

class MergeWritesStayInMod : public ::testing::TestWithParam<StayCase> {
 protected:
  // Every entry below "Outside" with its bytes (folders with a trailing "/").
  QStringList outside() const {
    // Reads names and contents together, so that a comparison of two such lists shows files that
    // were added, removed or altered.
    QStringList found;
    for (const QString& entry : filesUnder(dir.filePath("Outside"))) {
      const QString path = dir.filePath("Outside/" + entry);
      found << entry + (entry.endsWith('/') ? QString() : " " + bytesOf(path));
    }
    return found;
  }

  TempDir dir;
};

TEST_P(MergeWritesStayInMod, nothingOutsideIsWrittenMadeOrRemovedAndNoPipeHolds) {
  const StayCase& c = GetParam();
  // What lies outside the merged mod: a player's file, a folder, and a file named like a
  // temporary of the merge's copies that holds the beginning of the file it would copy.
  dir.writeFile("Outside/keep.txt", "canary");
  dir.writeFile("Outside/Sub/inner.txt", "canary inner");
  dir.writeFile("Outside/Sub/Deep/deep.txt", "canary deep");
  dir.writeFile("Outside/a.png.AbCdEf", "mod data");
  dir.makeDir("A/About");
  QString pipe;
  for (const auto& [path, content] : c.mod) {
    // The content's first characters decide what is made: "|" a pipe, "->" a link, anything else a
    // plain file.
    const QString file = dir.filePath(QStringLiteral("A/") + path);
    const QString text = QString::fromUtf8(content);
    // Neither mkfifo nor QFile::link makes the folders above the new entry.
    QDir().mkpath(QFileInfo(file).path());
    if (text == "|") {
      ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
      pipe = file;
    } else if (text.startsWith("->")) {
      // "->" with nothing after it points at the Outside folder itself, and "->Sub" at the folder
      // below it.
      ASSERT_TRUE(QFile::link(dir.filePath("Outside/" + text.mid(2)), file));
    } else {
      dir.writeFile(QStringLiteral("A/") + path, content);
    }
  }
  const QString merged = dir.makeDir("Merged");
  for (const auto& [path, content] : c.mergedFiles)
    dir.writeFile(QStringLiteral("Merged/") + path, content);
  for (const auto& [path, target] : c.mergedLinks) {
    const QString link = merged + "/" + path;
    // For "Textures/Things" this makes a real Textures folder, so that the link sits one level
    // deeper in the merged mod.
    QDir().mkpath(QFileInfo(link).path());
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("Outside/") + target), link));
  }
  // Taken after everything is set up and right before the merge, so any difference later is the
  // merge's doing.
  const QStringList before = outside();
  // Opening a pipe for reading waits until someone opens it for writing. Without a limit, a merge
  // that reads the pipe would hang the whole test run; here it counts as a failure after 20
  // seconds. Cases without a pipe don't start the watchdog.
  std::optional<testsupport::PipeWatchdog> watchdog;
  if (!pipe.isEmpty()) watchdog.emplace(pipe, std::chrono::seconds(20));

  const std::vector<ActiveMod> mods{{dir.filePath("A"), "a"}};
  GiveMeDllNames names(100);
  try {
    // Uses the real language merge, unlike the tests above, because language files are written by
    // their own code and have to stay inside as well.
    merging::mergeContent(merged, mods, merging::foldersToMerge(mods, "1.4"), names,
                          merging::mergeLanguages);
  } catch (const std::exception& e) {
    // A link where the merge makes a folder ends it; nothing went through the link.
    EXPECT_FALSE(c.mergedLinks.empty()) << e.what();
  }

  if (watchdog) {
    // The merge is over, so the watch ends before its result is asked for.
    watchdog->done();
    EXPECT_FALSE(watchdog->fired()) << "the merge waited on the pipe";
  }
  // Has to hold whether the merge finished or stopped with an exception.
  EXPECT_EQ(outside(), before);
  for (const QString& entry : filesUnder(merged)) {
    const QFileInfo info(merged + "/" + entry);
    // Links are left out because those put there by the case point at the Outside folder. Of the
    // real files, none may hold "canary", which would mean that a link inside the mod had been
    // followed and its target copied.
    if (!entry.endsWith('/') && !info.isSymLink()) {
      EXPECT_FALSE(bytesOf(info.filePath()).contains("canary")) << entry.toStdString();
    }
  }
}

// In the linked cases a folder of the merged mod is really a folder outside: with Textures linked,
// copying a.png would create Outside/a.png, and with Defs linked, making Defs/Mods would create
// Outside/Sub/Mods. "linksInTheMod" turns this round, with a load folder, files and subfolders of
// the mod pointing outside. That case and the pipe case have no links in the merged mod, so there
// the merge has to finish without an exception.
INSTANTIATE_TEST_SUITE_P(
    Cases, MergeWritesStayInMod,
    ::testing::Values(
        StayCase{"linkedTextures",
                 {{"Textures/a.png", "mod data png"}, {"Textures/Things/b.png", "b"}},
                 {{"Textures", ""}},
                 {}},
        StayCase{"linkedFolderDeeper",
                 {{"Textures/Things/a.png", "mod data png"}, {"Textures/c.png", "c"}},
                 {{"Textures/Things", ""}},
                 {}},
        StayCase{"linkedAssemblies", {{"Assemblies/X.dll", "dll"}}, {{"Assemblies", ""}}, {}},
        StayCase{"linkedLanguages",
                 {{"Languages/German/Keyed/k.xml", "<LanguageData><A>1</A></LanguageData>"},
                  {"Languages/German/a.png", "mod data png"}},
                 {{"Languages", ""}},
                 {}},
        StayCase{"linkedDefs", {{"Textures/t.png", "t"}}, {{"Defs", "Sub"}}, {}},
        StayCase{"linksInTheMod",
                 {{"LoadFolders.xml",
                   "<loadFolders><v1.4><li>/</li><li>1.4</li></v1.4>"
                   "</loadFolders>"},
                  {"1.4", "->Sub"},
                  {"Textures/secret.png", "->keep.txt"},
                  {"Sounds", "->"},
                  {"Assemblies/Key.dll", "->keep.txt"},
                  {"Languages/German/Keyed/k.xml", "->keep.txt"},
                  {"Languages/French", "->Sub"}},
                 {},
                 {}},
        StayCase{"pipeNamedLikeASourceFile",
                 {{"Textures/a.png", "|"}, {"Textures/b.png", "b"}},
                 {},
                 {{"Textures/a.png.AbCdEf", "x"}}}),
    [](const auto& info) { return std::string(info.param.label); });
#endif

// ---- The merged mod folder's refusal -------------------------------------

TEST(MergeTargetRefusal, refusesFoldersThatHoldOrLieInWhatTheMergeReads) {
  // Folders are refused for two reasons: the merge would write into what it reads, or the target
  // holds something that must stay.
  TempDir dir;
  const QString mods = dir.makeDir("Mods");
  const QString game = dir.makeDir("Game");
  const QString active = dir.makeDir("Mods/Active");
  // These two may not be the target or lie inside it, but a target may lie inside them. For active
  // mods both directions are refused.
  const QStringList protectedFolders{game, mods};
  const auto refused = [&](const QString& target) {
    // The function gives back a value only when it refuses, so an empty result means the folder
    // may be used.
    return merging::targetRefusal(target, protectedFolders, {active}).has_value();
  };
  EXPECT_TRUE(refused(active + "/Inside"));
  EXPECT_TRUE(refused(active));
  EXPECT_TRUE(refused(mods));
  // The temporary folder holds both Mods and Game, so a target above the protected folders is
  // refused as well as the folders themselves.
  EXPECT_TRUE(refused(dir.path()));
  EXPECT_TRUE(refused(game));
  // The home folder and the root of the file system are refused although neither is passed in.
  EXPECT_TRUE(refused(QDir::homePath()));
  EXPECT_TRUE(refused("/"));
  // The usual place for a merged mod, next to the others inside the mods folder, has to stay
  // allowed even though that folder is protected.
  EXPECT_FALSE(refused(mods + "/Merged"));
  // Begins with the active mod's whole path as text, yet is a different folder. Paths have to be
  // compared part by part, since a plain prefix test would refuse it.
  EXPECT_FALSE(refused(mods + "/ActiveMerged"));
}
