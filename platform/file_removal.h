#pragma once

#include <QString>

namespace platform {

// What a path names, its last component not followed. Anything that is neither a link
// (symbolic link, junction or other reparse point) nor a folder counts as a file, also a
// pipe or a device node.
enum class EntryKind { Missing, Link, File, Folder };

// The functions below take a clean absolute path ("." and ".." already folded). The
// folders above its last component are followed as the system resolves them; the last
// component itself never is. With a `root`, only `root` itself is: every folder between
// it and the entry is opened without following a link, and a link among them counts as
// nothing there to remove (the entry lies outside the tree).
EntryKind entryKind(const QString& path, const QString& root = QString());

// Single removal steps. Each returns false and describes the failure in `error` (the
// entry and the system's reason) when the entry is still there.

// Removes the link itself; its target stays.
bool removeLink(const QString& path, QString* error, const QString& root = QString());
// Removes a file that is not a folder.
bool removeFile(const QString& path, QString* error, const QString& root = QString());
// Removes the folder and everything inside it. The walk goes from open folder handles to
// the entries inside them and never looks a path up again, so a subfolder swapped for a
// link while it runs is removed as a link, never entered. Links inside are removed as
// links. A folder of another file system (a mount point) is not entered: it and the
// folders above it stay, and the failure names it. Entries that can't be removed are
// passed over so that the next attempt has less to do; the first failure is described.
// A file-system root is never removed.
bool removeTree(const QString& path, QString* error, const QString& root = QString());

}  // namespace platform
