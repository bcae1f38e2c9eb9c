/*
 * Compares the whole text that issueReport builds for one issue: the issue itself, with the
 * location tails of frame lines cut and readable XML indented, then a section for the method names
 * that carry _Patch. Each section takes its kinds and owners from the HarmonyPatches table passed
 * as the second argument, looked up by a key cut from the matched name. The tables of cases pair
 * an issue with its full report, so every space, tab and line feed counts. A method that the table
 * lacks still gets its header, and the warning about it is read back through a LogCapture.
 */
#include "utils/gamelog/issueReport.h"

#include <gtest/gtest.h>

#include "support/log_capture.h"

using logExtraction::HarmonyPatches;
using logExtraction::issueReport;
using logExtraction::PatchKind;

namespace {

// The keys exercise the lookup rule. Pawn.Kill and B.C are plain two-part keys, " Lonely" starts
// with the space that a match without a dot keeps, and Empty.Kind has a kind with an empty owner
// list.
HarmonyPatches patchTable() {
  HarmonyPatches patches;
  patches.reset(QStringLiteral("Pawn.Kill")) = {{"pre", {"brrainz.harmony", "Other.Mod"}},
                                                {"post", {"Someone.BetterPawns"}}};
  patches.reset(QStringLiteral("B.C")) = {{"trans", {"Deep.Mod"}}};
  patches.reset(QStringLiteral(" Lonely")) = {{"post", {"Odd.Mod"}}};
  patches.reset(QStringLiteral("Empty.Kind")) = {{"pre", {}}};
  return patches;
}

// Kinds are stored in lower case and printed in capitals after eight spaces; each owner follows a
// line feed and a tab.
const QString kPawnKillOwners = QStringLiteral(
    " was patched by:\n        PRE:\n\tbrrainz.harmony\n\tOther.Mod\n        POST:\n\t"
    "Someone.BetterPawns");

}  // namespace

TEST(IssueView, reportShouldListTheOwnersOfEveryPatchTheIssueNames) {
  const HarmonyPatches patches = patchTable();
  // The key is the last two dotted parts of the match, which includes the white space before it. "
  // Mod.Pawn.Kill_Patch1" gives "Pawn.Kill" and finds owners, while " Pawn.Kill_Patch" gives "
  // Pawn.Kill" with its space, finds nothing and ends after the header.
  const struct {
    const char* name;
    QString issue;
    QString report;
  } cases[] = {
      {"no match: the text and one line feed", "Exception: boom\nat Verse.Root.Update ()",
       "Exception: boom\nat Verse.Root.Update ()\n"},
      {"a method named twice gets two sections, kinds laid out with spaces and tabs",
       "x BetterPawns.Pawn.Kill_Patch.Postfix y\nat Mod.Pawn.Kill_Patch1",
       "x BetterPawns.Pawn.Kill_Patch.Postfix y\nat Mod.Pawn.Kill_Patch1\n\n\n "
       "BetterPawns.Pawn.Kill_Patch" +
           kPawnKillOwners + "\n\n Mod.Pawn.Kill_Patch1" + kPawnKillOwners},
      {"the last two dotted parts make the key, cut at the first _Patch", "in A.B.C_Patch2",
       "in A.B.C_Patch2\n\n\n A.B.C_Patch2 was patched by:\n        TRANS:\n\tDeep.Mod"},
      {"without a dot the key keeps its leading white space", "a Lonely_Patch",
       "a Lonely_Patch\n\n\n Lonely_Patch was patched by:\n        POST:\n\tOdd.Mod"},
      {"a line feed before the match: the header follows three line feeds", "a\nB.C_Patch",
       "a\nB.C_Patch\n\n\n\nB.C_Patch was patched by:"},
      {"a kind without owners ends in its tab", "x A.Empty.Kind_Patch",
       "x A.Empty.Kind_Patch\n\n\n A.Empty.Kind_Patch was patched by:\n        PRE:\n\t"},
      {"two dotted parts keep the white space in the key", "x Pawn.Kill_Patch",
       "x Pawn.Kill_Patch\n\n\n Pawn.Kill_Patch was patched by:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Compared as std::string so that a failure prints readable text with its line feeds.
    EXPECT_EQ(issueReport(c.issue, patches).text.toStdString(), c.report.toStdString());
  }
}

TEST(IssueView, reportShouldWarnOnceForAMethodTheTableLacks) {
  HarmonyPatches patches;
  // The apostrophe in the owner checks the quoting in the logged table, where it must appear with
  // a backslash before it.
  patches.reset(QStringLiteral("Pawn.Kill")) = {{"pre", {"It's.Mod"}}};
  testsupport::LogCapture log;
  const auto report = issueReport(QStringLiteral("at Foo.Bar_Patch.Prefix ()"), patches);
  // The section ends right after its header, with no kind below it. The key in the warning keeps
  // its leading space because the name has only two parts.
  EXPECT_EQ(report.text, "at Foo.Bar_Patch.Prefix ()\n\n\n Foo.Bar_Patch was patched by:");
  ASSERT_EQ(log.records().size(), 1u);
  EXPECT_EQ(log.records()[0].level, klog::Level::Warning);
  EXPECT_EQ(log.records()[0].message,
            " Foo.Bar not found in harmony patches {'Pawn.Kill': {'pre': ['It\\'s.Mod']}}");
  // The header of a missing method, whose match is the whole key here, matches no more.
  EXPECT_EQ(issueReport(QStringLiteral("B.C_Patch"), patches).text, "B.C_Patch\n");
}

TEST(IssueView, reportShouldCutTheLocationTailsOfFrameLines) {
  // The tail from the hexadecimal offset on is cut, also when a space follows the closing 0. The
  // bracket in Nullable`1[T] and the one in [kept] must survive, so cutting at the first bracket
  // of a line would be wrong.
  const QString issue = QStringLiteral(
      "Exception ticking Pawn: boom\n"
      " at Mod.Patches.Pawn_Kill_Patch.Postfix (Verse.Pawn __instance) [0x00012] in "
      "<0a1b2c3d>:0\n"
      " at Verse.Pawn.Kill (System.Nullable`1[T] dinfo) [0x00000] in <0a1b2c3d>:0 \n"
      "(Filename: x Line: 39) [kept] without the module");
  const auto report = issueReport(issue, {});
  EXPECT_EQ(report.text,
            "Exception ticking Pawn: boom\n"
            " at Mod.Patches.Pawn_Kill_Patch.Postfix (Verse.Pawn __instance)\n"
            " at Verse.Pawn.Kill (System.Nullable`1[T] dinfo)\n"
            "(Filename: x Line: 39) [kept] without the module\n"
            "\n\n Mod.Patches.Pawn_Kill_Patch was patched by:");
  EXPECT_EQ(report.firstLine, "Exception ticking Pawn: boom");
}

TEST(IssueView, reportShouldIndentTheXmlAfterALabelThatStandsOnce) {
  // One level of indentation. Steel2 lies two levels deep and so stands after 24 spaces.
  const QString twelve(12, QLatin1Char(' '));
  const struct {
    const char* name;
    QString issue;
    QString report;
  } cases[] = {
      {"XML block: once, indented by twelve a level, without the declaration",
       "Error in Defs. XML block: <ThingDef><defName>Steel2</defName></ThingDef>",
       "Error in Defs. \nXML block:\n<ThingDef>\n" + twelve + "<defName>\n" + twelve + twelve +
           "Steel2\n" + twelve + "</defName>\n</ThingDef>\n"},
      {"a label twice stays, another label is still indented",
       "Context: <a/> Context: <b/> Root node: <r><c/></r>",
       "Context: <a/> Context: <b/> \nRoot node:\n<r>\n" + twelve + "<c/>\n</r>\n"},
      {"unreadable XML is kept as it was", "Could not load. Full node: not xml at all",
       "Could not load. Full node: not xml at all\n"},
      {"a blank line before XML: of its own line", "Bad def\nXML: <x>1</x>",
       "Bad def\n\nXML:\n<x>\n" + twelve + "1\n</x>\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto report = issueReport(c.issue, {});
    EXPECT_EQ(report.text, c.report);
    // The first line is taken from the finished text, not from the issue. In the first case the
    // label moves to its own line, so the first line is "Error in Defs. " with its trailing space.
    EXPECT_EQ(report.firstLine, report.text.left(report.text.indexOf('\n')));
  }
}
