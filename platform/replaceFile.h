#pragma once

#include <QString>

namespace platform {

// Moves the file `from` to `to`, replacing a file already there, in one step on both
// platforms. False with `error` set when the system refuses.
bool replaceFile(const QString& from, const QString& to, QString* error = nullptr);

}  // namespace platform
