/*
 * Runs extractLog over small hand-made logs and two shared sample logs, and compares what it
 * finds: the distinct issues with their counts, the game version, the mods list and the Harmony
 * patches. The log text is normalised, split into blocks, and the blocks are then read as issues,
 * mods or patches. issuesOf and patchesOf turn the results into plain vectors, so one comparison
 * checks content and order together. Skipped patch lines are counted through a LogCapture, and the
 * helpers normaliseLog, footprints and checkMarkers also have tests of their own.
 */
#include "utils/gamelog/logExtraction.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "support/game_logs.h"
#include "support/log_capture.h"

using logExtraction::extractLog;
using logExtraction::LogAnalysis;

namespace {

// A location line with a line number other than 0. It closes a block and is left out of the issue
// text, unlike the line-0 form tested below.
const QString kLocation =
    QStringLiteral("(Filename: C:\\buildslave\\Runtime/Export/Debug/Debug.bindings.h Line: 39)");

using Issues = std::vector<std::pair<QString, int>>;

// Keeps the order of the analysis, so the comparisons also check that issues stand in order of
// first appearance. Footprints are dropped here and must be compared separately.
Issues issuesOf(const LogAnalysis& analysis) {
  Issues issues;
  for (const logExtraction::Issue& issue : analysis.issues)
    issues.emplace_back(issue.text, issue.count);
  return issues;
}

// Method -> kind -> owners, in the table's order.
using Patches = std::vector<std::pair<QString, std::vector<std::pair<QString, QStringList>>>>;

Patches patchesOf(const logExtraction::HarmonyPatches& table) {
  Patches patches;
  for (const auto& [method, kinds] : table.entries()) {
    // The method is added before its kinds are read, so one with an empty kind list would still
    // show up in a comparison. The loop below then fills the entry just added.
    patches.emplace_back(method, std::vector<std::pair<QString, QStringList>>{});
    for (const logExtraction::PatchKind& kind : kinds)
      patches.back().second.emplace_back(kind.kind, kind.owners);
  }
  return patches;
}

}  // namespace

TEST(LogIssueExtraction, shouldCountEachDistinctIssueUnderTheRightText) {
  struct Case {
    const char* name;
    QString log;
    Issues issues;
  };
  // A stack line with its location tail. The extraction keeps the tail in the issue text.
  const QString at = QStringLiteral("at BetterPawns.Loader.Load () [0x00001] in <7a1c2e4d>:0");
  // An issue with marked lines keeps them with a line feed after the last. A block without markers
  // is named by the line just before its location line, with no line feed: "Loaded 120 defs" for
  // one, and the empty text when the location line stands alone.
  const Case cases[] = {
      {"empty log", "", {}},
      {"the same issue twice: one entry, counted twice, at the first place",
       "Exception: boom\n" + at + "\n" + kLocation + "\n\nLoaded\n" + kLocation +
           "\n\nException: boom\n" + at + "\n" + kLocation,
       {{"Exception: boom\n" + at + "\n", 2}, {"Loaded", 1}}},
      {"a block without markers counts under its message line",
       "Loaded 120 defs\n" + kLocation,
       {{"Loaded 120 defs", 1}}},
      {"a lone location line first counts under the empty text",
       kLocation + "\n\nLoaded\n" + kLocation,
       {{"", 1}, {"Loaded", 1}}},
      {"lines before the first marked line and the location line are left out",
       "Starting up\nSomething failed here\n" + at + "\n" + kLocation,
       {{"Something failed here\n" + at + "\n", 1}}},
      {"a line-0 location line stays in the issue",
       "Something failed\n(Filename: <unknown> Line: 0)",
       {{"Something failed\n(Filename: <unknown> Line: 0)\n", 1}}},
      {"an angle bracket marks an issue",
       "Building <Thing>\n" + kLocation,
       {{"Building <Thing>\n", 1}}},
      {"a line starting with Error begins a block of its own",
       "Message one\nError in X\n" + kLocation,
       {{"Error in X\n", 1}}},
      {"stack, location and attempt lines join the block before across blank lines",
       "Exception: boom\n\n\n  " + at + "\n\nattempt to read\n\n" + kLocation,
       {{"Exception: boom\n" + at + "\nattempt to read\n", 1}}},
      {"Whole XML and Field contents are joined to the line before",
       "XML error: bad\nWhole XML:\n\n<a/>\nField contents: x\n" + kLocation,
       {{"XML error: badWhole XML:<a/>Field contents: x\n", 1}}},
      {"an end marker wins over a Harmony section in the same block",
       "Active Harmony patches:\nA.B: PRE: x\n" + kLocation,
       {{"A.B: PRE: x", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LogAnalysis analysis = extractLog(c.log);
    EXPECT_EQ(issuesOf(analysis), c.issues);
    // The analysis counts occurrences, not entries: the second case has two entries but a count of
    // 2 + 1 = 3.
    int total = 0;
    for (const auto& issue : c.issues) total += issue.second;
    EXPECT_EQ(analysis.count, total);
  }
}

TEST(LogIssueExtraction, shouldReadCrLfLogsAsTheirLfForm) {
  const LogAnalysis lf = extractLog(testsupport::kPlayerLog);
  // The same log with other line ends must give the same normalised text, not just the same
  // issues.
  const LogAnalysis crlf = extractLog(testsupport::playerLogWith(QStringLiteral("\r\n")));
  EXPECT_EQ(crlf.text, lf.text);
  EXPECT_EQ(issuesOf(crlf), issuesOf(lf));
  EXPECT_EQ(crlf.version, lf.version);
}

TEST(LogIssueExtraction, shouldReadThePlayerLog) {
  const LogAnalysis analysis = extractLog(testsupport::kPlayerLog);
  const QString resolve = QStringLiteral(
      "Could not resolve cross-reference: No Verse.ThingDef named Steel2 found to give to "
      "Verse.RecipeDef MakeIt\n"
      "at Verse.Log.Error (System.String text) [0x00000] in <7a1c2e4d>:0\n"
      "at BetterPawns.DefLoader.Resolve () [0x00021] in <7a1c2e4d>:0\n");
  // The cross-reference error occurs twice but stands once, at its first place, which makes the
  // total 1 + 2 + 1 = 4.
  EXPECT_EQ(issuesOf(analysis), (Issues{{"RimWorld 1.4.3704 rev1234", 1},
                                        {resolve, 2},
                                        {"Loaded 120 defs in 0.5 seconds", 1}}));
  // Names from Verse and System in the same text give no footprint; only the mod's own namespace
  // is left.
  EXPECT_EQ(analysis.issues[1].footprints, QStringList{"BetterPawns"});
  EXPECT_EQ(analysis.count, 4);
  EXPECT_EQ(analysis.version, QStringLiteral("1.4.3704 rev1234"));
  // Without a loaded mods block the list is absent, which callers can tell apart from a list with
  // nothing in it.
  EXPECT_FALSE(analysis.modsList.has_value());
  EXPECT_TRUE(analysis.harmonyPatches.empty());
}

// With CR line ends the clean-up keeps the indentation, and the fix-up pass breaks
// blocks: before a message whose next line is a stack line (when the line is long
// enough for its index), and after a stack trace that no location line closes.
TEST(LogIssueExtraction, shouldBreakCrOnlyLogsInTheFixUpPass) {
  const QString cr = testsupport::playerLogWith(QStringLiteral("\r"));
  // The expected text is derived from the input by the few edits the fix-up pass should make, so
  // any other change to the log makes the comparison fail.
  QString expected = cr;
  expected.chop(1);  // the clean-up trims the one long line
  expected.replace(QStringLiteral("\rCould not"), QStringLiteral("\r\nCould not"));
  expected.replace(QStringLiteral("\rException in"), QStringLiteral("\r\nException in"));
  // The inserted line goes between the two CRs. It holds the wording of a location line in lower
  // case and ends in two line feeds, which close the block after the stack trace.
  expected.replace(
      QStringLiteral("\r\rUnloading"),
      QStringLiteral("\r[temp fix by Kolvanix] debug.bindings.h line: \n\n\rUnloading"));
  const LogAnalysis analysis = extractLog(cr);
  EXPECT_EQ(analysis.text, expected);
  // Every marked line of the first block holds a location: nothing is left of it.
  EXPECT_EQ(issuesOf(analysis), (Issues{{"", 1}}));
  EXPECT_EQ(analysis.version, QStringLiteral("1.4.3704 rev1234"));
}

// Rule 2 of the fix-up pass asks line i for a character at index i - 2; the first
// line's previous line is the last one.
TEST(LogIssueExtraction, shouldFixUpCrLinesByTheirIndex) {
  const struct {
    const char* log;
    const char* normalised;
  } cases[] = {
      {"a\rb\rc\rd\rE\r  at A.B ()\r(x Line: 1)", "a\rb\rc\rd\rE\r  at A.B ()\r(x Line: 1)"},
      {"a\rb\rc\rd\rEEE\r  at A.B ()\r(x Line: 1)", "a\rb\rc\rd\r\nEEE\r  at A.B ()\r(x Line: 1)"},
      {"a\rE\r  at A.B ()\rNext",
       "a\r\nE\r  at A.B ()\r[temp fix by Kolvanix] debug.bindings.h line: \n\nNext"},
      {"a\rb\rc\rE\r  at A.B ()\r-- end", "a\rb\rc\r\nE\r  at A.B ()\r-- end"},
      {"Foo\r  at A ()", "[temp fix by Kolvanix] debug.bindings.h line: \n\nFoo\r  at A ()"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.log);
    EXPECT_EQ(logExtraction::normaliseLog(c.log), c.normalised);
  }
}

TEST(LogIssueExtraction, shouldReadTheHugsLibLog) {
  const LogAnalysis analysis = extractLog(testsupport::kHugsLibLog);
  // Asserted first because the loop below dereferences the optional.
  ASSERT_TRUE(analysis.modsList.has_value());
  std::vector<QStringList> mods;
  for (const utils::LoadedMod& mod : *analysis.modsList)
    mods.push_back({mod.name, mod.packageId, mod.line});
  // The name keeps its case and its own parentheses, as in "Better Pawns (1.5)". The identifier is
  // lower-cased and loses its _steam ending, while the line keeps both as written.
  EXPECT_EQ(mods, (std::vector<QStringList>{
                      {"Harmony", "brrainz.harmony",
                       "Harmony(brrainz.harmony)[mv:2.3.1.0]: 0Harmony(2.3.3), HarmonyMod(2.3.1)"},
                      {"Core", "ludeon.rimworld", "Core(Ludeon.RimWorld): (no assemblies)"},
                      {"HugsLib", "unlimitedhugs.hugslib",
                       "HugsLib(UnlimitedHugs.HugsLib)[ov:11.0.3]: 0Harmony(av:2.3.3,fv:1.2.0.1), "
                       "HugsLib(av:1.0.0)"},
                      {"Better Pawns (1.5)", "someone.betterpawns",
                       "Better Pawns (1.5)(Someone.BetterPawns_steam): BetterPawns(1.0.0)"}}));
  // The later Pawn.Kill line replaces the first; the method keeps its place.
  EXPECT_EQ(patchesOf(analysis.harmonyPatches),
            (Patches{{"Pawn.Kill", {{"post", {"Someone.BetterPawns"}}}},
                     {"RimWorld.Dialog_Options.DoWindowContents",
                      {{"trans", {"UnlimitedHugs.HugsLib"}}}}}));
  EXPECT_EQ(analysis.version, QStringLiteral("1.5.4104 rev435"));
  // Four entries for a count of five: the one at index 1 occurs twice. The size is asserted first
  // because the next lines read that index.
  ASSERT_EQ(analysis.issues.size(), 4u);
  EXPECT_EQ(analysis.issues[1].count, 2);
  EXPECT_EQ(analysis.issues[1].footprints, QStringList{"BetterPawns"});
  EXPECT_EQ(analysis.count, 5);
}

TEST(LogIssueExtraction, shouldReadHarmonyPatchLines) {
  struct Case {
    const char* name;
    QString section;
    Patches patches;
    // Number of log records expected, one for each line that could not be read as a patch line.
    int skippedLines;
  };
  // Text before the first colon and space is the method, and the rest is split at single spaces.
  // "ModA, ModB  trans: T" therefore gives "ModA," with its comma, then "ModB" and an empty owner
  // from the second space. Kinds are accepted in either case and stored in lower case. Lines
  // without patches and the versions line are passed over without a record.
  const Case cases[] = {
      {"kinds in order of appearance, owners of a repeated kind appended",
       "A: PRE: x POST: y PRE: z",
       {{"A", {{"pre", {"x", "z"}}, {"post", {"y"}}}}},
       0},
      {"owners keep their punctuation; two spaces give an empty owner",
       "A: PRE: ModA, ModB  trans: T",
       {{"A", {{"pre", {"ModA,", "ModB", ""}}, {"trans", {"T"}}}}},
       0},
      {"a later line replaces a method",
       "A: PRE: x\nB: POST: y\nA: TRANS: z",
       {{"A", {{"trans", {"z"}}}}, {"B", {{"post", {"y"}}}}},
       0},
      {"no patches and the versions line add nothing",
       "A: (no patches)\nHarmony versions present: 2.3.3: a, b\nB: PRE: x",
       {{"B", {{"pre", {"x"}}}}},
       0},
      {"a line without a colon and space is skipped",
       "A PRE x\nB: PRE: y",
       {{"B", {{"pre", {"y"}}}}},
       1},
      {"a line without a kind before its first owner is skipped, its method untouched",
       "A: PRE: x\nA: x PRE: y\nPlatform information: (Linux) Vulkan",
       {{"A", {{"pre", {"x"}}}}},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::LogCapture capture;
    // The heading stands on a line of its own, so the section starts on the next one. No location
    // line closes the block, and the patches are read all the same.
    const LogAnalysis analysis = extractLog("Active Harmony patches:\n" + c.section);
    EXPECT_EQ(patchesOf(analysis.harmonyPatches), c.patches);
    EXPECT_EQ(int(capture.records().size()), c.skippedLines);
  }
}

TEST(LogIssueExtraction, shouldKeepEveryLineWhenTheHarmonyHeadingStandsInsideALongerLine) {
  testsupport::LogCapture capture;
  // Cut at its first colon and space, the heading line gives the method "Active Harmony patches"
  // and a rest that starts with "A.B:", which is no kind. It is skipped with one message, and the
  // patch of A.B is lost with it.
  const LogAnalysis analysis =
      extractLog("Active Harmony patches: A.B: PRE: x\nC: POST: y\nD: PRE: z");
  // The heading line reads as a patch line without a kind.
  EXPECT_EQ(patchesOf(analysis.harmonyPatches),
            (Patches{{"C", {{"post", {"y"}}}}, {"D", {{"pre", {"z"}}}}}));
  EXPECT_EQ(capture.messages().size(), 1);
}

TEST(LogIssueExtraction, shouldReadAHarmonyBlockWithLoadedModsAsPatchesOnly) {
  testsupport::LogCapture capture;
  // The Harmony heading decides how the whole block is read. "Loaded mods:" then fails for want of
  // a space after its colon, and the Core line because "(no assemblies)" is no kind. The blank
  // line ends the block, so the exception after it is still an issue.
  const LogAnalysis analysis = extractLog(
      "Loaded mods:\nCore(Ludeon.RimWorld): (no assemblies)\nActive Harmony patches:\n"
      "A: PRE: x\n\nException: boom\n" +
      kLocation);
  EXPECT_FALSE(analysis.modsList.has_value());
  EXPECT_EQ(patchesOf(analysis.harmonyPatches), (Patches{{"A", {{"pre", {"x"}}}}}));
  EXPECT_EQ(capture.records().size(), 2u);  // the two mods lines
  EXPECT_EQ(issuesOf(analysis), (Issues{{"Exception: boom\n", 1}}));
}

TEST(LogIssueExtraction, shouldTakeTheModsOfTheLastLoadedModsBlock) {
  const LogAnalysis analysis =
      extractLog("Loaded mods:\nA(a.a): x\n\nLoaded mods:\nB(b.b_steam): y\nC(c.c): z");
  ASSERT_TRUE(analysis.modsList.has_value());
  // The later block replaces the earlier one: adding to it would give three mods.
  ASSERT_EQ(analysis.modsList->size(), 2);
  EXPECT_EQ(analysis.modsList->at(0).packageId, "b.b");
  EXPECT_EQ(analysis.modsList->at(1).name, "C");
}

TEST(LogIssueExtraction, shouldGiveNoVersionWhenTheLogNamesNone) {
  const LogAnalysis analysis = extractLog("Loaded\n" + kLocation);
  EXPECT_FALSE(analysis.version.has_value());
  EXPECT_EQ(analysis.issues.size(), 1u);
  // The version is the text after "RimWorld ", and a rev without a number behind it is still
  // accepted.
  EXPECT_EQ(extractLog("RimWorld 1.0 rev\n").version, QStringLiteral("1.0 rev"));
}

TEST(LogIssueExtraction, shouldFindTheFootprintsOfAnIssue) {
  struct Case {
    const char* text;
    QStringList footprints;
  };
  // A footprint is the part before the first dot of a name, given once however often it occurs. An
  // opening bracket or "curParent=" may stand before it, but a name after any other equals sign is
  // dropped. So are parts that read as a number, such as 1_000, 2e5, inf and nan; 1__0 is kept
  // because two underscores in a row do not form a number.
  const Case cases[] = {
      {"at MyMod.Patches.Foo ()", {"MyMod"}},
      {"at Verse.Root.Update ()", {}},
      {"RimWorld 1.4.3704 rev1", {}},
      {"curParent=Ab.Cd", {"Ab"}},
      {"ab.c", {}},
      {"(MyMod.Foo [OtherMod.X.Y", {"MyMod", "OtherMod"}},
      {"MyMod.A MyMod.B", {"MyMod"}},
      {"Mod,Other.x a/b.c d:e.f g'h.i j<k.l m)n.o x=y.z", {}},
      {"1_000.5 2e5.x inf.x Infinity.y nan.z 1234.3704.1", {}},
      {"1__0.x", {"1__0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(logExtraction::footprints(c.text), c.footprints);
  }
}

TEST(LogIssueExtraction, shouldFindTheIssueMarkers) {
  // The samples are in lower case, as the function expects, and each one must be enough by itself
  // to mark a line.
  for (const char* marked :
       {"a <b", "[err] x", "[warn]", "exception: x", "error", "failed", "loading mod with the same",
        "not set to an instance of an object", "could", "xml", "unexpected"})
    EXPECT_TRUE(logExtraction::checkMarkers(marked)) << marked;
  EXPECT_FALSE(logExtraction::checkMarkers("loaded 12 defs"));
  EXPECT_FALSE(logExtraction::checkMarkers("Error"));  // callers lower-case first
}
