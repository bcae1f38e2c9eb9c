#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <chrono>
#include <stdexcept>

#include "platform/atomicFile.h"

class QFile;

namespace platform {
class OpenFolder;
}

namespace utils {

// A file or folder that could not be read, written or created; the message names it.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How often delete_file_or_dir tries while the entry is still there, and the pause
// before the first retry (doubled before each further one). A file held open by another
// program often lets go within this time; a lasting failure ends the call.
inline constexpr int kRemovalAttempts = 5;
inline constexpr std::chrono::milliseconds kFirstRemovalPause{50};

// Removes the link, file or folder at `path`, retrying while something is still there;
// every failed attempt is logged. "." and ".." in `path` are folded as text first. Links,
// also inside a folder or named with a trailing separator or "/.", are removed as links;
// a folder is walked through open folder handles, so nothing swapped in while it runs
// leads outside the tree, and a file system mounted inside is not entered. Returns false
// when something is still there after the last attempt (also logged); nothing there to
// start with is success. With a `root` (the folder a path was found below), no link
// between `root` and the entry is followed: a folder swapped for a link since the path was
// found leads nowhere, and what lies behind the link counts as nothing there.
bool delete_file_or_dir(const QString& path, const QString& root = QString());

// The folder that holds `path` ("." and ".." and a trailing separator folded first, as
// delete_file_or_dir folds them): the root for removing an entry found in that folder.
QString folderHolding(const QString& path);

// True when `path` is itself a symbolic link or junction, also a dangling one. Never fails.
bool isLinkExists(const QString& path);

// Extensions (lower case, no dot) of development files that copies leave out.
const QSet<QString>& defaultIgnoredExtensions();

// Copies the tree under folder `src` into folder `dst`, replacing files of the same name
// and leaving everything else in `dst` alone. Files whose extension is in `ignore` are
// skipped. Only folders and regular files are copied, each opened relative to the folder
// above it without following a link: a link or a special file met on the way is left out
// with a log line naming it. A missing `src` copies nothing. Temporary files that an
// interrupted earlier copy left beside the files it copies are removed. Ends with one
// flush of the volume. Throws FileError when a folder can't be created or a file can't be
// read or written (naming the system's reason); what was copied before stays.
void copyOrReplaceTree(const QString& src, const QString& dst,
                       const QSet<QString>& ignore = defaultIgnoredExtensions());

// The entries of folders looked up as a file system that ignores letter case does: an
// existing entry whose name differs only in letter case stands for a name, and a name
// handed out first stands for later ones in another case. Each folder is listed once, so
// one object serves one run of work that alone writes under those folders.
class CaselessTree {
 public:
  // `folder` joined with the spelling under which `name` exists or is to be made there.
  QString child(const QString& folder, const QString& name);
  // The entries of `folder` when it was first looked at.
  const QStringList& listed(const QString& folder);

 private:
  struct Folder {
    QStringList listed;
    QHash<QString, QString> names;  // case-folded name -> spelling
  };
  QHash<QString, Folder>::iterator folder(const QString& path);
  QHash<QString, Folder> folders_;
};

// The same copy from the open folder `src`, with every folder and file of `dst` named as
// `caseless` spells it, nothing made, written or removed outside `root` (a folder at or
// above `dst`) and no flush: a run of many copies flushes once at its end (syncVolume).
void copyOrReplaceTree(const platform::OpenFolder& src, const QString& dst, CaselessTree& caseless,
                       const QString& root,
                       const QSet<QString>& ignore = defaultIgnoredExtensions());

// `root` joined with the "/"-separated parts of `relative`, each part spelled as an
// existing entry of its folder in another letter case is ("." and ".." kept).
QString caselessPath(const QString& root, const QString& relative);

// Copies the file `from` to `to` with its content and permission bits, and with its
// access and modification times when `keepTimes` is set. A file at `to` is replaced
// whole, never left half-written; a new file is written in place and removed when the
// copy fails. With a `root` (a folder whose content comes from outside) every file goes
// through the atomic writer, which follows no link below `root` (safeWriteFile.h). Throws
// FileError naming the file and the reason.
void copyFile(const QString& from, const QString& to, bool keepTimes,
              const QString& root = QString());

// The same from the open file `from` (named `fromPath` in messages), for copies of many
// files: with `sync` ByCaller, the caller flushes the volume once at the end.
void copyFile(QFile& from, const QString& fromPath, const QString& to, bool keepTimes,
              const QString& root, platform::AtomicFile::Durability sync);

// Logs the one line that names an entry a copy leaves out: a link or a special file.
void logSkippedEntry(const QString& path);

// Who flushes a tree copy to disk: the copy at its end, or the caller once after many.
enum class TreeSync { AtEnd, ByCaller };

// Copies the tree under folder `src` to the folder `dst`, which is made with its parents
// and must not exist. Files keep content, permission bits and times; each folder gets its
// bits and times once its content is in place. Only folders and regular files are copied,
// each opened relative to the folder above it without following a link (`src` itself is
// taken as the system resolves it): a link or a special file is left out and logged, and
// so is `dst` itself when it lies inside `src`. A failure does not stop the others; at
// the end one FileError names each. Throws at once when `dst` exists or can't be made.
void copytree(const QString& src, const QString& dst, TreeSync sync = TreeSync::AtEnd);

// CRC-32C (Castagnoli, as iSCSI uses it) of `size` bytes, continuing from `crc` (the
// result for the bytes before them; 0 to start).
quint32 crc32c(const char* data, qsizetype size, quint32 crc = 0);

// CRC-32C of the file's bytes. Throws FileError when the file can't be opened or read.
quint32 calculateHash(const QString& path_to_file);
// The same of the rest of the open file `file`, named `path` in messages.
quint32 calculateHash(QFile& file, const QString& path);

// True when `name` (a file name or path) ends in an image extension, in any letter case.
bool isGraphics(const QString& name);

}  // namespace utils
