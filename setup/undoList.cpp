/*
 * Works out the inactive list for an undo from three lists of records, telling records apart by
 * path alone.
 */
#include "setup/undoList.h"

#include <QSet>
#include <QString>

#include "rmods/mod.h"
#include "setup/populationEngine.h"

namespace undoList {

Records inactiveAfterUndo(const Records& mods, const Records& config,
                          const Records& configOnStart) {
  Records candidates = mods;
  QSet<QString> paths;
  for (const auto& mod : candidates) paths.insert(mod->path);
  for (const auto& mod : config) {
    if (paths.contains(mod->path)) continue;
    // Noting the path here also keeps out a second active record with the same path. Duplicates
    // within `mods` itself stay.
    paths.insert(mod->path);
    candidates.push_back(mod);
  }
  QSet<QString> activeAtStart;
  for (const auto& mod : configOnStart) activeAtStart.insert(mod->path);
  Records inactive;
  for (auto& mod : population::sortedByName(std::move(candidates))) {
    if (!activeAtStart.contains(mod->path)) inactive.push_back(std::move(mod));
  }
  return inactive;
}

}  // namespace undoList
