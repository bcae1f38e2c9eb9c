#pragma once

#include <QString>
#include <functional>

namespace platform {

// What the atomic writer puts on disk for a synced write, in this order: the written file
// before it takes the target's name, then the target's folder, which holds the rename.
enum class SyncStep { File, Folder };

// Tests watch, or refuse, each sync of the writer through this in place of the system's
// call: `target` is the path the write was for; false stands for the system's refusal.
// An empty function gives the system's calls back.
using Syncer = std::function<bool(SyncStep step, const QString& target)>;
void setSyncerForTests(Syncer syncer);

}  // namespace platform
