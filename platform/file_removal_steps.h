#pragma once

// What the removal of file_removal.h shares between its system-specific halves.

#include <QString>

namespace platform::removal {

// Keeps the first failure of a removal, described in the caller's `error`: later ones
// are mostly its consequences.
class Failures {
 public:
  explicit Failures(QString* error) : error_(error) {}
  void note(const char* what, const QString& path, const QString& reason) {
    if (!failed_ && error_)
      *error_ = QStringLiteral("Cannot remove %1 %2: %3").arg(QLatin1String(what), path, reason);
    failed_ = true;
  }
  bool failed() const { return failed_; }

 private:
  QString* error_;
  bool failed_ = false;
};

// Said of a folder that the walk does not enter.
inline QString mountedThere() {
  return QStringLiteral("another file system is mounted there; not entered");
}

// The tests' hook (file_removalHook.h), run before a folder of a tree removal is opened;
// the folder's path is made only when a hook is set.
bool removalHookSet();
void runRemovalHook(const QString& path);

// The steps each system gives. A missing entry is no failure. `root` as in file_removal.h.
// Removes the entry at `path` that is not a folder, as what it is.
void unlinkEntry(const QString& path, const QString& root, const char* what, Failures& failures);
// Removes the folder at `path` with everything inside it (file_removal.h, removeTree).
void removeTree(const QString& path, const QString& root, Failures& failures);

}  // namespace platform::removal
