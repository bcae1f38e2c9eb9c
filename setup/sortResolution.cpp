/*
 * Turns the dependency dictionary of a sort graph into a new row order, or into a report of its
 * loops. Identifiers that no node carries leave the dictionary first, then the rule edges go in,
 * each set becomes a list in display-name order, and the topological sort runs on those lists.
 * Dropping and adding edges change the graph in place, so both have to be done before resolveSort
 * reads it.
 */
#include "setup/sortResolution.h"

#include <QHash>
#include <algorithm>

#include "rmods/dummyMod.h"
#include "rmods/mod.h"
#include "utils/text/pycompat.h"

namespace {

// Identifier -> display name; where records share an identifier the last one wins.
QHash<QString, QString> namesOf(const SortGraph& graph) {
  QHash<QString, QString> names;
  names.reserve(qsizetype(graph.mods.size()) + 1);
  // The helper is not in `mods`, so it gets its entry by hand; the + 1 above reserves room for it.
  names.insert(kBottomHelperId, graph.bottomHelper->name.value_or(kBottomHelperName));
  for (const auto& mod : graph.mods) names.insert(mod->packageId, mod->name);
  return names;
}

}  // namespace

MissingDependencies findMissingDependencies(const SortGraph& graph) {
  const QStringList ids = graph.packageIds();
  const QSet<QString> present(ids.begin(), ids.end());
  MissingDependencies missing;
  for (const QString& id : ids) {
    // Every node's identifier has to be a key already: at() is const and cannot add an empty set
    // as operator[] does.
    for (const QString& dependency : graph.dependenciesDict.at(id)) {
      if (present.contains(dependency)) continue;
      // With nodes a and b, and a set {b, c} under a, `issues` gets c and `issued` gets a.
      missing.issues.insert(dependency);
      missing.issued.insert(id);
    }
  }
  return missing;
}

void dropMissingDependencies(SortGraph& graph, const QSet<QString>& issues) {
  if (issues.isEmpty()) return;
  // Only the sets shrink. The keys stay, so a node that loses its last dependency still takes part
  // in the sort.
  for (auto& entry : graph.dependenciesDict.entries()) entry.second -= issues;
}

tsorting::Dependencies dependencyListsInNameOrder(const SortGraph& graph) {
  const QHash<QString, QString> names = namesOf(graph);
  struct Named {
    QString name;
    QString id;
  };
  tsorting::Dependencies source;
  source.reserve(graph.dependenciesDict.entries().size());
  std::vector<Named> named;
  for (const auto& [key, after] : graph.dependenciesDict.entries()) {
    named.clear();
    // QSet iterates in no fixed order, so the list is sorted to come out the same on every run. An
    // identifier without a record stands in as its own name.
    for (const QString& id : after) named.push_back({names.value(id, id), id});
    std::sort(named.begin(), named.end(), [](const Named& a, const Named& b) {
      if (a.name != b.name) return pycompat::codePointLess(a.name, b.name);
      return pycompat::codePointLess(a.id, b.id);
    });
    QStringList list;
    list.reserve(qsizetype(named.size()));
    for (const Named& entry : named) list.append(entry.id);
    source.emplace_back(key, std::move(list));
  }
  return source;
}

SortResolution resolveSort(const SortGraph& graph, const ModRecords& rowRecords) {
  SortResolution resolution;
  tsorting::Result sorted = tsorting::main(dependencyListsInNameOrder(graph));
  if (!sorted.loops.isEmpty()) {
    resolution.loops = std::move(sorted.loops);
    return resolution;
  }
  resolution.order = std::move(*sorted.result);

  // The last row of each identifier is the one that moves.
  QHash<QString, int> itemIds;
  // insert() overwrites, so a later row replaces an earlier one with the same identifier. Rows a,
  // c, a, b with the order a, b, c give a=2, c=1, b=3; row 0 is not moved and comes first, and the
  // result is 0, 2, 3, 1.
  itemIds.reserve(qsizetype(rowRecords.size()));
  for (int row = 0; row < int(rowRecords.size()); ++row)
    itemIds.insert(rowRecords[size_t(row)]->packageId, row);
  std::vector<char> moved(rowRecords.size(), 0);
  for (const int row : itemIds) moved[size_t(row)] = 1;

  resolution.rows.reserve(rowRecords.size());
  for (int row = 0; row < int(rowRecords.size()); ++row) {
    if (!moved[size_t(row)]) resolution.rows.push_back(row);
  }
  for (const QString& id : resolution.order) {
    // The helper node is in the order but normally has no row, so identifiers that are not found
    // are passed over.
    const auto found = itemIds.constFind(id);
    if (found != itemIds.constEnd()) resolution.rows.push_back(*found);
  }
  return resolution;
}

SortResolution sortWithoutMissing(SortGraph& graph, const ModRecords& rowRecords) {
  dropMissingDependencies(graph, findMissingDependencies(graph).issues);
  addRuleEdges(graph);
  return resolveSort(graph, rowRecords);
}

LoopReport loopReport(const QList<QStringList>& loops, const SortGraph& graph) {
  QHash<QString, int> records;
  for (const QString& id : graph.packageIds()) ++records[id];
  LoopReport report;
  for (int number = 1; number <= loops.size(); ++number) {
    if (number > 1) report.listing += QLatin1Char('\n');
    report.listing += QStringLiteral("Loop №") + QString::number(number) + QStringLiteral(":\n");
    for (const QString& member : loops[number - 1]) {
      // A member that no node carries counts as 0 and is not listed.
      for (int i = records.value(member); i > 0; --i) report.listing += member + QLatin1Char('\n');
    }
  }
  const int count = int(loops.size());
  // One arg() call fills both places, since it replaces every occurrence of the lowest-numbered
  // marker.
  const QString howMany =
      count >= tsorting::kMaxLoops
          ? QStringLiteral("At least %1 loops: the search stops after the first %1.").arg(count)
      : count == 1 ? QStringLiteral("One loop in all.")
                   : QStringLiteral("%1 loops in all.").arg(count);
  report.text = QStringLiteral("There are loops of dependencies in your mods list.\n") + howMany +
                QStringLiteral("\nNext mods depend on each other:");
  return report;
}
