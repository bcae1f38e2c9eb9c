#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "platform/folderListings.h"

namespace platform {

// One change under a watched folder tree. Paths are the watched path text as it
// was given, joined with the entry's path relative to it (native separators).
struct FolderChange {
  enum class Kind { Created, Deleted, Moved };
  Kind kind = Kind::Created;
  QString path;
  QString destination;  // Moved only: the new path
  bool isFolder = false;
};

struct FolderWatchOptions {
  // Size of one read of change records.
  int bufferBytes = 8192;
  // Told about changes that may go unreported (queue overflow, watch limit).
  std::function<void(const QString&)> problem;
  // Only the folder itself is watched before watchFolderTree returns; the watch's
  // own thread adds the folders below it before it reports any change. A caller
  // on the window thread is then not held up by a tree of thousands of folders.
  bool watchBelowOnThread = false;
  // With `watchBelowOnThread`: the folders below are watched as this other walk of
  // the same tree lists them, so that the tree is listed once; what it leaves out,
  // the watch lists itself once it has ended.
  std::shared_ptr<FolderListings> listings;
};

// A recursive watch of a folder tree, with a dispatch thread of its own that
// hands changes to the handler one at a time, in the order the system reports
// them. A folder that appears is watched at once and its existing entries are
// reported as created; a rename within the tree is one move; an entry moved in
// or out is a creation or a deletion. When the watched folder itself goes, one
// deletion with the watched path text ends the watch. The thread never holds
// the program open.
class FolderWatch {
 public:
  using Handler = std::function<void(const FolderChange&)>;

  virtual ~FolderWatch() = default;
  // Asks the dispatch thread to end and returns at once; a change being handled
  // completes. The destructor stops the watch too.
  virtual void stop() = 0;
  virtual bool isRunning() const = 0;
};

// Starts watching `root` and every folder below it before returning (below it,
// soon after, with `watchBelowOnThread`). Null when
// `root` can't be watched (missing, not a folder, no notifier on this system).
std::unique_ptr<FolderWatch> watchFolderTree(const QString& root, FolderWatch::Handler handler,
                                             const FolderWatchOptions& options = {});

}  // namespace platform
