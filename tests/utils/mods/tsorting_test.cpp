/*
 * Checks the order and the cycles that tsorting::main returns for a list of keys with their
 * dependencies. Small hand-written cases and a golden table pin exact results, while seeded random
 * graphs are judged by their properties or against a brute-force cycle search. An order is
 * expected exactly when there are no cycles. Since a cycle may be reported from different starting
 * nodes, the helpers turn it to its smallest node before they compare.
 */
#include "utils/mods/tsorting.h"

#include "support/golden.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QSet>

#include <algorithm>
#include <functional>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using tsorting::Dependencies;
using namespace std::string_literals;

// The source is a sequence of pairs and not a map, because the order of the keys matters: those
// that nothing depends on come out in the order given.
struct OrderGolden {
  std::vector<std::pair<std::u16string, std::vector<std::u16string>>> source;
  std::vector<std::u16string> order;
};

#include "tsorting_golden.inc"

using testsupport::fromU16;
QString q(const std::u16string& s) {
  return fromU16(s);
}

// Multi-node cycles may start at any of their nodes: compare them from their
// smallest node, as a set, after the self-dependencies (which come first, in order).
QList<QStringList> canonicalLoops(QList<QStringList> loops) {
  // Counting stops at the first longer loop, so a self-dependency reported after one is sorted in
  // with the rest. If D, then A B C is expected, a reported A B C, then D stays as it is and the
  // comparison fails; this is how the order of the two kinds is checked.
  int selfLoops = 0;
  while (selfLoops < loops.size() && loops[selfLoops].size() == 1) ++selfLoops;
  for (QStringList& loop : loops) {
    // Rotating keeps the direction of a cycle: C A B becomes A B C, while C B A becomes A C B and
    // stays a different cycle.
    const auto smallest = std::min_element(loop.begin(), loop.end());
    std::rotate(loop.begin(), smallest, loop.end());
  }
  // Self-dependencies are left out of the sort, as their order is part of the expectation: one
  // case wants B before A.
  std::sort(loops.begin() + selfLoops, loops.end());
  return loops;
}

std::map<QString, QSet<QString>> edgesOf(const Dependencies& source) {
  // The sets drop repeated dependencies, so an edge is walked once. A key with an empty list gets
  // no entry, which lookups must allow for. A key given twice would have its lists joined, so this
  // suits sources with distinct keys.
  std::map<QString, QSet<QString>> edges;
  for (const auto& [key, deps] : source)
    for (const QString& d : deps) edges[key].insert(d);
  return edges;
}

// Every elementary cycle, each once, by brute force (start at its smallest node).
std::set<QStringList> allCycles(const Dependencies& source) {
  const auto edges = edgesOf(source);
  std::set<QStringList> cycles;
  QStringList path;
  // Extends the path depth first, but just to nodes greater than its first, so a cycle is closed
  // from its smallest node alone. With edges A to B, B to C and C to A, the start A yields A B C,
  // while the start B reaches C, whose edge to A is neither the start nor greater. A
  // self-dependency closes at once with a path of one node.
  std::function<void(const QString&)> walk = [&](const QString& v) {
    const auto it = edges.find(v);
    if (it == edges.end()) return;
    for (const QString& w : it->second) {
      if (w == path.first())
        cycles.insert(path);
      else if (w > path.first() && !path.contains(w)) {
        path.append(w);
        walk(w);
        // Restores the path for the next branch; without this, nodes of a finished branch would
        // count as visited and hide cycles.
        path.removeLast();
      }
    }
  };
  for (const auto& [start, unused] : edges) {
    path = QStringList{start};
    walk(start);
  }
  return cycles;
}

// Judges loops without knowing which to expect. The ASSERT macros return from this helper alone,
// so the calling test goes on after such a failure.
void expectValidDistinctCycles(const Dependencies& source, const QList<QStringList>& loops) {
  const auto edges = edgesOf(source);
  std::set<QStringList> seen;
  for (QStringList loop : loops) {
    ASSERT_FALSE(loop.isEmpty());
    EXPECT_EQ(QSet<QString>(loop.begin(), loop.end()).size(), loop.size()) << "repeats a node";
    for (int i = 0; i < loop.size(); ++i) {
      const QString& from = loop[i];
      // The modulo adds the closing edge from the last node to the first; for a loop of one node
      // it checks the node's edge to itself.
      const QString& to = loop[(i + 1) % loop.size()];
      ASSERT_TRUE(edges.count(from) && edges.at(from).contains(to))
          << "no edge " << from.toStdString();
    }
    // Brings one cycle listed from two starts, such as B C A and A B C, to the same form, so that
    // the second insert fails.
    std::rotate(loop.begin(), std::min_element(loop.begin(), loop.end()), loop.end());
    EXPECT_TRUE(seen.insert(loop).second) << "cycle listed twice";
  }
}

// A result of nullopt means that cycles must prevent an order, which differs from the empty list
// expected for an empty source.
struct SortCase {
  const char* name;
  Dependencies source;
  QList<QStringList> loops;
  std::optional<QStringList> result;
};

}  // namespace

TEST(TopologicalSort, shouldOrderAndReportCyclesWithTheDocumentedTieBreaks) {
  const SortCase cases[] = {
      {"empty", {}, {}, QStringList{}},
      {"no edges keep key order",
       {{"A", {}}, {"B", {}}, {"C", {}}},
       {},
       QStringList{"A", "B", "C"}},
      {"dependency moves first",
       {{"A", {"C"}}, {"B", {}}, {"C", {}}},
       {},
       QStringList{"C", "A", "B"}},
      {"dependent moves behind others",
       {{"A", {}}, {"B", {}}, {"C", {"A"}}},
       {},
       QStringList{"B", "A", "C"}},
      {"list order of one node",
       {{"A", {"B", "C"}}, {"B", {}}, {"C", {}}},
       {},
       QStringList{"B", "C", "A"}},
      {"shared dependency",
       {{"A", {"B"}}, {"B", {}}, {"C", {"B"}}},
       {},
       QStringList{"B", "A", "C"}},
      {"dependency that is no key", {{"A", {"X"}}}, {}, QStringList{"X", "A"}},
      {"repeated dependency counts once",
       {{"A", {"B", "B"}}, {"B", {}}},
       {},
       QStringList{"B", "A"}},
      {"key given twice keeps place, last list",
       {{"A", {"B"}}, {"B", {}}, {"A", {}}},
       {},
       QStringList{"A", "B"}},
      {"self dependency", {{"A", {"A"}}}, {{"A"}}, std::nullopt},
      {"self dependency beside a sound edge",
       {{"A", {"A", "B"}}, {"B", {}}},
       {{"A"}},
       std::nullopt},
      {"two-node cycle", {{"A", {"B"}}, {"B", {"A"}}}, {{"A", "B"}}, std::nullopt},
      {"self loop first, then the longer cycle",
       {{"A", {"B"}}, {"B", {"C"}}, {"C", {"A"}}, {"D", {"D"}}},
       {{"D"}, {"A", "B", "C"}},
       std::nullopt},
      {"self loops in working graph order",
       {{"B", {"B"}}, {"A", {"A"}}},
       {{"B"}, {"A"}},
       std::nullopt},
      {"cycles sharing a node",
       {{"A", {"B", "C"}}, {"B", {"A"}}, {"C", {"A"}}},
       {{"A", "B"}, {"A", "C"}},
       std::nullopt},
      {"chain of dependencies",
       {{"A", {"X"}}, {"X", {}}, {"B", {"A"}}},
       {},
       QStringList{"X", "A", "B"}},
  };
  for (const SortCase& c : cases) {
    SCOPED_TRACE(c.name);
    const tsorting::Result got = tsorting::main(c.source);
    // Both sides are normalised, so the table may write a cycle from whichever node reads best.
    // The order below is compared as it is.
    EXPECT_EQ(canonicalLoops(got.loops), canonicalLoops(c.loops));
    EXPECT_EQ(got.result, c.result);
  }
}

TEST(TopologicalSort, shouldGiveTheDocumentedOrderOnLargerAcyclicGraphs) {
  for (const OrderGolden& g : kOrderGolden) {
    Dependencies source;
    for (const auto& [key, deps] : g.source) source.emplace_back(q(key), fromU16(deps));
    const tsorting::Result got = tsorting::main(source);
    EXPECT_TRUE(got.loops.isEmpty());
    EXPECT_EQ(got.result, fromU16(g.order));
  }
}

TEST(TopologicalSort, shouldFindEveryCycleOnceInRandomGraphs) {
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    // Gives 2 to 7 nodes, and the next line an edge chance of 10 to 49 percent. Self-edges can
    // occur, since w runs over v too.
    const int nodes = 2 + int(rng() % 6);
    const int edgeChance = 10 + int(rng() % 40);
    Dependencies source;
    for (int v = 0; v < nodes; ++v) {
      QStringList deps;
      for (int w = 0; w < nodes; ++w)
        if (int(rng() % 100) < edgeChance) deps.append(QString(QChar('a' + w)));
      source.emplace_back(QString(QChar('a' + v)), deps);
    }
    SCOPED_TRACE(round);
    const tsorting::Result got = tsorting::main(source);
    // Valid, distinct loops in the same number as the brute-force set must be that very set, so
    // the loops need no comparison one by one. This holds while a graph has no more cycles than
    // tsorting::kMaxLoops.
    expectValidDistinctCycles(source, got.loops);
    const std::set<QStringList> expected = allCycles(source);
    EXPECT_EQ(got.loops.size(), int(expected.size()));
    EXPECT_EQ(got.result.has_value(), expected.empty());
  }
}

TEST(TopologicalSort, shouldPutEveryNodeAfterItsDependenciesInRandomAcyclicGraphs) {
  std::mt19937 rng(11);
  for (int round = 0; round < 100; ++round) {
    // A hidden rank makes the graph acyclic: a node depends only on lower ranks.
    const int nodes = 1 + int(rng() % 60);
    // The ranks are a permutation of 0 to nodes - 1 and therefore distinct; the strict comparison
    // below then rules out self-dependencies as well.
    std::vector<int> rank(static_cast<size_t>(nodes));
    std::iota(rank.begin(), rank.end(), 0);
    std::shuffle(rank.begin(), rank.end(), rng);
    auto name = [](int v) { return QStringLiteral("mod.%1").arg(v); };
    Dependencies source;
    for (int v = 0; v < nodes; ++v) {
      QStringList deps;
      for (int w = 0; w < nodes; ++w)
        if (rank[size_t(w)] < rank[size_t(v)] && rng() % 8 == 0) deps.append(name(w));
      if (rng() % 10 == 0) deps.append(QStringLiteral("missing.%1").arg(v));  // not a key
      std::shuffle(deps.begin(), deps.end(), rng);
      source.emplace_back(name(v), deps);
    }
    SCOPED_TRACE(round);
    const tsorting::Result got = tsorting::main(source);
    ASSERT_TRUE(got.loops.isEmpty());
    ASSERT_TRUE(got.result.has_value());
    const QStringList& order = *got.result;

    QHash<QString, int> place;
    // A second insert of the same name overwrites the first, so a repeated node leaves fewer
    // entries than the order has.
    for (int i = 0; i < order.size(); ++i) place.insert(order[i], i);
    ASSERT_EQ(place.size(), order.size()) << "a node appears twice";
    QSet<QString> dependedOn;
    for (const auto& [key, deps] : source) {
      ASSERT_TRUE(place.contains(key));
      for (const QString& d : deps) {
        ASSERT_TRUE(place.contains(d));
        EXPECT_LT(place[d], place[key]) << key.toStdString() << " before " << d.toStdString();
        dependedOn.insert(d);
      }
    }
    // Nodes nothing depends on keep the dictionary's order among themselves.
    QStringList free;
    for (const auto& [key, deps] : source)
      if (!dependedOn.contains(key)) free.append(key);
    // Names that are no key are not in free and drop out here, which leaves the relative order of
    // the free keys to compare.
    QStringList freeInResult;
    for (const QString& n : order)
      if (free.contains(n)) freeInResult.append(n);
    EXPECT_EQ(freeInResult, free);
  }
}

TEST(TopologicalSort, shouldStopCollectingCyclesAtTheCapOnADenseGraph) {
  // Every node depends on every other: hundreds of thousands of cycles.
  Dependencies source;
  for (int v = 0; v < 10; ++v) {
    QStringList deps;
    for (int w = 0; w < 10; ++w)
      if (w != v) deps.append(QString::number(w));
    source.emplace_back(QString::number(v), deps);
  }
  const tsorting::Result got = tsorting::main(source);
  // This graph has 1112073 cycles, 362880 of them through all ten nodes, so the equality needs a
  // cap below that. Reaching the cap must still withhold the order.
  EXPECT_EQ(got.loops.size(), tsorting::kMaxLoops);
  EXPECT_FALSE(got.result.has_value());
  expectValidDistinctCycles(source, got.loops);
}

TEST(TopologicalSort, shouldCountAllCyclesOfASmallCompleteGraph) {
  // Complete graph on 4 nodes: 6 two-node, 8 three-node and 6 four-node cycles.
  Dependencies source;
  for (const QString v : {"a", "b", "c", "d"}) {
    QStringList deps{"a", "b", "c", "d"};
    // Leaves out the edge from a node to itself, which would add four loops to the expected 20.
    deps.removeOne(v);
    source.emplace_back(v, deps);
  }
  const tsorting::Result got = tsorting::main(source);
  EXPECT_EQ(got.loops.size(), 20);
  expectValidDistinctCycles(source, got.loops);
}
