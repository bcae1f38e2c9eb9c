#pragma once

#include <QString>
#include <optional>

namespace platform {

// Makes `link` a link to the folder `target`: a directory junction on Windows, a
// symbolic link elsewhere. No shell or command interpreter is involved. Nothing may
// exist at `link`; its parent folder must. Gives the system's reason when it fails.
std::optional<QString> createDirectoryLink(const QString& link, const QString& target);

}  // namespace platform
