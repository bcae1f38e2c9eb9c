#include "platform/file_removal.h"

#include "platform/file_removal_steps.h"

namespace platform {

bool removeLink(const QString& path, QString* error) {
  removal::Failures failures(error);
  removal::unlinkEntry(path, "link", failures);
  return !failures.failed();
}

bool removeFile(const QString& path, QString* error) {
  removal::Failures failures(error);
  removal::unlinkEntry(path, "file", failures);
  return !failures.failed();
}

bool removeTree(const QString& path, QString* error) {
  removal::Failures failures(error);
  removal::removeTree(path, failures);
  return !failures.failed();
}

}  // namespace platform
