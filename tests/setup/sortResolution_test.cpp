/*
 * Checks how mod records are put in order, first on small hand-written lists and then on random
 * ones. A test sets the rules through SortFixture, builds a graph from its rows and resolves it
 * into loops or into an order of ids with matching row indices. One test runs the stages singly to
 * read the edges between them, while most others go through sort.sorted, which returns the records
 * in their new order. The random setups draw relations from a hidden order, so a valid order
 * exists for each.
 */
#include <gtest/gtest.h>

#include <QHash>
#include <random>

#include "sort_fixture.h"

namespace {

using ::PrintTo;

QStringList namesOf(const ModRecords& mods) {
  QStringList names;
  for (const auto& mod : mods) names.append(mod->name);
  return names;
}

QStringList shortIds(const QStringList& ids) {
  QStringList out;
  for (const QString& id : ids) out.append(shortId(id));
  return out;
}

TEST(SortResolutionTest, workedExampleGivesCoreBetaAlphaGammaYakZed) {
  SortFixture sort;
  sort.writeUserRules(
      R"({"yak": {"loadBottom": {"value": true}}, "zed": {"loadBottom": {"value": true}}})");
  const ModRecords rows = records({{"Zed", "zed"},
                                   {"Yak", "yak"},
                                   {"Gamma", "gamma", {"alpha"}},
                                   {"Core", "ludeon.rimworld"},
                                   {"Beta", "beta"},
                                   {"Alpha", "alpha"}});
  SortGraph graph = sort.build(rows);
  dropMissingDependencies(graph, findMissingDependencies(graph).issues);
  addRuleEdges(graph);

  QStringList lists;
  for (const auto& [key, after] : dependencyListsInNameOrder(graph))
    lists.append(shortId(key) + ": " + shortIds(after).join(", "));
  // Keys come by mod name, not by id: ludeon.rimworld is named Core and so stands between beta and
  // gamma. Gamma declared alpha alone, yet its list holds Core too. The bottom rule shows as edges
  // through H: H follows the four unmarked mods, and yak and zed follow H.
  EXPECT_EQ(lists, (QStringList{"H: alpha, beta, ludeon.rimworld, gamma", "alpha: ludeon.rimworld",
                                "beta: ludeon.rimworld",
                                "ludeon.rimworld: ", "gamma: alpha, ludeon.rimworld",
                                "yak: ludeon.rimworld, H", "zed: ludeon.rimworld, H"}));

  const SortResolution resolution = resolveSort(graph, rows);
  EXPECT_TRUE(resolution.loops.isEmpty());
  // Beta comes before Alpha although both wait for Core alone, so this isn't simply the order of
  // the names. The helper has a place in this list, but resolution.rows gives six indices for the
  // seven ids, since no row stands behind H.
  EXPECT_EQ(shortIds(resolution.order),
            (QStringList{"ludeon.rimworld", "beta", "alpha", "gamma", "H", "yak", "zed"}));
  ModRecords sorted;
  for (const int row : resolution.rows) sorted.push_back(rows[size_t(row)]);
  EXPECT_EQ(namesOf(sorted), (QStringList{"Core", "Beta", "Alpha", "Gamma", "Yak", "Zed"}));
}

TEST(SortResolutionTest, equalNamesShouldBeOrderedByPackageId) {
  SortFixture sort;
  // Both depend on nothing but are freed together by the helper node.
  const ModRecords sorted = sort.sorted(records({{"Same", "z.z"}, {"Same", "a.a"}}));
  EXPECT_EQ(idsOf(sorted), (QStringList{"a.a", "z.z"}));
}

TEST(SortResolutionTest, laterOfTwoRowsWithOneIdentifierShouldMove) {
  SortFixture sort;
  const ModRecords rows = records({{"Xa", "x.x"}, {"C", "c.c"}, {"Xb", "x.x"}, {"B", "b.b"}});
  SortResolution resolution;
  sort.sorted(rows, &resolution);
  // The numbers are indices into rows, so this reads Xa, B, C, Xb. The second x.x record goes
  // after B and C, the first stays in front, and neither is dropped.
  EXPECT_EQ(resolution.rows, (std::vector<int>{0, 3, 1, 2}));
}

TEST(SortResolutionTest, selfLoopShouldComeFirstAndLoopsLeaveNoOrder) {
  SortFixture sort;
  // The fifth field is loadAfter: P and Q each load after the other, and S after itself. S is
  // given last, so its loop doesn't come first through row order.
  const ModRecords rows = records({{"P", "p.p", {}, {}, {"q.q"}},
                                   {"Q", "q.q", {}, {}, {"p.p"}},
                                   {"S", "s.s", {}, {}, {"s.s"}}});
  SortResolution resolution;
  sort.sorted(rows, &resolution);
  ASSERT_EQ(resolution.loops.size(), 2);
  EXPECT_EQ(resolution.loops[0], QStringList{"s.s"});
  const QStringList pair = resolution.loops[1];
  EXPECT_EQ(QSet<QString>(pair.begin(), pair.end()), (QSet<QString>{"p.p", "q.q"}));
  EXPECT_TRUE(resolution.order.isEmpty());
  EXPECT_TRUE(resolution.rows.empty());
}

TEST(SortResolutionTest, loadBottomHugsLibShouldLoopThroughTheHelper) {
  SortFixture sort;
  sort.writeUserRules(R"({"brrainz.hugslib": {"loadBottom": {"value": true}}})");
  const ModRecords rows =
      records({{"Core", "ludeon.rimworld"}, {"HugsLib", "brrainz.hugslib"}, {"M", "m.m"}});
  SortGraph graph = sort.build(rows);
  const SortResolution resolution = sortWithoutMissing(graph, rows);
  ASSERT_FALSE(resolution.loops.isEmpty());
  const LoopReport report = loopReport(resolution.loops, graph);
  // The line breaks on both sides make each match a whole line. Both ids are expected because the
  // rule puts the mod after the helper, and the loop closes only if the helper also waits for the
  // mod, directly or through others.
  EXPECT_TRUE(report.listing.contains("\nkolvanix.loadBottom.rule\n"));
  EXPECT_TRUE(report.listing.contains("\nbrrainz.hugslib\n"));
}

TEST(LoopReportTest, shouldNumberEachLoopAndListMembersOncePerRecord) {
  SortFixture sort;
  const SortGraph graph = sort.build(records({{"A", "a.a"}, {"B", "b.b"}, {"B copy", "b.b"}}));
  // The second loop mixes three cases: b.b has two records and is listed twice, the helper has no
  // record but is still listed once, and c.c, which is neither, is left out.
  const QList<QStringList> loops{{"a.a"}, {"b.b", kBottomHelperId, "c.c"}};
  const LoopReport report = loopReport(loops, graph);
  EXPECT_EQ(report.text,
            "There are loops of dependencies in your mods list.\n2 loops in all.\nNext mods depend "
            "on each other:");
  EXPECT_EQ(report.listing,
            "Loop №1:\na.a\n"
            "\nLoop №2:\nb.b\nb.b\nkolvanix.loadBottom.rule\n");
}

// The search for loops stops at its limit: the report then says there are at least
// that many, never that it lists every one.
TEST(LoopReportCount, shouldSayHowManyLoopsItListsAndAtLeastThatManyAtTheLimit) {
  const struct {
    int loops;
    QString count;
    int listed;
  } cases[] = {
      {1, "One loop in all.", 1},
      {12, "12 loops in all.", 12},
      {2838, "At least 1000 loops: the search stops after the first 1000.", 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.loops);
    SortFixture sort;
    // Each mod loads after itself: one loop apiece.
    std::vector<std::string> ids;
    for (int i = 0; i < c.loops; ++i) ids.push_back("m" + std::to_string(10000 + i));
    // The ids must all be in place before this point. Rec keeps the bare pointers from c_str(),
    // and a growing vector moves its strings, which would leave pointers to short ones dangling.
    std::vector<Rec> recs;
    for (const std::string& id : ids)
      recs.push_back({id.c_str(), id.c_str(), {}, {}, {id.c_str()}});
    const ModRecords rows = records(recs);
    SortGraph graph = sort.build(rows);
    const SortResolution resolution = sortWithoutMissing(graph, rows);
    const LoopReport report = loopReport(resolution.loops, graph);
    EXPECT_EQ(report.text, "There are loops of dependencies in your mods list.\n" + c.count +
                               "\nNext mods depend on each other:");
    EXPECT_EQ(report.listing.count("Loop №"), c.listed);
    // The first loops in id order are the ones kept. With 12 loops the listing ends at Loop №12
    // with m10011, and at the limit at Loop №1000 with m10999.
    EXPECT_TRUE(report.listing.endsWith(
        QString("Loop №%1:\nm%2\n").arg(c.listed).arg(10000 + c.listed - 1)));
  }
}

// ---- Properties on random rule sets without contradictions ----------------

// Mods with distinct names and a hidden order; every relation, whether declared by
// the mod, the user's rules or the community's, agrees with it. Some mods are
// marked to load at the bottom.
struct RandomSetup {
  ModRecords rows;
  QByteArray userRules;
  QByteArray communityRules;
};

RandomSetup randomSetup(std::mt19937& rng) {
  const int count = 4 + int(rng() % 24);
  // Gives 0 to below - 1. below must be above 0, which is why the relation loop starts at mod 1:
  // pick(i) would divide by zero for mod 0.
  auto pick = [&](int below) { return int(rng() % unsigned(below)); };
  std::vector<QString> ids;
  for (int i = 0; i < count; ++i) ids.push_back(QStringLiteral("author.mod%1").arg(i));
  struct Decl {
    QStringList dependOn, loadBefore, loadAfter;
  };
  const size_t n = size_t(count);
  std::vector<Decl> own(n), user(n), community(n);
  // Hidden order: index order. A relation only points forward or backward in it.
  for (int i = 1; i < count; ++i) {
    for (int n = pick(3); n > 0; --n) {
      // earlier is below i, so no chain of relations can lead back to its start. For earlier 1 and
      // i 3, cases 0 and 1 tell mod 3 to follow mod 1, and case 2 tells mod 1 to precede mod 3,
      // which is the same constraint.
      const int earlier = pick(i);
      switch (pick(6)) {
        case 0: own[size_t(i)].dependOn.append(ids[size_t(earlier)]); break;
        case 1: own[size_t(i)].loadAfter.append(ids[size_t(earlier)]); break;
        case 2: own[size_t(earlier)].loadBefore.append(ids[size_t(i)]); break;
        case 3: user[size_t(i)].loadAfter.append(ids[size_t(earlier)]); break;
        case 4: community[size_t(earlier)].loadBefore.append(ids[size_t(i)]); break;
        default: community[size_t(i)].loadAfter.append(ids[size_t(earlier)]); break;
      }
    }
  }
  auto rulesJson = [&](const std::vector<Decl>& decls, bool bottoms) {
    RulesRecord rules = RulesRecord::object();
    for (int i = 0; i < count; ++i) {
      RulesRecord entry = RulesRecord::object();
      entry["loadBefore"] = RulesRecord::object();
      entry["loadAfter"] = RulesRecord::object();
      for (const QString& t : decls[size_t(i)].loadBefore)
        entry["loadBefore"][t.toStdString()] = RulesRecord::object();
      for (const QString& t : decls[size_t(i)].loadAfter)
        entry["loadAfter"][t.toStdString()] = RulesRecord::object();
      // The last mods of the hidden order go to the bottom now and then.
      if (bottoms && i >= count - 2 && pick(2)) entry["loadBottom"] = {{"value", true}};
      rules[ids[size_t(i)].toStdString()] = entry;
    }
    return QByteArray::fromStdString(rules.dump());
  };
  RandomSetup setup;
  // Only this call draws bottom marks; the community's takes nothing from rng. The marks fall on
  // the last two mods alone, so the only mod a relation can place after a marked one is the very
  // last.
  setup.userRules = rulesJson(user, true);
  setup.communityRules = rulesJson(community, false);
  // Distinct names in an order unrelated to the hidden one.
  std::vector<int> nameOrder(n);
  for (int i = 0; i < count; ++i) nameOrder[size_t(i)] = i;
  std::shuffle(nameOrder.begin(), nameOrder.end(), rng);
  for (int i = 0; i < count; ++i) {
    Decl& d = own[size_t(i)];
    // Both draws for a mod can pick the same pair, so an own list may hold an id twice before
    // dedupe. In the rule files the ids are object keys and repeats merge.
    setup.rows.push_back(
        Mod::fromValues({.path = "/mods/" + ids[size_t(i)],
                         .name = QStringLiteral("Name %1").arg(nameOrder[size_t(i)]),
                         .packageId = ids[size_t(i)],
                         .dependOn = pycompat::dedupe(d.dependOn),
                         .loadBefore = pycompat::dedupe(d.loadBefore),
                         .loadAfter = pycompat::dedupe(d.loadAfter)}));
  }
  std::shuffle(setup.rows.begin(), setup.rows.end(), rng);
  return setup;
}

// Where a declared relation among the sorted rows is broken: "b must load after a".
QStringList brokenRelations(const ModRecords& sorted) {
  QHash<QString, int> position;
  for (int i = 0; i < int(sorted.size()); ++i) position.insert(sorted[size_t(i)]->packageId, i);
  QStringList broken;
  for (int i = 0; i < int(sorted.size()); ++i) {
    const Mod& mod = *sorted[size_t(i)];
    // Ids outside the list are skipped. A mod at place 1 that must follow one at place 3 is
    // reported, because 3 > 1.
    for (const QStringList* earlier : {&mod.dependOn, &mod.loadAfter}) {
      for (const QString& id : *earlier) {
        if (position.contains(id) && position.value(id) > i)
          broken.append(mod.packageId + " must load after " + id);
      }
    }
    for (const QString& id : mod.loadBefore) {
      if (position.contains(id) && position.value(id) < i)
        broken.append(mod.packageId + " must load before " + id);
    }
  }
  return broken;
}

TEST(SortPropertiesTest, aSortedListShouldMeetEveryRuleAndStayAsItIs) {
  SortFixture sort;
  for (unsigned seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    const RandomSetup setup = randomSetup(rng);
    sort.game.write("home/AppData/LocalLow/Kolvanix Mod Manager/userCreatedRules.json",
                    setup.userRules);
    sort.setCommunity(setup.communityRules.constData());

    SortResolution resolution;
    const ModRecords once = sort.sorted(setup.rows, &resolution);
    // Stops the whole test, not just this seed. With a loop the sort gives no rows, and the
    // relation check below would pass on an empty list.
    ASSERT_TRUE(resolution.loops.isEmpty()) << resolution.loops.size();
    ASSERT_EQ(once.size(), setup.rows.size());
    // The records now hold the merged rules: the load-before/after lists checked
    // here are those of the user's and the community's rules together.
    EXPECT_EQ(brokenRelations(once), QStringList());
    EXPECT_EQ(idsOf(sort.sorted(once)), idsOf(once));

    // Copies the list but shares the records, so this sort starts from mods that already carry the
    // rules merged by the first one.
    ModRecords shuffled = setup.rows;
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    EXPECT_EQ(idsOf(sort.sorted(shuffled)), idsOf(once));
  }
}

TEST(SortPropertiesTest, loadBottomModsShouldFollowEveryOtherModButTheirDependants) {
  SortFixture sort;
  sort.writeUserRules(R"({"a.bottom": {"loadBottom": {"value": true}}})");
  const ModRecords sorted = sort.sorted(records({{"Bottom", "a.bottom"},
                                                 {"Core", "ludeon.rimworld"},
                                                 {"Needs bottom", "n.n", {"a.bottom"}},
                                                 {"Zed", "z.z"},
                                                 {"HugsLib", "brrainz.hugslib"}}));
  // Needs bottom isn't marked itself, but it depends on Bottom and so can't stand ahead of it. Zed
  // has no such tie and stays above Bottom, although its name sorts later.
  EXPECT_EQ(namesOf(sorted), (QStringList{"Core", "HugsLib", "Zed", "Bottom", "Needs bottom"}));
}

}  // namespace
