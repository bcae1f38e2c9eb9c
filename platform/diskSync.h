#pragma once

#include <QString>

namespace platform {

// Puts on disk what was written on the volume that holds `folder`, once, after a copy of
// many files whose files were not flushed one by one. Best effort: a volume that can't
// be flushed is left to the system's own schedule.
void syncVolume(const QString& folder);

}  // namespace platform
