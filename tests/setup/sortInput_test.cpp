/*
 * Tests the steps that turn mod records and rules into the input of the sort. Records are put into
 * a working list and merged with user and community rules, and a dictionary maps each identifier
 * to those that must load before it. That dictionary is built in two stages: declared dependencies
 * and implicit edges first, then, once missing dependencies are dropped, the load rules. A helper
 * entry separates the mods sent to the bottom from the rest. The counter of automatic sorts is
 * tested on its own.
 */
#include <gtest/gtest.h>

#include "sort_fixture.h"
#include "support/temp_dir.h"

namespace {

using ::PrintTo;

// ---- The sort counter ----------------------------------------------------

struct CounterCase {
  // Also becomes the test's name, for which GoogleTest wants unique, plain identifiers without
  // spaces.
  const char* title;
  const char* stored;  // null: no section "Manual"
  int counter;
  bool notice;
};

class AutosortTest : public ::testing::TestWithParam<CounterCase> {};

TEST_P(AutosortTest, countAutosortShouldStoreTheNextCountAndDecideTheNotice) {
  const CounterCase& c = GetParam();
  GameFixture game;
  // With a null value nothing is saved, so the section itself is absent and not merely empty.
  if (c.stored) game.settings->saveSettings("Manual", "Autosort", c.stored);
  const int counter = countAutosort(*game.settings);
  EXPECT_EQ(counter, c.counter);
  EXPECT_EQ(autosortNoticeDue(counter), c.notice);
  EXPECT_EQ(game.settings->readSettingsSection("Manual").value("Autosort"),
            QString::number(c.counter));
  // Looks at the file's bytes as well, because reading through the settings object alone would not
  // prove that the count reached the disk.
  EXPECT_TRUE(testsupport::readFileBytes(game.settings->configFile())
                  .contains("Autosort = " + QByteArray::number(c.counter)));
}

// Text that is no whole number counts as 0 and so gives 1. That covers "abc", "12.0" and
// 99999999999, which is too large for a 32-bit int, whereas " 12 " is still read as 12. The notice
// is due at 1, 10, 15 and -2, but not at 11, 13 or 17.
const CounterCase kCounterCases[] = {
    {"noSectionGivesOneAndTheNotice", nullptr, 1, true},
    {"nineGivesTenWithTheNotice", "9", 10, true},
    {"tenGivesElevenWithout", "10", 11, false},
    {"fourteenGivesFifteenWithTheNotice", "14", 15, true},
    {"sixteenGivesSeventeenWithout", "16", 17, false},
    {"lettersCountAsZero", "abc", 1, true},
    {"aFractionCountsAsZero", "12.0", 1, true},
    {"surroundingSpaceIsAWholeNumberStill", " 12 ", 13, false},
    {"aNegativeCountGoesOn", "-3", -2, true},
    {"aCountBeyondTheCounterIsNoNumber", "99999999999", 1, true},
};

INSTANTIATE_TEST_SUITE_P(Counter, AutosortTest, ::testing::ValuesIn(kCounterCases),
                         [](const auto& info) { return std::string(info.param.title); });

// ---- The graph from records ----------------------------------------------

struct GraphCase {
  const char* title;
  // A record's values are name, identifier, dependencies, load-before and load-after; trailing
  // ones may be left out. The rows need not be in name order, since the working list sorts them.
  std::vector<Rec> rows;
  // JSON text keyed by package identifier, written out before the graph is built.
  const char* userRules;
  QStringList working;  // the working list's identifiers, helper left out
  // Each entry reads "identifier: what must load before it", with the entries in dictionary order
  // and the values sorted. H stands for the bottom helper.
  const char* firstStage;
  const char* secondStage;  // after the missing dependencies were dropped
};

class GraphTest : public ::testing::TestWithParam<GraphCase> {};

// The stages are compared separately because the second changes the first in place: it adds edges,
// but a load-before rule can also remove implicit ones. A wrong final dictionary can thus be
// traced to the stage that caused it.
TEST_P(GraphTest, shouldBuildTheWorkingListAndBothStagesOfTheDictionary) {
  const GraphCase& c = GetParam();
  SortFixture sort;
  sort.writeUserRules(c.userRules);
  SortGraph graph = sort.build(records(c.rows));
  EXPECT_EQ(idsOf(graph.mods), c.working);
  EXPECT_EQ(dictText(graph.dependenciesDict), c.firstStage);
  // Missing identifiers must go before the rules are added, otherwise the dictionary would keep
  // edges to mods that have no key. In the last case a.a loses gone.mod here, and the load-after
  // rule naming the same mod does not bring it back.
  dropMissingDependencies(graph, findMissingDependencies(graph).issues);
  addRuleEdges(graph);
  EXPECT_EQ(dictText(graph.dependenciesDict), c.secondStage);
}

const char* const kNoRules = "{}";
// Serves as the first official mod. Where it is listed, ordinary mods get an implicit edge to it;
// without any official mod the implicit edges to HugsLib and the multiplayer mod are left out too.
const char* const kCore = "ludeon.rimworld";

// With a mod at the bottom, that mod waits for H and H waits for the others. Mods that depend on
// it must leave H's list, or H, b.b and a.a would form a cycle. A load-before rule reverses an
// edge: m.m before the core removes all of m.m's implicit edges, while m.m before HugsLib removes
// only that one. When a.a and b.b each want to be first, a.a is handled first and gives b.b an
// edge; b.b then replaces it with the opposite one, so b.b loads first.
const GraphCase kGraphCases[] = {
    {"emptyListGivesTheHelpersKeyAlone", {}, kNoRules, {}, "H: ", "H: "},
    {"capitalsSortBeforeSmallLetters",
     {{"alpha", "a.a"}, {"Zeta", "z.z"}},
     kNoRules,
     {"z.z", "a.a"},
     "H: ; z.z: ; a.a: ",
     "H: a.a z.z; z.z: ; a.a: "},
    {"equalNamesFollowThePackageId",
     {{"Same", "b.b"}, {"Same", "a.a"}},
     kNoRules,
     {"a.a", "b.b"},
     "H: ; a.a: ; b.b: ",
     "H: a.a b.b; a.a: ; b.b: "},
    {"multiplayerBehindTheLastOfficialMod",
     {{"Zephyr", "z.z"},
      {"Quarry", "ludeon.rimworld.quarry"},
      {"Multiplayer", "rwmt.multiplayer"},
      {"Basalt", "ludeon.rimworld.basalt"},
      {"Anvil", kCore}},
     kNoRules,
     {kCore, "ludeon.rimworld.basalt", "ludeon.rimworld.quarry", "z.z", "rwmt.multiplayer"},
     "H: ludeon.rimworld rwmt.multiplayer; ludeon.rimworld: ; ludeon.rimworld.basalt: "
     "ludeon.rimworld; ludeon.rimworld.quarry: ludeon.rimworld; z.z: ludeon.rimworld "
     "rwmt.multiplayer; rwmt.multiplayer: ludeon.rimworld",
     "H: ludeon.rimworld ludeon.rimworld.basalt ludeon.rimworld.quarry rwmt.multiplayer z.z; "
     "ludeon.rimworld: ; ludeon.rimworld.basalt: ludeon.rimworld; ludeon.rimworld.quarry: "
     "ludeon.rimworld; z.z: ludeon.rimworld rwmt.multiplayer; rwmt.multiplayer: "
     "ludeon.rimworld"},
    {"multiplayerBeforeTheLastOfficialModLandsOnePlaceFurther",
     {{"Anvil", kCore}, {"Basalt", "b.b"}, {"Multiplayer", "RWMT.Multiplayer"}},
     kNoRules,
     {kCore, "RWMT.Multiplayer", "b.b"},
     "H: RWMT.Multiplayer ludeon.rimworld; ludeon.rimworld: ; RWMT.Multiplayer: "
     "ludeon.rimworld; b.b: RWMT.Multiplayer ludeon.rimworld",
     "H: RWMT.Multiplayer b.b ludeon.rimworld; ludeon.rimworld: ; RWMT.Multiplayer: "
     "ludeon.rimworld; b.b: RWMT.Multiplayer ludeon.rimworld"},
    {"multiplayerPastTheEndGoesToTheEnd",
     {{"Core", kCore}, {"Multiplayer", "rwmt.multiplayer"}, {"Royalty", "ludeon.rimworld.royalty"}},
     kNoRules,
     {kCore, "ludeon.rimworld.royalty", "rwmt.multiplayer"},
     "H: ludeon.rimworld rwmt.multiplayer; ludeon.rimworld: ; ludeon.rimworld.royalty: "
     "ludeon.rimworld; rwmt.multiplayer: ludeon.rimworld",
     "H: ludeon.rimworld ludeon.rimworld.royalty rwmt.multiplayer; ludeon.rimworld: ; "
     "ludeon.rimworld.royalty: ludeon.rimworld; rwmt.multiplayer: ludeon.rimworld"},
    {"multiplayerCompatibilityStaysInItsPlace",
     {{"Core", kCore}, {"MP Compat", "rwmt.multiplayercompatibility"}, {"Apple", "a.a"}},
     kNoRules,
     {"a.a", kCore, "rwmt.multiplayercompatibility"},
     "H: ludeon.rimworld rwmt.multiplayercompatibility; a.a: ludeon.rimworld "
     "rwmt.multiplayercompatibility; ludeon.rimworld: ; rwmt.multiplayercompatibility: "
     "ludeon.rimworld",
     "H: a.a ludeon.rimworld rwmt.multiplayercompatibility; a.a: ludeon.rimworld "
     "rwmt.multiplayercompatibility; ludeon.rimworld: ; rwmt.multiplayercompatibility: "
     "ludeon.rimworld"},
    {"loadBottomWithAValueOfFalseStillCounts",
     {{"Bottom", "b.b"}, {"Plain", "p.p"}},
     R"({"b.b": {"loadBottom": {"value": false}}})",
     {"b.b", "p.p"},
     "H: ; b.b: ; p.p: ",
     "H: p.p; b.b: H; p.p: "},
    {"loadBottomNeedsAValue",
     {{"Bottom", "b.b"}, {"Plain", "p.p"}},
     R"({"b.b": {"loadBottom": {"sent": 1}}, "p.p": {"loadBottom": true}})",
     {"b.b", "p.p"},
     "H: ; b.b: ; p.p: ",
     "H: b.b p.p; b.b: ; p.p: "},
    {"dependantsOfALoadBottomModLeaveTheHelper",
     {{"A", "a.a"}, {"B", "b.b", {"a.a"}}, {"C", "c.c", {}, {}, {"b.b"}}, {"D", "d.d"}},
     R"({"a.a": {"loadBottom": {"value": true}}})",
     {"a.a", "b.b", "c.c", "d.d"},
     "H: ; a.a: ; b.b: a.a; c.c: ; d.d: ",
     "H: d.d; a.a: H; b.b: a.a; c.c: b.b; d.d: "},
    {"loadBeforeNamingTheFirstOfficialMod",
     {{"Core", kCore}, {"HugsLib", "h.h"}, {"M", "m.m", {}, {kCore}}},
     kNoRules,
     {kCore, "h.h", "m.m"},
     "H: h.h ludeon.rimworld; ludeon.rimworld: ; h.h: ludeon.rimworld; m.m: h.h ludeon.rimworld",
     "H: h.h ludeon.rimworld m.m; ludeon.rimworld: m.m; h.h: ludeon.rimworld; m.m: "},
    {"loadBeforeNamingHugsLib",
     {{"Core", kCore}, {"HugsLib", "h.h"}, {"M", "m.m", {}, {"h.h"}}},
     kNoRules,
     {kCore, "h.h", "m.m"},
     "H: h.h ludeon.rimworld; ludeon.rimworld: ; h.h: ludeon.rimworld; m.m: h.h ludeon.rimworld",
     "H: h.h ludeon.rimworld m.m; ludeon.rimworld: ; h.h: ludeon.rimworld m.m; m.m: "
     "ludeon.rimworld"},
    {"mutualLoadBeforeIsDecidedByTheLaterMod",
     {{"B", "b.b", {}, {"a.a"}}, {"A", "a.a", {}, {"b.b"}}},
     kNoRules,
     {"a.a", "b.b"},
     "H: ; a.a: ; b.b: ",
     "H: a.a b.b; a.a: b.b; b.b: "},
    {"loadBeforeNamingItselfOnlyDropsTheHugsEdges",
     {{"Core", kCore}, {"HugsLib", "h.h"}, {"Self", "s.s", {}, {"s.s"}}},
     kNoRules,
     {kCore, "h.h", "s.s"},
     "H: h.h ludeon.rimworld; ludeon.rimworld: ; h.h: ludeon.rimworld; s.s: h.h ludeon.rimworld",
     "H: h.h ludeon.rimworld s.s; ludeon.rimworld: ; h.h: ludeon.rimworld; s.s: ludeon.rimworld"},
    {"loadAfterAndDependOnNamingItselfGiveASelfEdge",
     {{"After", "a.a", {}, {}, {"a.a"}}, {"Depend", "d.d", {"d.d"}}},
     kNoRules,
     {"a.a", "d.d"},
     "H: ; a.a: ; d.d: d.d",
     "H: a.a d.d; a.a: a.a; d.d: d.d"},
    {"noOfficialModNoImplicitEdges",
     {{"HugsLib", "h.h"}, {"Multiplayer", "rwmt.multiplayer"}, {"M", "m.m"}},
     kNoRules,
     {"h.h", "m.m", "rwmt.multiplayer"},
     "H: ; h.h: ; m.m: ; rwmt.multiplayer: ",
     "H: h.h m.m rwmt.multiplayer; h.h: ; m.m: ; rwmt.multiplayer: "},
    {"twoRowsWithOneIdentifierShareOneKeyAtTheFirstPlace",
     {{"Zed", "x.x", {"n.n"}, {}, {"m.m"}},
      {"Middle", "m.m"},
      {"Nu", "n.n"},
      {"Alpha", "x.x", {"m.m"}}},
     kNoRules,
     {"x.x", "m.m", "n.n", "x.x"},
     "H: ; x.x: m.m n.n; m.m: ; n.n: ",
     "H: m.m n.n x.x; x.x: m.m n.n; m.m: ; n.n: "},
    {"missingDependenciesAreDroppedBeforeTheRules",
     {{"A", "a.a", {"gone.mod", "b.b"}}, {"B", "b.b"}},
     R"({"a.a": {"loadAfter": {"gone.mod": {}}}})",
     {"a.a", "b.b"},
     "H: ; a.a: b.b gone.mod; b.b: ",
     "H: a.a b.b; a.a: b.b; b.b: "},
};

INSTANTIATE_TEST_SUITE_P(Records, GraphTest, ::testing::ValuesIn(kGraphCases),
                         [](const auto& info) { return std::string(info.param.title); });

// The helper starts out waiting for every mod except a.a, and the walk from a.a strikes each mod
// that directly or indirectly has to load after it. Dependencies, load-after and load-before must
// all be followed, since a mod left in the list would make the helper wait for the very mod that
// waits for it.
TEST(RemoveDependencyTest, shouldFollowEveryKindOfRelationOnceAndKeepTheRest) {
  // a is at the bottom; b depends on it, c loads after b, a loads before d; e and
  // f name each other, so the walk must end.
  const ModRecords mods = records({{"A", "a.a", {}, {"d.d"}},
                                   {"B", "b.b", {"a.a"}},
                                   {"C", "c.c", {}, {}, {"b.b", "f.f"}},
                                   {"D", "d.d", {}, {}, {}},
                                   {"E", "e.e", {}, {}, {"c.c", "f.f"}},
                                   {"F", "f.f", {}, {}, {"e.e"}},
                                   {"G", "g.g"}});
  DummyMod helper;
  helper.packageId = kBottomHelperId;
  helper.loadAfter = QStringList{"b.b", "c.c", "d.d", "e.e", "f.f", "g.g"};
  QStringList done;
  removeDependency(*mods[0], mods, helper, done);
  // b.b goes as a dependant, d.d through a.a's own load-before, c.c through b.b, e.e through c.c
  // and f.f through e.e. Nothing links g.g to a.a, so it stays.
  EXPECT_EQ(helper.loadAfter, QStringList{"g.g"});
  EXPECT_TRUE(done.contains("a.a"));
  // The list of finished identifiers is what ends the walk between e.e and f.f, which name each
  // other.
  EXPECT_TRUE(done.contains("e.e"));
}

// Each removal takes the first occurrence left: a shared identifier stays once
// per record with it that the walk never reached.
TEST(RemoveDependencyTest, sharedIdentifierShouldLoseOneOccurrencePerRemoval) {
  // Four records share two identifiers, but "B two" has no relation to a.a and is not reached,
  // while both c.c records are.
  const ModRecords mods = records({{"A", "a.a"},
                                   {"B one", "b.b", {"a.a"}},
                                   {"B two", "b.b"},
                                   {"C one", "c.c", {"a.a"}},
                                   {"C two", "c.c", {"a.a"}}});
  DummyMod helper;
  helper.packageId = kBottomHelperId;
  helper.loadAfter = QStringList{"b.b", "x.x", "c.c", "b.b", "c.c", "y.y"};
  QStringList done;
  removeDependency(*mods[0], mods, helper, done);
  // "B one" takes the b.b at the front, so the one that stays is the later occurrence, between x.x
  // and y.y. Both c.c entries are gone, and x.x and y.y keep their order.
  EXPECT_EQ(helper.loadAfter, (QStringList{"x.x", "b.b", "y.y"}));
}

// The expected places fit an index found before the multiplayer record is taken out: it goes one
// past the last official mod, counted in the shortened list. By name the order is !MP, Alpha, zz
// Core, so the index is 3; only two records remain, and it goes to the end.
TEST(WorkingListTest, shouldMoveTheMultiplayerModAlsoFromTheFirstPlace) {
  // Names put the multiplayer mod first and the only official mod last.
  const ModRecords mods =
      workingList(records({{"zz Core", kCore}, {"Alpha", "a.a"}, {"!MP", "rwmt.multiplayer"}}));
  EXPECT_EQ(idsOf(mods), (QStringList{"a.a", kCore, "rwmt.multiplayer"}));
  const ModRecords first =
      workingList(records({{"Core", kCore}, {"Zed", "z.z"}, {"Multiplayer", "rwmt.multiplayer"}}));
  // The core is at index 0 here, so the multiplayer mod belongs at index 1, where it already was.
  EXPECT_EQ(idsOf(first), (QStringList{kCore, "rwmt.multiplayer", "z.z"}));
}

TEST(WorkingListTest, namesShouldCompareByCodePoint) {
  // U+FF21 sorts before U+1F600 by code point, after it by UTF-16 unit.
  const ModRecords mods =
      workingList(records({{"\xF0\x9F\x98\x80", "smile"}, {"\xEF\xBC\xA1", "wide"}}));
  // By UTF-16 units "smile" would come first, as its name begins with the surrogate D83D, which is
  // below FF21.
  EXPECT_EQ(idsOf(mods), (QStringList{"wide", "smile"}));
}

// Both rule sets take effect on the records during the build, but the community's entries must not
// stay in the manager's rules afterwards.
TEST(SortGraphTest, shouldApplyTheMergedRulesAndPutTheUsersOwnBack) {
  SortFixture sort;
  const char* const user = R"({"a.a": {"loadAfter": {"b.b": {}}, "loadBefore": {}}})";
  sort.writeUserRules(user);
  sort.setCommunity(R"({"a.a": {"loadBefore": {"c.c": {}}}, "c.c": {"loadAfter": {"b.b": {}}}})");
  const ModRecords rows =
      records({{"A", "a.a", {}, {"x.x"}}, {"B", "b.b"}, {"C", "c.c", {}, {}, {"y.y"}}});
  const SortGraph graph = sort.build(rows);
  // Merging appends: the record's own x.x keeps its place and the community's c.c follows.
  EXPECT_EQ(rows[0]->loadBefore, (QStringList{"x.x", "c.c"}));
  EXPECT_EQ(rows[0]->loadAfter, (QStringList{"b.b"}));
  EXPECT_EQ(rows[2]->loadAfter, (QStringList{"y.y", "b.b"}));
  // Compared as dumped text, so an entry left over from the community rules would show.
  EXPECT_EQ(sort.manager->rules->dump(), RulesRecord::parse(user).dump());
  EXPECT_EQ(graph.bottomHelper->name, kBottomHelperName);
}

// Runs the same records through both ways of merging and expects equal lists. The rules cover
// entries found only with the user, only with the community and in both, along with empty sections
// and a loadBottom without a value.
TEST(SortGraphTest, eachEntryMergedAloneShouldGiveTheListsOfTheWholeMergedRecord) {
  SortFixture sort;
  sort.writeUserRules(R"({"a.a": {"loadAfter": {"b.b": {}, "c.c": {}}, "loadBefore": {}},
                          "b.b": {"loadBottom": {"value": true}},
                          "c.c": {"name": ["C"], "loadAfter": {"x.x": {}}},
                          "e.e": {"loadBottom": {"value": true}, "loadAfter": {}, "loadBefore": {}}})");
  sort.setCommunity(R"({"a.a": {"loadAfter": {"d.d": {}, "c.c": {"comment": ["c"]}},
                                "loadBefore": {"e.e": {}}},
                        "c.c": {"loadBefore": {"a.a": {}}, "loadAfter": {}},
                        "d.d": {"loadBottom": {"value": false}},
                        "e.e": {"loadAfter": {"a.a": {}}, "loadBefore": {}, "loadBottom": {"sent": 1}}})");
  const std::vector<Rec> recs{{"A", "a.a", {}, {"z.z"}, {"c.c"}},
                              {"B", "b.b"},
                              {"C", "c.c", {}, {}, {"y.y"}},
                              {"D", "d.d"},
                              {"E", "e.e"}};
  const ModRecords rows = records(recs);
  sort.build(rows);

  // The whole merged record, as the mods manager builds it.
  const ModRecords reference = records(recs);
  // Must follow the build: it puts the community's rules into the manager's own record, which the
  // build would otherwise start from.
  sort.manager->updateCustomDB(sort.community, "Mixed");
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(recs[i].name);
    reference[i]->update_rules(*sort.manager->rules);
    QStringList after = rows[i]->loadAfter;
    // The build adds the helper's identifier to the load-after list of a bottom mod, which
    // update_rules does not do. It is taken out before the lists are compared, and its presence is
    // checked against the merged rules instead.
    const bool bottom = after.removeAll(kBottomHelperId) > 0;
    EXPECT_EQ(bottom, isLoadBottom(*sort.manager->rules, rows[i]->packageId));
    EXPECT_EQ(rows[i]->loadBefore, reference[i]->loadBefore);
    EXPECT_EQ(after, reference[i]->loadAfter);
  }
  // The record's own c.c comes first, then the user's b.b, then the community's d.d. Both rule
  // sets name c.c again, but it is not repeated.
  EXPECT_EQ(rows[0]->loadAfter, (QStringList{"c.c", "b.b", "d.d"}));
}

// The number 5 stands where the merge needs an object, so the build throws halfway. The user's
// rules must be restored on that path as well.
TEST(SortGraphTest, aFailedMergeShouldReachTheCallerWithTheUsersRulesBack) {
  SortFixture sort;
  const char* const user = R"({"a.a": {"loadAfter": {}, "loadBefore": {}}})";
  sort.writeUserRules(user);
  sort.setCommunity(R"({"a.a": {"loadAfter": 5}})");
  (*sort.manager->rules)["memory.only"] = RulesRecord::object();
  EXPECT_THROW(sort.build(records({{"A", "a.a"}})), std::invalid_argument);
  // The entry set only in memory is gone too: what comes back is the content of the user's file,
  // not the state just before the call.
  EXPECT_EQ(sort.manager->rules->dump(), RulesRecord::parse(user).dump());
}

// The records are reused on purpose: after the first build a.a already lists the helper, and the
// second must not add it again.
TEST(SortGraphTest, aSecondRunShouldNotPileUpTheHelper) {
  SortFixture sort;
  sort.writeUserRules(R"({"a.a": {"loadBottom": {"value": true}}})");
  const ModRecords rows = records({{"A", "a.a"}});
  sort.build(rows);
  sort.build(rows);
  EXPECT_EQ(rows[0]->loadAfter, QStringList{kBottomHelperId});
}

TEST(MissingDependenciesTest, shouldNameTheMissingAndWhoDeclaresThem) {
  SortFixture sort;
  // The helper's own identifier counts as present.
  const SortGraph graph = sort.build(records({{"A", "a.a", {"gone.one", "b.b"}},
                                              {"B", "b.b", {"gone.two", kBottomHelperId}},
                                              {"C", "c.c", {"Gone.One"}}}));
  const MissingDependencies missing = findMissingDependencies(graph);
  // Identifiers are compared with their case, so gone.one and Gone.One are two separate missing
  // mods. b.b is present and is not listed.
  EXPECT_EQ(missing.issues, (QSet<QString>{"gone.one", "gone.two", "Gone.One"}));
  // Holds the mods that declare something missing, not the missing ones. b.b is here for gone.two,
  // although a.a's dependency on b.b itself is met.
  EXPECT_EQ(missing.issued, (QSet<QString>{"a.a", "b.b", "c.c"}));
}

}  // namespace
