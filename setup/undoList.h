#pragma once
// What the undo puts back into the inactive list, without widgets.

#include <memory>
#include <vector>

class Mod;

namespace undoList {

using Records = std::vector<std::shared_ptr<Mod>>;

// The inactive list after an undo: the manager's inactive mods, then its active
// ones whose path is not a candidate yet; sorted by name in code-point order
// (equal names keep that order); without those whose path was active at start.
Records inactiveAfterUndo(const Records& mods, const Records& config, const Records& configOnStart);

}  // namespace undoList
