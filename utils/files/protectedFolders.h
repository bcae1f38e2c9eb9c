#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Tests that keep a deletion away from folders it must never take: file-system roots,
// the user's home folder and the folders a caller names.

// True when deleting `target` would delete `folder`: the same folder or one inside it,
// by the path as written, by its real path, or by identity (device and inode), which
// also sees through links, junctions and bind mounts that the texts don't show.
bool deletionHolds(const QString& target, const QString& folder);

// Why `path` must not be deleted: a file-system root, a folder that is or holds `home`,
// or one that is or holds one of `protectedFolders` (empty entries are passed over);
// nothing when it may.
std::optional<QString> deletionRefusal(const QString& path, const QStringList& protectedFolders,
                                       const QString& home);
// The same with the home folder of the running user.
std::optional<QString> deletionRefusal(const QString& path, const QStringList& protectedFolders);
