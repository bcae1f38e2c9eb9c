#pragma once

#include <QString>

namespace platform {

// Folders made and removed below a `root` whose content comes from outside (a mod, a
// merged mod, a pack): the folders between `root` and the path are opened one by one
// without following a link (folderRoute.h), so nothing placed or swapped in below `root`
// leads the change out of it. `root` itself is taken as the system resolves it.

// Makes the folder `path` (one level; its parent must exist). A folder already there is
// success; a link or anything else there fails. False with the reason in `error`.
bool makeFolder(const QString& path, const QString& root, QString* error);

// makeFolder for `path` and every missing folder between `root` and it.
bool makeFolders(const QString& path, const QString& root, QString* error);

// Removes the folder `path` when it is empty; a link there is never removed nor followed.
// False with the reason in `error` when it is still there.
bool removeEmptyFolder(const QString& path, const QString& root, QString* error);

}  // namespace platform
