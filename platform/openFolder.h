#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "platform/openRegularFile.h"

class QFile;

namespace platform {

// What an entry is by its own node: a link (symbolic link, junction or any other reparse
// point) is never looked through. `File` is a regular file only; pipes, devices, sockets
// and links are `Other`.
enum class NodeKind { Folder, File, Other };

enum class CreateResult { Created, Exists, Failed };

struct FolderEntry {
  QString name;
  NodeKind kind;
};

// A folder held open, so that what lies inside it is listed and opened relative to it and
// never through a link: a walk that goes on from folder() stays inside the tree it began
// in, also when an entry is swapped for a link while it runs.
class OpenFolder {
 public:
  // Opens the folder at `path`, a link at `path` followed as the system resolves it (the
  // caller chose that folder). With a `root`, the folders between `root` and `path`, and
  // `path` itself, are opened one by one without following a link (folderRoute.h); `path`
  // equal to `root` opens `root`. Absent with the reason in `error`.
  static std::optional<OpenFolder> open(const QString& path, QString* error,
                                        const QString& root = QString());
  ~OpenFolder();
  OpenFolder(OpenFolder&& other) noexcept;
  OpenFolder& operator=(OpenFolder&& other) noexcept;
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;

  // The folder `name` inside this one; absent with the reason when it is not a folder (a
  // link to one is none).
  std::optional<OpenFolder> folder(const QString& name, QString* error) const;
  // Every entry but "." and "..", in the order the file system lists them; absent with the
  // reason when the folder can't be listed.
  std::optional<std::vector<FolderEntry>> entries(QString* error) const;
  // Opens the entry `name` for reading when it is a regular file, never through a link,
  // never blocking on a pipe nor opening a device; `file` is then open (openRegularFile.h).
  OpenResult openFile(const QString& name, QFile& file, QString* error) const;
  // Makes the file `name` inside this one and opens it for writing, only when nothing
  // stands there (a link neither: it is never followed); `file` is then open. Exists when
  // something does, Failed with the reason in `error` otherwise.
  CreateResult createFile(const QString& name, QFile& file, QString* error) const;
  // Removes the file (or link) `name` inside this one; false when it is still there.
  bool removeFile(const QString& name) const;
  // Makes the folder `name` inside this one; a folder already there is success, a link or
  // anything else there fails. False with the reason in `error`.
  bool makeFolder(const QString& name, QString* error) const;
  // Removes the folder `name` inside this one when it is empty; a link there is neither
  // removed nor followed. False with the reason in `error` when something is still there.
  bool removeEmptyFolder(const QString& name, QString* error) const;
  // True when both are the same folder of the same volume.
  bool sameAs(const OpenFolder& other) const;
  // The path it was opened by, joined with the names taken since (for messages).
  const QString& path() const { return path_; }

 private:
  struct Handle;
  OpenFolder(std::unique_ptr<Handle> handle, QString path);
#ifndef _WIN32
  // Takes the open folder `fd` over; closes it when its identity can't be read.
  static std::optional<OpenFolder> adopt(int fd, const QString& path, QString* error);
#endif
  std::unique_ptr<Handle> handle_;
  QString path_;
};

}  // namespace platform
