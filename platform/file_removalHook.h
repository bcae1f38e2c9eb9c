#pragma once

#include <QString>

#include <functional>

namespace platform {

// Tests run this when a tree removal has found a folder (the tree itself or one inside
// it) and is about to open it; a hook that swaps that folder for a link stands for another
// program racing the removal. `path` names the folder.
void setRemovalHookForTests(std::function<void(const QString& path)> hook);

}  // namespace platform
