#pragma once

#include <QString>

namespace platform {

// Single removal steps that never follow a link. Each returns false and describes the
// failure in `error` (the entry and the system's reason) when the entry is still there.

// Removes the link itself (symbolic link or directory junction); its target stays.
bool removeLink(const QString& path, QString* error);
// Removes a file that is not a link.
bool removeFile(const QString& path, QString* error);
// Removes a folder that is already empty.
bool removeEmptyFolder(const QString& path, QString* error);

}  // namespace platform
