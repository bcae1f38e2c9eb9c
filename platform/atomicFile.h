#pragma once

#include <QFile>
#include <QString>
#include <memory>

namespace platform {

// A file written beside its target and put in its place by one rename, in the folder the
// target's path names, so the target is never left half-written. Only a missing entry, a
// regular file or a link is replaced; a link is replaced as a link, never written through.
// A folder, device, pipe or socket at the target, or a link to one, is refused.
//
// With a `root` (a folder whose content comes from outside: mods, downloads, packs), the
// folders between `root` and the target are opened one by one without following a link,
// so nothing placed or swapped in below `root` can lead the write out of it.
// The name of the file whose temporary `name` would be (the writer names it after its
// target: the target's name, a dot and six letters), or empty text when it is none.
QString targetOfTemporary(const QString& name);

class AtomicFile {
 public:
  // Synced: the commit puts the file on disk before the rename and the folder after it,
  // so a completed write survives a power cut (the player's own files). SyncedByCaller:
  // neither; for bulk work (tree copies) that syncs once at its end instead of per file.
  enum class Durability { Synced, SyncedByCaller };

  explicit AtomicFile(const QString& path, const QString& root = QString(),
                      Durability durability = Durability::Synced);
  ~AtomicFile();  // removes the temporary file unless committed
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Makes the temporary file; file() is then open for writing. False with the reason in
  // `error` when the target is refused or the file can't be made.
  bool open(QString* error);
  QFile& file();
  // Flushes the file, syncs as asked and renames it over the target. False with the reason
  // in `error`; the temporary file is then gone and the target as it was, unless the folder
  // alone could not be synced after the rename (the target is then the new file).
  bool commit(QString* error);

 private:
  struct State;
  std::unique_ptr<State> d_;
};

}  // namespace platform
