#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

#include "platform/file_removal.h"

namespace updater {
class Console;
}

// The updater's own file operations: emptying the program folder into a backup and moving
// the new release into it, each entry with a bounded number of attempts.
namespace updater::files {

// Attempts of delete_file_or_dir when none (or 0) are asked for, and per entry when the
// program folder is emptied.
inline constexpr int kDefaultAttempts = 10000;
inline constexpr int kEntryAttempts = 15;

// Entries that the folder operations leave where they are, by lower-case name: the hand-over
// folder in the program folder; the updater and the backup of the previous version in it.
inline const QString kTempName = QStringLiteral("temp");
inline const QString kUpdaterName = QStringLiteral("updater");
inline const QString kBackupName = QStringLiteral("previous version");

// One pass of each file operation. Tests replace them to count attempts or make them fail.
struct Steps {
  // Removes the entry of `kind` at `path` once (a link as a link, a folder with its tree).
  std::function<bool(const QString& path, platform::EntryKind kind)> remove;
  // Moves the entry at `from` to `to` as a whole, never replacing what is at `to`.
  std::function<bool(const QString& from, const QString& to)> rename;
};

// The system's steps: the hardened removal and the rename that never replaces.
Steps systemSteps();

// A folder that could not be listed; the message names it and why.
class ListingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// True when `path` is itself a symbolic link or junction, also a dangling one.
bool isLinkExists(const QString& path);

struct Removal {
  QString path;
  bool success = false;
};

// Removes the link, file or folder at `path`, its kind decided once, trying up to
// `attempts` times (kDefaultAttempts for 0) with no pause while it is still there as that
// kind. Success means one removal pass completed; an entry missing from the start, or of
// another kind, is no success.
Removal delete_file_or_dir(const QString& path, int attempts = 0,
                           const Steps& steps = systemSteps());

// Empties `outputPath` but for `temp` (any letter case) by moving each entry into the
// folder `backupFolder`, kEntryAttempts tries each, with a "Deleting " line per entry and
// a "Failed to delete " line per failure. Returns the full paths that stayed, in listing
// order. Throws ListingError when `outputPath` can't be listed.
QStringList delete_data(const QString& outputPath, const QString& backupFolder, Console& console,
                        const Steps& steps = systemSteps());

// Moves each entry of `inputPath` but `updater` and the backup (any letter case) into
// `outputPath` under its name, one try each; an entry whose name is taken there stays.
// Returns the full paths that stayed and adds the names moved to `moved`. Throws
// ListingError when `inputPath` can't be listed.
QStringList move_data(const QString& inputPath, const QString& outputPath,
                      const Steps& steps = systemSteps(), QStringList* moved = nullptr);

// Moves the entry at `from` to `to` as a whole, trying up to `attempts` times while it is
// still at `from`; false when it stayed.
bool moveEntry(const QString& from, const QString& to, int attempts,
               const Steps& steps = systemSteps());

// The entry of `folder` whose lower-case name is `lowerName`: that exact name first, else
// the first in listing order; empty when there is none or the folder can't be listed.
QString findEntry(const QString& folder, const QString& lowerName);

// `folder` joined with `name`.
QString joined(const QString& folder, const QString& name);

}  // namespace updater::files
