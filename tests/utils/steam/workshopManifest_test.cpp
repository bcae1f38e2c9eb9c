/*
 * Runs checkManifest and forceFix on small Steam folder trees in temp folders, and compares the
 * manifest byte for byte with one that the same helper writes for just the entries meant to stay.
 * An entry can stand in two sections of the manifest, and its mod has a folder on disk, so the
 * tests watch both. They cover which entries are kept, the removal of folders after a fix, and
 * that a manifest which can't be read or written leaves file and folders as they were.
 */
#include "utils/steam/workshopManifest.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "platform/lineEnd.h"
#include "support/locked_folder.h"
#include "support/temp_dir.h"
#include "utils/text/pycompat.h"

namespace {

using workshopManifest::ModRecord;

// Steam's layout: the manifest two levels above the game's content folder.
struct SteamTree {
  // Has to stay the first member: the initialisers of mods and manifest call it, and members are
  // initialised in the order of declaration.
  testsupport::TempDir dir;
  QString mods = dir.makeDir("steamapps/workshop/content/294100");
  QString manifest = dir.filePath("steamapps/workshop/appworkshop_294100.acf");

  // Creates the folder as well as naming it; calling it again for the same id is fine.
  QString folder(const QString& id) const {
    return dir.makeDir("steamapps/workshop/content/294100/" + id);
  }
  // Without withFolder the record gets the same path, but nothing is created there.
  ModRecord steamMod(const QString& id, bool withFolder = true) const {
    return {id, true, withFolder ? folder(id) : mods + "/" + id};
  }
  // The sections take separate lists so that a test can put an id into just one of them.
  void writeManifest(const QStringList& installed, const QStringList& details) const {
    QByteArray text =
        "\"AppWorkshop\"\n{\n\t\"appid\"\t\t\"294100\"\n\t\"WorkshopItemsInstalled\"\n\t{\n";
    for (const QString& id : installed)
      text += "\t\t\"" + id.toUtf8() + "\"\n\t\t{\n\t\t\t\"size\"\t\t\"1\"\n\t\t}\n";
    text += "\t}\n\t\"WorkshopItemDetails\"\n\t{\n";
    for (const QString& id : details)
      text += "\t\t\"" + id.toUtf8() + "\"\n\t\t{\n\t\t\t\"manifest\"\t\t\"7\"\n\t\t}\n";
    // A key after both sections, so a rewrite that lost what follows them would fail the byte
    // comparison.
    text += "\t}\n\t\"last\"\t\t\"x\"\n}\n";
    // Built with plain line feeds and converted once here, because the comparison includes the
    // line ends.
    text.replace("\n", platform::textLineEnd());
    dir.writeFile("steamapps/workshop/appworkshop_294100.acf", text);
  }
  QByteArray bytes() const { return testsupport::readFileBytes(manifest); }
};

}  // namespace

TEST(WorkshopManifest, pathShouldBeTwoLevelsAboveTheSteamModsFolder) {
  const QString sep = QDir::separator();
  EXPECT_EQ(workshopManifest::manifestPath(
                QDir::toNativeSeparators("/S/steamapps/workshop/content/294100")),
            QDir::toNativeSeparators("/S/steamapps/workshop") + sep + "appworkshop_294100.acf");
}

TEST(WorkshopManifest, checkShouldKeepOnlyListedSteamModsWithFolders) {
  struct Case {
    const char* what;
    QStringList present;
    std::vector<std::pair<QString, bool>> listedSteam;  // id, folder exists
    // Paths stay blank in the table, since each case gets its own temp tree; the loop fills them
    // in.
    std::vector<ModRecord> other;
    QStringList kept;
  };
  // An entry survives only if a listed mod with the Steam flag has exactly its id and an existing
  // folder. In "ids as exact text" the manifest holds "02" and the list holds "2", so "02" is
  // dropped although both are the number two. With nothing to keep, both sections remain but are
  // empty.
  const std::vector<Case> cases = {
      {"all listed and present: rewritten unchanged",
       {"1", "2"},
       {{"1", true}, {"2", true}},
       {},
       {"1", "2"}},
      {"listed but folder gone", {"1", "2"}, {{"1", true}, {"2", false}}, {}, {"1"}},
      {"folder present but unlisted", {"1", "2"}, {{"1", true}}, {}, {"1"}},
      {"steam flag not set", {"1", "2"}, {{"1", true}}, {{"2", false, ""}}, {"1"}},
      {"ids as exact text", {"1", "02"}, {{"1", true}, {"2", true}}, {}, {"1"}},
      {"empty list", {"1", "2"}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SteamTree tree;
    tree.writeManifest(c.present, c.present);
    std::vector<ModRecord> listed;
    for (const auto& [id, folder] : c.listedSteam) listed.push_back(tree.steamMod(id, folder));
    for (ModRecord mod : c.other) {
      mod.path = tree.folder(mod.code);
      listed.push_back(mod);
    }
    tree.folder("2");  // present on disk in every case
    // The line above has just created this folder for every case, so the one case that needs it
    // gone removes it again.
    if (std::string(c.what) == "listed but folder gone") QDir(tree.mods + "/2").removeRecursively();
    ASSERT_TRUE(workshopManifest::checkManifest(tree.manifest, listed));
    const QByteArray written = tree.bytes();
    SteamTree expected;
    expected.writeManifest(c.kept, c.kept);
    EXPECT_EQ(written, expected.bytes());
  }
}

TEST(WorkshopManifest, forceFixShouldDropEntriesWriteAndThenDeleteFolders) {
  SteamTree tree;
  // Mod 2 stands only in the first section, 4 only in the second and 5 in neither. All three lose
  // their folders, and both sections end up as 1 and 3.
  tree.writeManifest({"1", "2", "3"}, {"1", "3", "4"});
  const ModRecord two = tree.steamMod("2"), four = tree.steamMod("4"), five = tree.steamMod("5");
  const ModRecord keep = tree.steamMod("3");
  ASSERT_TRUE(workshopManifest::forceFix(tree.manifest, {two, four, five}));
  SteamTree expected;
  expected.writeManifest({"1", "3"}, {"1", "3"});
  EXPECT_EQ(tree.bytes(), expected.bytes());
  for (const ModRecord& gone : {two, four, five}) EXPECT_FALSE(QFileInfo::exists(gone.path));
  EXPECT_TRUE(QFileInfo(keep.path).isDir());

  // With no mods to drop the call still succeeds and the bytes stay the same.
  ASSERT_TRUE(workshopManifest::forceFix(tree.manifest, {}));
  EXPECT_EQ(tree.bytes(), expected.bytes());
}

TEST(WorkshopManifest, unusableManifestShouldStayAsItWasWithNoFolderDeleted) {
  const std::vector<std::pair<const char*, QByteArray>> cases = {
      {"malformed", "\"AppWorkshop\"\n}\n}\n"},
      {"no AppWorkshop", "\"Other\"\n{\n}\n"},
      {"no details section", "\"AppWorkshop\"\n{\n\t\"WorkshopItemsInstalled\"\n\t{\n\t}\n}\n"},
      {"undecodable byte", "\"AppWorkshop\"\n{\n\t\"n\"\t\t\"\x81\"\n}\n"},
  };
  for (const auto& [what, text] : cases) {
    SCOPED_TRACE(what);
    SteamTree tree;
    tree.dir.writeFile("steamapps/workshop/appworkshop_294100.acf", text);
    // The folder really exists, so a deletion made despite the unusable manifest would be noticed.
    const ModRecord mod = tree.steamMod("1");
    EXPECT_FALSE(workshopManifest::checkManifest(tree.manifest, {mod}));
    EXPECT_FALSE(workshopManifest::forceFix(tree.manifest, {mod}));
    EXPECT_EQ(tree.bytes(), text);
    EXPECT_TRUE(QFileInfo(mod.path).isDir());
  }
  // With no manifest at all both calls fail too, and neither creates one.
  SteamTree none;
  const ModRecord mod = none.steamMod("1");
  EXPECT_FALSE(workshopManifest::checkManifest(none.manifest, {mod}));
  EXPECT_FALSE(workshopManifest::forceFix(none.manifest, {mod}));
  EXPECT_FALSE(QFileInfo::exists(none.manifest));
  EXPECT_TRUE(QFileInfo(mod.path).isDir());
}

TEST(WorkshopManifest, failedWriteShouldDeleteNoFolder) {
  SteamTree tree;
  tree.writeManifest({"1"}, {"1"});
  const QByteArray before = tree.bytes();
  const ModRecord mod = tree.steamMod("1");
  // Locked only after the manifest and the mod folder are in place, as the setup itself has to
  // write there.
  testsupport::LockedFolder locked(tree.dir.filePath("steamapps/workshop"));
  if (!locked.locked()) GTEST_SKIP() << "the folder can't be locked here";
  EXPECT_FALSE(workshopManifest::forceFix(tree.manifest, {mod}));
  EXPECT_EQ(tree.bytes(), before);
  EXPECT_TRUE(QFileInfo(mod.path).isDir());
}
