#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace platform {

// The names of every entry of `folder` (hidden ones and dangling links included,
// "." and ".." not), in the order the file system gives them: nothing is
// sorted. Absent when the folder can't be listed (missing, not a folder, no
// access); `reason` then receives the system's words for why. Cheap enough to
// call for every mod at every scan.
std::optional<QStringList> listFolder(const QString& folder, QString* reason = nullptr);

// The names of the entries of `folder` that are folders or links to folders, in
// the order the file system gives them. Absent as for listFolder. Looks at an
// entry's own node only when the listing can't tell (links, some file systems).
std::optional<QStringList> listSubfolders(const QString& folder);

}  // namespace platform
