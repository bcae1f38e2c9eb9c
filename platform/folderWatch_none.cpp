// Systems without a folder notifier of ours yet: nothing is watched.
#ifndef __linux__

#include "platform/folderWatch.h"

namespace platform {

std::unique_ptr<FolderWatch> watchFolderTree(const QString& root, FolderWatch::Handler,
                                             const FolderWatchOptions& options) {
  if (options.problem) options.problem(QStringLiteral("Cannot watch %1 on this system").arg(root));
  return nullptr;
}

}  // namespace platform

#endif
