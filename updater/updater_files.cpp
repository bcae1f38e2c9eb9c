/*
 * Carries out the updater's file operations on whole entries of a folder. delete_data moves the
 * old program's entries into a backup, and move_data moves a release's entries into the program
 * folder; both list the folder first and return the paths that stayed. The actual removing and
 * renaming goes through a Steps value, so the loops and retries here work the same with replaced
 * steps. A failed listing throws, while a failed entry is only reported and the rest go on.
 */
#include "updater/updater_files.h"

#include <QDir>
#include <optional>

#include "platform/listFolder.h"
#include "platform/renameNoReplace.h"
#include "updater/console.h"

namespace updater::files {
namespace {

QStringList entriesOf(const QString& folder) {
  QString reason;
  std::optional<QStringList> names = platform::listFolder(folder, &reason);
  if (!names)
    throw ListingError(QStringLiteral("Cannot list %1: %2")
                           .arg(QDir::toNativeSeparators(folder), reason)
                           .toStdString());
  return *names;
}

bool removeOnce(const QString& path, platform::EntryKind kind) {
  switch (kind) {
    case platform::EntryKind::Link: return platform::removeLink(path, nullptr);
    case platform::EntryKind::File: return platform::removeFile(path, nullptr);
    case platform::EntryKind::Folder: return platform::removeTree(path, nullptr);
    case platform::EntryKind::Missing: break;
  }
  return false;
}

// The kind that delete_file_or_dir works on: a link first, then a file, then a folder.
platform::EntryKind kindOf(const QString& path) {
  // Asked first so that a link is removed as a link and never taken for what it points to.
  if (isLinkExists(path)) return platform::EntryKind::Link;
  return platform::entryKind(path);
}

}  // namespace

Steps systemSteps() {
  return {removeOnce, [](const QString& from, const QString& to) {
            return platform::renameNoReplace(from, to);
          }};
}

bool isLinkExists(const QString& path) {
  return !path.isEmpty() && platform::entryKind(path) == platform::EntryKind::Link;
}

QString joined(const QString& folder, const QString& name) {
  // Avoids a doubled slash after a root: "C:/" and "temp" give "C:/temp".
  return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

Removal delete_file_or_dir(const QString& path, int attempts, const Steps& steps) {
  // Negative counts get the default too, not just 0.
  if (attempts <= 0) attempts = kDefaultAttempts;
  Removal result{path, false};
  const platform::EntryKind kind = kindOf(path);
  if (kind == platform::EntryKind::Missing) return result;
  // There is no break on success: the loop ends because the entry is gone or has become another
  // kind. If the same kind is there again, it is removed again while attempts remain.
  for (int attempt = 0; attempt < attempts && kindOf(path) == kind; ++attempt)
    if (steps.remove(path, kind)) result.success = true;
  return result;
}

QStringList delete_data(const QString& outputPath, const QString& backupFolder, Console& console,
                        const Steps& steps) {
  QStringList failed;
  for (const QString& name : entriesOf(outputPath)) {
    // The name is lowered for the comparison only; the paths below keep its real spelling.
    if (name.toLower() == kTempName) continue;
    const QString path = joined(outputPath, name);
    console.writeLine(QStringLiteral("Deleting ") + QDir::toNativeSeparators(path));
    if (moveEntry(path, joined(backupFolder, name), kEntryAttempts, steps)) continue;
    console.writeLine(QStringLiteral("Failed to delete ") + QDir::toNativeSeparators(path));
    failed.append(path);
  }
  return failed;
}

QStringList move_data(const QString& inputPath, const QString& outputPath, const Steps& steps,
                      QStringList* moved) {
  QStringList failed;
  for (const QString& name : entriesOf(inputPath)) {
    const QString lower = name.toLower();
    if (lower == kUpdaterName || lower == kBackupName) continue;
    const QString path = joined(inputPath, name);
    // A single try, unlike delete_data; a false result leaves the entry in place and the loop goes
    // on with the next.
    if (!steps.rename(path, joined(outputPath, name))) {
      failed.append(path);
    } else if (moved) {
      // Bare names go here, whereas `failed` holds full paths.
      moved->append(name);
    }
  }
  return failed;
}

bool moveEntry(const QString& from, const QString& to, int attempts, const Steps& steps) {
  for (int attempt = 0; attempt < attempts; ++attempt) {
    if (steps.rename(from, to)) return true;
    // With the source gone, further tries can't succeed. An `attempts` of 0 or less returns false
    // without a try.
    if (platform::entryKind(from) == platform::EntryKind::Missing) return false;
  }
  return false;
}

QString findEntry(const QString& folder, const QString& lowerName) {
  const std::optional<QStringList> names = platform::listFolder(folder);
  if (!names) return {};
  // The exact spelling wins even when listed later: with "Temp" and "temp" present, "temp" is
  // returned. `lowerName` must already be in lower case, as the loop below compares it with
  // lowered names.
  if (names->contains(lowerName)) return lowerName;
  for (const QString& name : *names)
    if (name.toLower() == lowerName) return name;
  return {};
}

}  // namespace updater::files
