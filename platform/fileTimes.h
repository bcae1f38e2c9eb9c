#pragma once

#include <QString>

namespace platform {

// Gives the entry at `to` (a file or a folder) the access and modification times of
// the entry at `from`, links followed. False when either can't be reached; `reason`
// (when given) then receives the system's words for why. Qt sets times only on open
// files, which a folder never is.
bool copyTimes(const QString& from, const QString& to, QString* reason = nullptr);

}  // namespace platform
