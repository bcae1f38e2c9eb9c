#pragma once

#include <QString>

class QFile;

namespace platform {

enum class OpenResult { Opened, Missing, NotRegular, Failed };

// Opens `path` for reading when it is a regular file or a link to one, in one step
// that never blocks on a named pipe nor opens a device for reading: `file` is then
// open. Otherwise `error` (when given) gets the reason.
OpenResult openRegularFile(const QString& path, QFile& file, QString* error = nullptr);

}  // namespace platform
