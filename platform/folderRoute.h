#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace platform {

// The way from a folder to an entry below it: the folder opened by its path (links in it
// followed as the system resolves them), the folders to pass through one by one, and the
// entry's name. Without a root, the folder is the one the path names.
struct FolderRoute {
  QString start;
  QStringList folders;
  QString name;
};

// Absent when `path` (made absolute, "." and ".." folded as text) is no entry below `root`,
// or names a file-system root.
std::optional<FolderRoute> folderRoute(const QString& path, const QString& root = QString());

// Opens the folder that holds the route's entry for reading: `start`, then each folder
// below it without following a link, so a link placed or swapped in there leads nowhere.
// A file handle (POSIX) or a folder handle (Windows) as an integer; -1 with the reason in
// `error`, and `missing` set when the reason is that something is not there.
long long openRouteFolder(const FolderRoute& route, QString* error, bool* missing = nullptr);

// Closes what openRouteFolder gave.
void closeRouteFolder(long long handle);

}  // namespace platform
