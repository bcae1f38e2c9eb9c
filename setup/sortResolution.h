#pragma once

// The second half of a sort: the dependencies that no active mod provides, the
// order of the dependency dictionary, and the report of its loops.

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

#include "setup/sortInput.h"
#include "utils/mods/tsorting.h"

struct MissingDependencies {
  // Identifiers declared as dependencies that no node carries.
  QSet<QString> issues;
  // The packageIds of the nodes that declare at least one of them.
  QSet<QString> issued;

  bool isEmpty() const { return issues.isEmpty(); }
};

// Reads the dictionary's first stage.
MissingDependencies findMissingDependencies(const SortGraph& graph);
// Removes the given identifiers from every set: the sort goes on as if they were
// never declared.
void dropMissingDependencies(SortGraph& graph, const QSet<QString>& issues);

// The dictionary as the topological sort takes it: each set as a list in name
// order (code points; equal names by packageId in code-point order).
tsorting::Dependencies dependencyListsInNameOrder(const SortGraph& graph);

struct SortResolution {
  // Every loop found; when not empty, nothing else is set.
  QList<QStringList> loops;
  // All identifiers of the dictionary in load order.
  QStringList order;
  // The new row order, as indexes into the records given: where two rows share an
  // identifier only the later one is sorted; the earlier stays above all sorted rows.
  std::vector<int> rows;
};

// Orders the graph's dictionary (both stages built) for the rows whose records
// (none null) are `rowRecords`, in row order.
SortResolution resolveSort(const SortGraph& graph, const ModRecords& rowRecords);

// The rest of a sort once no dialog is due or the dialog was rejected: drops the
// missing dependencies, adds the rule edges and orders the dictionary.
SortResolution sortWithoutMissing(SortGraph& graph, const ModRecords& rowRecords);

struct LoopReport {
  // "There are loops of dependencies …" and how many loops the listing holds: "at
  // least" that many when the search stopped at tsorting::kMaxLoops.
  QString text;
  // One numbered block per loop, each member listed once per working-list record
  // that carries its identifier.
  QString listing;
};

LoopReport loopReport(const QList<QStringList>& loops, const SortGraph& graph);
