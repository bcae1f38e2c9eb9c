/*
 * Checks how a pair of mod lists is judged: which rows have issues, whether the active list
 * differs from the saved one, and which texts and counts the user sees. The table test plays a
 * drop through takeDraggedRows first, then calls differsFromSaved and checkIssues on what is left.
 * The marker tests call checkIssues directly and compare tooltips and summaries letter by letter.
 * All of them share the small name table and community rules built here, so changing an entry
 * there can shift the expected texts of several tests.
 */
#include <gtest/gtest.h>

#include <QTreeWidgetItem>
#include <algorithm>
#include <memory>
#include <vector>

#include "game_fixture.h"
#include "rmods/mod.h"
#include "setup/listChecks.h"
#include "support/mod_database.h"
#include "support/mod_records.h"
#include "utils/json/modNames.h"

namespace {

using ::PrintTo;
using loadOrder::checkIssues;
using loadOrder::ListIssues;
using ModPtr = std::shared_ptr<Mod>;
using Mods = std::vector<ModPtr>;

// The saved lists in the table count on such a mod getting the path "/mods/" plus its identifier.
// A second copy of the same mod therefore needs its own path in the values.
ModPtr mod(const QString& packageId, Mod::Values values = {}) {
  return testsupport::localMod(packageId, std::move(values));
}
ModPtr workshop(const QString& packageId, const QString& code) {
  return testsupport::workshopMod(packageId, code);
}

// The mod database's names: "dep.two" has two entries of different names.
const utils::ModNames& names() {
  // Built once, on first use. Two entries for one identifier are joined with "or" and inner double
  // quotes become single ones, so "dep.two" reads: Second 'Dep' or Other Second. Since "b" is
  // called Bee here, texts about that mod show Bee.
  static const utils::ModNames table = utils::getModNames(*testsupport::modDatabase(R"({
    "1": {"name": "First Dependency", "packageId": "dep.one"},
    "2": {"name": "Second \"Dep\"", "packageId": "dep.two"},
    "3": {"name": "Other Second", "packageId": "dep.two"},
    "4": {"name": "Bee", "packageId": "b"}
  })"));
  return table;
}

// Community rules: "c" loads after "a" and "d"; "e" has no loadBefore member.
const loadOrder::CommunityOrderRules& community() {
  // The entry for "f" is no object and yields no rule, which is why the reader test at the end
  // counts two rules out of three members.
  static const loadOrder::CommunityOrderRules rules =
      loadOrder::communityOrderRules(RulesRecord::parse(R"({
    "c": {"loadAfter": {"a": {}, "d": {}}, "loadBefore": {}},
    "e": {"loadAfter": {"a": {}}},
    "f": "not an entry"
  })"));
  return rules;
}

// What one row should report. The first two lists feed the warnings and the last two the errors,
// as the marker tests show.
struct Issues {
  QStringList after = {};
  QStringList before = {};
  QStringList dependencies = {};
  QStringList incompatibilities = {};
};

// Used on both sides of a comparison, so the table doesn't fix the order of the entries. The
// marker tests do, through their exact texts.
QStringList sorted(QStringList list) {
  list.sort();
  return list;
}

// The title names the test and, through the fixture header's PrintTo template, also prints the
// case.
struct CheckCase {
  const char* title;
  Mods active;
  Mods inactive;
  // The paths last saved; null: those of the active mods after the drop.
  std::optional<QStringList> saved = std::nullopt;
  // Rows dragged from the active to the inactive list (already in both).
  Mods draggedOut = {};
  // True when the active list after the drop differs from the saved paths, in content or only in
  // order.
  bool flash = false;
  // One per active row after the drop.
  std::vector<Issues> rows = {};
};

class ListCheckTest : public ::testing::TestWithParam<CheckCase> {};

// Follows the order of a real drop: the dragged rows leave the active copy first, and both the
// comparison and the issue check see the reduced list. Running the checks earlier would count a
// dragged mod as active and as inactive at once.
TEST_P(ListCheckTest, rowsShouldGetTheirIssuesAndChangesTheFlash) {
  const CheckCase& c = GetParam();
  Mods active = c.active;
  Mods inactive = c.inactive;
  // The true says the rows went to the inactive list, so they are taken out of the active one.
  // Without dragged rows both lists stay as given.
  loadOrder::takeDraggedRows(inactive, active, true, c.draggedOut);
  QStringList paths;
  // Collected after the drop, so a case without saved paths compares the list with itself and must
  // not flash.
  for (const auto& m : active) paths << m->path;
  EXPECT_EQ(loadOrder::differsFromSaved(active, c.saved.value_or(paths)), c.flash);

  // The empty game version switches the version check off, so the mods in this table need no
  // version.
  const ListIssues result = checkIssues(active, inactive, names(), community(), QString());
  // Has to stop the test on a mismatch, because the loop indexes the result and the active list by
  // the expected rows.
  ASSERT_EQ(result.rows.size(), c.rows.size());
  for (size_t i = 0; i < c.rows.size(); ++i) {
    SCOPED_TRACE(active[i]->packageId.toStdString());
    const auto& row = result.rows[i];
    EXPECT_EQ(sorted(row.missingAfter), sorted(c.rows[i].after));
    EXPECT_EQ(sorted(row.missingBefore), sorted(c.rows[i].before));
    EXPECT_EQ(sorted(row.missingDependencies), sorted(c.rows[i].dependencies));
    EXPECT_EQ(sorted(row.incompatibilities), sorted(c.rows[i].incompatibilities));
  }
}

// Shared by many cases, and the same pointer can stand in several lists of one case, as with a row
// dragged out of one list into the other. They must be defined above the table, as globals in one
// source file are initialized in order of definition.
const auto kA = mod("a");
const auto kB = mod("b");
const auto kC = mod("c");
const auto kD = mod("d");

// Counts the other copies, not all of them. Two active Workshop copies of "w" and one inactive
// make three, so each active row reports 2. Local and Workshop copies are counted apart: an active
// local "l" with another local one inactive reports 1, while the single Workshop "l" reports
// nothing.
QString duplicates(int further, const QString& packageId) {
  return QStringLiteral("itself [duplicates: %1] of packageId [%2] in Active and/or Inactive lists")
      .arg(further)
      .arg(packageId);
}

// Rules matter only against active mods, and one copy on the right side is enough. A mod naming
// itself breaks its loadAfter rule but not its loadBefore rule. A dependency only has to be
// active, wherever it stands, and identifiers are compared with their letter case. For "c" between
// "a" and "d", the community rule and the mod's own rule both ask for "d" above it, yet only one
// line appears.
const CheckCase kCheckCases[] = {
    {"noDropReportTakesTheListsAsTheyAre",
     {kA, kB},
     {kC},
     QStringList{"/mods/a", "/mods/b"},
     {},
     false,
     {{}, {}}},
    {"twoRowsDraggedOutLeaveTheActiveRowsAndTheComparison",
     {mod("x", {.dependOn = {"b"}}), kB, kC, mod("y", {.loadBefore = {"x"}})},
     {kD, kB, kC},
     QStringList{"/mods/x", "/mods/y"},
     {kB, kC},
     false,
     {{.dependencies = {"Bee"}}, {.before = {"x"}}}},
    {"sameModsInAnotherOrderFlash",
     {kB, kA},
     {},
     QStringList{"/mods/a", "/mods/b"},
     {},
     true,
     {{}, {}}},
    {"emptyActiveListAgainstASavedOneFlashes", {}, {kA}, QStringList{"/mods/a"}, {}, true},
    {"emptyAgainstEmptyStaysStill", {}, {kA}, QStringList{}, {}, false},
    {"ownLoadAfterRuleIsBrokenOwnLoadBeforeRuleIsNot",
     {mod("s", {.loadBefore = {"s"}, .loadAfter = {"s"}})},
     {},
     std::nullopt,
     {},
     false,
     {{.after = {"s"}}}},
    {"rulesNamingInactiveOrUninstalledModsRaiseNothing",
     {mod("s", {.loadBefore = {"a", "gone"},
                .loadAfter = {"b", "gone"},
                .incompatibleWith = {"a", "gone"}})},
     {kA, kB},
     std::nullopt,
     {},
     false,
     {{}}},
    {"rulesAgainstActiveModsOnTheWrongSide",
     {kA, mod("s", {.loadBefore = {"a"}, .loadAfter = {"d"}, .incompatibleWith = {"d"}}), kD},
     {},
     std::nullopt,
     {},
     false,
     {{}, {.after = {"d"}, .before = {"a"}, .incompatibilities = {"d"}}, {}}},
    {"oneCopyOnTheRightSideSatisfiesARule",
     {kA, mod("s", {.loadBefore = {"a"}, .loadAfter = {"a"}}), mod("a", {.path = "/mods/a2"})},
     {},
     std::nullopt,
     {},
     false,
     {{.incompatibilities = {duplicates(1, "a")}},
      {},
      {.incompatibilities = {duplicates(1, "a")}}}},
    {"missingDependenciesInactiveAndNotInstalledWithTheirNames",
     {mod("s", {.dependOn = {"dep.one", "dep.two", "gone.mod", "a"}}), kA},
     {mod("dep.one")},
     std::nullopt,
     {},
     false,
     {{.dependencies = {"First Dependency", "Second 'Dep' or Other Second", "gone.mod"}}, {}}},
    {"duplicatesCountFurtherCopiesOfTheirOwnKind",
     {workshop("w", "1"), workshop("w", "2"), mod("l"), workshop("l", "3")},
     {workshop("w", "4"), mod("l", {.path = "/mods/l2"})},
     std::nullopt,
     {},
     false,
     {{.incompatibilities = {duplicates(2, "w")}},
      {.incompatibilities = {duplicates(2, "w")}},
      {.incompatibilities = {duplicates(1, "l")}},
      {}}},
    {"ownAndCommunityRuleNamingOneModGiveOneLine",
     {kA, kB, mod("c", {.loadAfter = {"d"}}), kD, mod("e")},
     {},
     std::nullopt,
     {},
     false,
     {{}, {}, {.after = {"d"}}, {}, {}}},
    {"communityRulesWithoutOwnRules",
     {mod("c"), kA, kD, mod("e")},
     {},
     std::nullopt,
     {},
     false,
     {{.after = {"a", "d"}}, {}, {}, {}}},
    {"letterCaseMismatchMatchesNothing",
     {mod("s", {.dependOn = {"A"}, .loadBefore = {"A"}}), kA},
     {},
     std::nullopt,
     {},
     false,
     {{.dependencies = {"A"}}, {}}},
    {"activeDependencyBelowItsDependantRaisesNothing",
     {mod("s", {.dependOn = {"a"}}), kA},
     {},
     std::nullopt,
     {},
     false,
     {{}, {}}},
    {"bottomHelperIdentifierIsNeverActive",
     {mod("s", {.loadAfter = {"kolvanix.loadBottom.rule"}})},
     {},
     std::nullopt,
     {},
     false,
     {{}}},
};

// The titles serve as test names, so each has to be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(, ListCheckTest, ::testing::ValuesIn(kCheckCases),
                         [](const auto& info) { return std::string(info.param.title); });

// Works on bare item pointers without any tree widget. With the flag false, rows are taken out of
// the first list only.
TEST(ListCheckDrop, dropWithinOneListShouldPassOverRowsTheOtherSnapshotLacks) {
  QTreeWidgetItem a, b, c;
  QList<QTreeWidgetItem*> in{&a};
  QList<QTreeWidgetItem*> out{&b, &c};
  // Rows moved inside the active list: none is in the inactive snapshot.
  loadOrder::takeDraggedRows(in, out, false, QList<QTreeWidgetItem*>{&b, &c});
  // Neither moved row is in this list, so nothing may be removed, least of all a neighbour in
  // place of the row that wasn't found.
  EXPECT_EQ(in, QList<QTreeWidgetItem*>{&a});
  EXPECT_EQ(out, (QList<QTreeWidgetItem*>{&b, &c}));
  // Rows dropped on the active list leave the inactive snapshot.
  in = {&a, &b};
  // The dropped item is in both lists at this point. It has to leave the first and keep its place
  // in the second.
  out = {&c, &b};
  loadOrder::takeDraggedRows(in, out, false, QList<QTreeWidgetItem*>{&b});
  EXPECT_EQ(in, QList<QTreeWidgetItem*>{&a});
  EXPECT_EQ(out, (QList<QTreeWidgetItem*>{&c, &b}));
}

// --- markers and counters ---

const QString kP = "<p style='white-space:pre'><b>";

// The mod supports 1.2 and 1.3 and the game is a 1.4 build, so neither entry fits. The game's
// version is given with build and revision, as opposed to the short "1.4" used in the other tests.
TEST(IssueMarkers, versionMismatchShouldGiveTheGoldenTooltipAndSummaries) {
  const Mods active{mod("old", {.name = "Old Mod", .version = "1.2, 1.3"})};
  const ListIssues result = checkIssues(active, {}, names(), community(), "1.4.3704 rev724");
  ASSERT_EQ(result.rows.size(), 1u);
  EXPECT_TRUE(result.rows[0].outdated);
  EXPECT_EQ(result.rows[0].tooltip, kP + "Mod and game version mismatch</b></p>");
  EXPECT_TRUE(result.show);
  EXPECT_EQ(result.warningsText(), "1 warning(s)");
  EXPECT_EQ(result.errorsText(), "0 error(s)");
  // The summary is headed by the mod's name and words this issue slightly differently from the
  // tooltip, so the two texts have to be kept up separately.
  EXPECT_EQ(result.warnings, kP + "Old Mod</b>\n    Mod and game versions mismatch");
  EXPECT_EQ(result.errors, QString());
}

// Both mods declare 1.3 against a 1.4 game, and only the second is outdated; its row proves that
// the check did run. With an empty game version there is nothing to compare, and even that row
// raises no issue.
TEST(IssueMarkers, versionCheckShouldPassOfficialModsAndAnEmptyGameVersion) {
  const Mods active{mod("Ludeon.RimWorld.Biotech", {.version = "1.3"}),
                    mod("m", {.version = "1.3"})};
  const ListIssues result = checkIssues(active, {}, names(), community(), "1.4");
  EXPECT_FALSE(result.rows[0].outdated);
  EXPECT_TRUE(result.rows[1].outdated);
  EXPECT_FALSE(checkIssues(active, {}, names(), community(), "").show);
}

// A missing dependency counts as an error and leaves the warnings empty. The texts show the name
// from the table, not the identifier "dep.one".
TEST(IssueMarkers, loneMissingDependencyShouldMarkTheRowAndCountOneError) {
  const Mods active{mod("s", {.name = "Needy", .version = "1.4", .dependOn = {"dep.one"}})};
  const ListIssues result = checkIssues(active, {}, names(), community(), "1.4");
  EXPECT_TRUE(result.rows[0].marked());
  EXPECT_EQ(result.rows[0].tooltip, kP + "Missing dependencies:</b>\n    First Dependency</p>");
  EXPECT_EQ(result.warningsCount, 0);
  EXPECT_EQ(result.errorsCount, 1);
  EXPECT_EQ(result.warnings, QString());
  EXPECT_EQ(result.errors, kP + "Needy</b>\n    Missing dependencies:\n        First Dependency");
}

// The missing "gone" is an error, and standing below "b" despite the loadBefore rule is a warning.
// The row adds one to each count, and each summary lists only its own kind, while the tooltip
// holds both.
TEST(IssueMarkers, rowWithBothKindsShouldBeInBothSummariesOnce) {
  const Mods active{mod("b"),
                    mod("s", {.name = "Both", .dependOn = {"gone"}, .loadBefore = {"b"}})};
  const ListIssues result = checkIssues(active, {}, names(), community(), "");
  EXPECT_EQ(result.rows[1].tooltip, kP + "Missing dependencies:</b>\n    gone</p>" + kP +
                                        "Should be loaded before:</b>\n    Bee</p>");
  EXPECT_EQ(result.warningsCount, 1);
  EXPECT_EQ(result.errorsCount, 1);
  EXPECT_EQ(result.warnings, kP + "Both</b>\n    Should be loaded before:\n        Bee");
  EXPECT_EQ(result.errors, kP + "Both</b>\n    Missing dependencies:\n        gone");
}

// Places "s" below "a" and "b" and above "z", so every kind of issue arises at once. The tooltip
// puts "after" ahead of "before", but the warnings summary has them the other way round; merging
// the two orders would break one of these texts.
TEST(IssueMarkers, tooltipAndSummariesShouldKeepTheirSectionOrders) {
  const Mods active{mod("a"), mod("b"),
                    mod("s", {.name = "All",
                              .version = "1.3",
                              .dependOn = {"gone"},
                              .loadBefore = {"a"},
                              .loadAfter = {"z"},
                              .incompatibleWith = {"b"}}),
                    mod("z")};
  const ListIssues result = checkIssues(active, {}, names(), community(), "1.4");
  EXPECT_EQ(result.rows[2].tooltip, kP + "Mod incompatible with:</b>\n    Bee</p>" + kP +
                                        "Missing dependencies:</b>\n    gone</p>" + kP +
                                        "Should be loaded after:</b>\n    z</p>" + kP +
                                        "Should be loaded before:</b>\n    a</p>" + kP +
                                        "Mod and game version mismatch</b></p>");
  EXPECT_TRUE(result.warnings.endsWith(
      kP +
      "All</b>\n    Should be loaded before:\n        a\n    Should be loaded after:\n"
      "        z\n    Mod and game versions mismatch"));
  EXPECT_EQ(result.errors, kP + "All</b>\n    Mod incompatible with:\n        Bee\n"
                                "    Missing dependencies:\n        gone");
}

// Tooltips belong to a row, summaries to an identifier. Twin One alone needs "x" and is outdated,
// Twin Two alone needs "y" and breaks the loadBefore rule, and each tooltip says just that. In the
// summaries both names carry the combined lines, and each twin adds one to both counts.
TEST(IssueMarkers, rowsSharingAnIdentifierShouldBeSummedUpWithTheLinesOfBoth) {
  const Mods active{
      mod("a"),
      mod("twin", {.path = "/mods/t1", .name = "Twin One", .version = "1.3", .dependOn = {"x"}}),
      mod("twin", {.path = "/mods/t2",
                   .name = "Twin Two",
                   .version = "1.4",
                   .dependOn = {"y"},
                   .loadBefore = {"a"}})};
  const ListIssues result = checkIssues(active, {}, names(), community(), "1.4");
  // Two active copies of one kind make one further copy for each of them.
  const QString dup = duplicates(1, "twin");
  EXPECT_EQ(result.rows[1].tooltip, kP + "Mod incompatible with:</b>\n    " + dup + "</p>" + kP +
                                        "Missing dependencies:</b>\n    x</p>" + kP +
                                        "Mod and game version mismatch</b></p>");
  EXPECT_EQ(result.rows[2].tooltip, kP + "Mod incompatible with:</b>\n    " + dup + "</p>" + kP +
                                        "Missing dependencies:</b>\n    y</p>" + kP +
                                        "Should be loaded before:</b>\n    a</p>");
  EXPECT_EQ(result.warningsCount, 2);
  EXPECT_EQ(result.errorsCount, 2);
  const QString before = "\n    Should be loaded before:\n        a";
  EXPECT_EQ(result.warnings, kP + "Twin One</b>" + before + "\n    Mod and game versions mismatch" +
                                 kP + "Twin Two</b>" + before);
  const QString lines = "\n    Mod incompatible with:\n        " + dup +
                        "\n    Missing dependencies:\n        x\n        y";
  EXPECT_EQ(result.errors, kP + "Twin One</b>" + lines + kP + "Twin Two</b>" + lines);
}

// The first identifier ends in "_COPY" and is marked despite the capitals. The second has the same
// letters in the middle and must stay unmarked, so a plain search through the identifier would
// fail here.
TEST(IssueMarkers, copyMarkShouldCountOnlyAtTheEndInAnyCase) {
  const Mods active{mod("author.mod_COPY", {.name = "Copy"}), mod("author_copy.mod")};
  const ListIssues result = checkIssues(active, {}, names(), community(), "");
  EXPECT_TRUE(result.rows[0].copy);
  EXPECT_EQ(result.rows[0].tooltip,
            kP + "Mod has '_copy' in packageId, sorting may not be applied</b></p>");
  EXPECT_FALSE(result.rows[1].copy);
  EXPECT_FALSE(result.rows[1].marked());
  EXPECT_EQ(result.warnings,
            kP + "Copy</b>\n    Mod has '_copy' in packageId, sorting may not be applied");
  EXPECT_EQ(result.warningsCount, 1);
}

// The inactive Workshop copy of "a" is there on purpose: next to a local active one it is no
// duplicate, as the kinds differ. The loadAfter rule of "b" is met because "a" stands above it.
TEST(IssueMarkers, cleanRunShouldMarkNothingAndHideTheFrame) {
  const Mods active{mod("a"), mod("b", {.loadAfter = {"a"}})};
  const ListIssues result =
      checkIssues(active, Mods{workshop("a", "9")}, names(), community(), "1.4");
  EXPECT_FALSE(result.show);
  for (const auto& row : result.rows) EXPECT_EQ(row.tooltip, QString());
  EXPECT_EQ(result.warningsCount + result.errorsCount, 0);
}

// The row's list keeps the names as they are, and escaping happens only while the tooltip and
// summaries are built. Escaping earlier would change the list; leaving it out would let a mod's
// name act as markup in the rich text.
TEST(IssueMarkers, markupInNamesAndIdentifiersShouldShowAsText) {
  const utils::ModNames markupNames = utils::getModNames(
      *testsupport::modDatabase(R"({"1": {"name": "<b>Bold</b> & co", "packageId": "dep.bold"}})"));
  const Mods active{mod("s", {.name = "<i>Mine</i>", .dependOn = {"dep.bold", "<x>"}})};
  const ListIssues result = checkIssues(active, {}, markupNames, community(), "");
  EXPECT_EQ(result.rows[0].missingDependencies, QStringList({"<b>Bold</b> & co", "<x>"}));
  EXPECT_EQ(result.rows[0].tooltip, kP + "Missing dependencies:</b>\n    &lt;b&gt;Bold&lt;/b&gt; "
                                         "&amp; co\n    &lt;x&gt;</p>");
  EXPECT_EQ(result.errors, kP + "&lt;i&gt;Mine&lt;/i&gt;</b>\n    Missing dependencies:\n        "
                                "&lt;b&gt;Bold&lt;/b&gt; &amp; co\n        &lt;x&gt;");
}

// A rule without a loadBefore member reads as one with an empty list, so callers needn't tell the
// two apart.
TEST(CommunityOrderRules, shouldReadRuleKeysAndTakeMissingMembersAsEmpty) {
  const auto& rules = community();
  EXPECT_EQ(rules.size(), 2);
  EXPECT_EQ(rules["c"].loadAfter, QStringList({"a", "d"}));
  EXPECT_EQ(rules["e"].loadAfter, QStringList({"a"}));
  EXPECT_EQ(rules["e"].loadBefore, QStringList());
  // An empty record and one that holds an array instead of an object both give no rules at all.
  EXPECT_TRUE(loadOrder::communityOrderRules(RulesRecord()).isEmpty());
  EXPECT_TRUE(loadOrder::communityOrderRules(RulesRecord::array({1, 2})).isEmpty());
}

}  // namespace
