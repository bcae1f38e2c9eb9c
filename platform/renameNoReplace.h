#pragma once

#include <QString>

namespace platform {

// Gives the entry at `from` (a file, a link or a whole folder) the path `to` in one step,
// never replacing what is already at `to`: when something is there, nothing changes.
// Both paths lie on one volume; a move to another volume fails. False, with the system's
// reason in `error`, when the entry was not moved.
bool renameNoReplace(const QString& from, const QString& to, QString* error = nullptr);

}  // namespace platform
