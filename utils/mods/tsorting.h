#pragma once

// Dependency order of the active mods, or the dependency cycles that prevent one.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace tsorting {

// Node -> the nodes it depends on. Key order and list order decide the
// tie-breaks of the result. A key given twice keeps its first place and its
// last list, as a dictionary would.
using Dependencies = std::vector<std::pair<QString, QStringList>>;

struct Result {
  // Every elementary cycle (p1 depends on p2, ..., pk on p1): first the nodes
  // that depend on themselves, then the longer cycles. Empty when there is none.
  QList<QStringList> loops;
  // All nodes, each after everything it depends on; absent when `loops` is not empty.
  std::optional<QStringList> result;
};

// A dense graph can hold exponentially many cycles; collecting stops after this
// many. `loops` is still non-empty exactly when the graph has a cycle.
inline constexpr int kMaxLoops = 1000;

Result main(const Dependencies& source);

}  // namespace tsorting
