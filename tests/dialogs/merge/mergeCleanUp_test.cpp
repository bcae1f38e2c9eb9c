/*
 * Checks the clean-up that follows a merge: duplicate definitions are read from the game's log
 * into a DuplicateTable, and the unified definition file is then pruned by that table. The log
 * tests compare the table itself through rows(). The tree tests fill a table by hand, clean a file
 * or a parsed tree and compare the exact bytes written, so blank lines left by removed elements
 * matter too.
 */
#include <gtest/gtest.h>

#include <QFileInfo>

#include "dialogs/merge/mergeCleanUp.h"
#include "tests/support/temp_dir.h"
#include "utils/markup/soup.h"

using merging::DuplicateTable;
using testsupport::TempDir;

namespace {

const QByteArray kDecl = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

// The table as "type: names sorted by ','" per type, in order.
QStringList rows(const DuplicateTable& table) {
  // Types keep the order they have in the table, but names are sorted, so that an expectation
  // doesn't depend on how the table iterates over them.
  QStringList out;
  for (const auto& [type, names] : table.types()) {
    QStringList sorted(names.begin(), names.end());
    sorted.sort();
    out.append(type + ": " + sorted.join(','));
  }
  return out;
}

}  // namespace

TEST(MergeCleanUpLog, reportLinesShouldGiveTypesAndNames) {
  struct Case {
    QByteArray log;
    QStringList expected;
  };
  const QByteArray k = "Mod merged.mod has multiple ";
  // The type is what stands before " named ", less its last letter and a leading "Verse." or
  // "RimWorld.Planet.": "Verse.ThingDefs" gives "ThingDef", while "MyMod." stays and "X" shrinks
  // to nothing. Text before the report is cut with a known prefix but otherwise stays, as in
  // "[12:00] GadgetDef". A lone CR ends a line too, a name reported twice is held once, and the
  // mod's id has to match in its letter case.
  const Case cases[] = {
      {k + "Verse.ThingDefs named Foo. Skipping.\r\n", {"ThingDef: Foo"}},
      {k + "RimWorld.Planet.WorldObjectDefs named Camp. Skipping.", {"WorldObjectDef: Camp"}},
      {k + "MyMod.GadgetDefs named G. Skipping.\n", {"MyMod.GadgetDef: G"}},
      {k + "X named Y. Skipping.", {": Y"}},
      {"[12:00] " + k + "Verse.ThingDefs named Foo. Skipping.", {"ThingDef: Foo"}},
      {"[12:00] " + k + "GadgetDefs named Foo. Skipping.", {"[12:00] GadgetDef: Foo"}},
      {k + "Verse.ThingDefs named Foo. Skipping.\r" + k + "Verse.ThingDefs named Foo. Skipping.\n" +
           k + "Verse.ThingDefs named Bar. Skipping.\n" + k +
           "Verse.RecipeDefs named Foo. Skipping.",
       {"ThingDef: Bar,Foo", "RecipeDef: Foo"}},
      {k + "Verse.ThingDefs named . Skipping.", {"ThingDef: "}},
      {"Mod Merged.Mod has multiple Verse.ThingDefs named Foo. Skipping.", {}},
      // Undefined bytes are left out; a line with two " named " is skipped.
      {k + "Verse.ThingDefs named F\x81o\x9Do. Skipping.\n" + k +
           "Verse.ThingDefs named A named B. Skipping.\n",
       {"ThingDef: Foo"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(rows(merging::readDuplicateReports(c.log, "merged.mod")), c.expected)
        << c.log.toStdString();
}

TEST(MergeCleanUpLog, theLogShouldLieBesideTheConfigurationFolder) {
  // Everything after the last slash is replaced by "Player.log". A trailing slash therefore puts
  // the log inside Config and not beside it, and an empty path gives a bare relative name.
  EXPECT_EQ(merging::playerLogPath("/home/u/RimWorld/Config"), "/home/u/RimWorld/Player.log");
  EXPECT_EQ(merging::playerLogPath("/home/u/RimWorld/Config/"),
            "/home/u/RimWorld/Config/Player.log");
  EXPECT_EQ(merging::playerLogPath(""), "Player.log");
}

TEST(MergeCleanUpTree, duplicatesAfterTheFirstAndUpdateFeaturesShouldGo) {
  TempDir dir;
  const QString unified = dir.writeFile(
      "Unified.xml",
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Defs>\n"
      "  <ThingDef><defName>Foo</defName><label>one</label></ThingDef>\n"
      "  <ThingDef><defName>Foo</defName><label>two</label></ThingDef>\n"
      "  <ThingDef><defName> Foo </defName><label>padded</label></ThingDef>\n"
      "  <RecipeDef><defName>Outer</defName>\n"
      "    <ThingDef><defName>Foo</defName><label>nested</label></ThingDef></RecipeDef>\n"
      "  <RecipeDef><defName>Outer</defName>\n"
      "    <ThingDef><defName>Bar</defName><label>inside removed</label></ThingDef></RecipeDef>\n"
      "  <ThingDef><defName>Bar</defName><label>bar</label></ThingDef>\n"
      "  <HugsLib.UpdateFeatureDef><defName>U</defName></HugsLib.UpdateFeatureDef>\n"
      "  <Other><HugsLib.UpdateFeatureDef/></Other>\n"
      "</Defs>\n");
  // The first match in document order stays and later ones go, at any depth. Names are compared
  // exactly, so " Foo " with its spaces is no duplicate of "Foo". The second Outer takes the Bar
  // inside it along, which leaves the top-level Bar as the one to keep.
  DuplicateTable table;
  table.add("RecipeDef", "Outer");
  table.add("ThingDef", "Foo");
  table.add("ThingDef", "Bar");
  ASSERT_TRUE(merging::cleanUnifiedFile(unified, table, dir.path()));
  // Removing an element leaves the text on both sides of it, so each gap shows as two line breaks.
  // Update features go without being in the table, even inside Other, which ends up empty as
  // "<Other/>".
  EXPECT_EQ(testsupport::readFileBytes(unified).toStdString(),
            (kDecl + "\r\n<Defs>\r\n"
                     "<ThingDef><defName>Foo</defName><label>one</label></ThingDef>\r\n\r\n"
                     "<ThingDef><defName> Foo </defName><label>padded</label></ThingDef>\r\n"
                     "<RecipeDef><defName>Outer</defName>\r\n</RecipeDef>\r\n\r\n"
                     "<ThingDef><defName>Bar</defName><label>bar</label></ThingDef>\r\n\r\n"
                     "<Other/>\r\n</Defs>")
                .toStdString());
}

TEST(MergeCleanUpTree, aDefNameInsideAnUpdateFeatureShouldMatchNothing) {
  const QByteArray tree =
      "<Defs><ThingDef><defName>Baz</defName><label>kept</label></ThingDef>"
      "<ThingDef><HugsLib.UpdateFeatureDef><defName>Baz</defName></HugsLib.UpdateFeatureDef>"
      "<label>kept too</label></ThingDef>"
      "<HugsLib.UpdateFeatureDef><ThingDef><defName>Baz</defName></ThingDef>"
      "</HugsLib.UpdateFeatureDef></Defs>";
  soup::DocumentPtr doc = soup::parseXml(tree);
  DuplicateTable table;
  table.add("ThingDef", "Baz");
  // Works on the parsed tree in place. Update features have to be gone before names are compared:
  // otherwise the Baz inside one would mark the second ThingDef as a duplicate, and its "kept too"
  // label would be lost with it.
  merging::pruneDefinitions(*doc, table);
  EXPECT_EQ(soup::writtenForm(*doc),
            kDecl +
                "\r\n<Defs><ThingDef><defName>Baz</defName><label>kept</label></ThingDef>"
                "<ThingDef><label>kept too</label></ThingDef></Defs>");
}

TEST(MergeCleanUpTree, aTreeWithoutDuplicatesIsStillWrittenAndAnUnreadableOneIsLeft) {
  TempDir dir;
  const QString unified = dir.writeFile(
      "Unified.xml", "<Defs>\n\t<ThingDef>\n\t\t<defName>A</defName>\n\t</ThingDef>\n</Defs>");
  // An empty table still leads to a rewrite: the tabs disappear, breaks become CR LF and a
  // declaration is put in front. Cleaning thus changes the bytes even when no definition goes.
  ASSERT_TRUE(merging::cleanUnifiedFile(unified, {}, dir.path()));
  EXPECT_EQ(testsupport::readFileBytes(unified),
            kDecl + "\r\n<Defs>\r\n<ThingDef>\r\n<defName>A</defName>\r\n</ThingDef>\r\n</Defs>");

  const QByteArray garbage = "\x01\x02 this is no XML at all";
  const QString broken = dir.writeFile("Broken.xml", garbage);
  // The false result goes with an untouched file, so content that can't be parsed isn't replaced
  // by an empty tree.
  EXPECT_FALSE(merging::cleanUnifiedFile(broken, {}, dir.path()));
  EXPECT_EQ(testsupport::readFileBytes(broken), garbage);

  // A missing tree gives a file holding the declaration alone.
  const QString missing = dir.filePath("Missing.xml");
  // Unlike the unreadable file, a missing one counts as success, and the file exists afterwards.
  ASSERT_TRUE(merging::cleanUnifiedFile(missing, {}, dir.path()));
  EXPECT_EQ(testsupport::readFileBytes(missing), kDecl + "\r\n");
}
