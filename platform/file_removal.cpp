#include "platform/file_removal.h"

#include "platform/file_removal_steps.h"

namespace platform {

bool removeLink(const QString& path, QString* error, const QString& root) {
  removal::Failures failures(error);
  removal::unlinkEntry(path, root, "link", failures);
  return !failures.failed();
}

bool removeFile(const QString& path, QString* error, const QString& root) {
  removal::Failures failures(error);
  removal::unlinkEntry(path, root, "file", failures);
  return !failures.failed();
}

bool removeTree(const QString& path, QString* error, const QString& root) {
  removal::Failures failures(error);
  removal::removeTree(path, root, failures);
  return !failures.failed();
}

}  // namespace platform
