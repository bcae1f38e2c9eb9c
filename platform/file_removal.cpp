/*
 * Runs the shared removal steps for callers that want a bool, and holds the test hook. Each
 * removal wraps the caller's `error` in a Failures, passes it to its step and succeeds when
 * nothing was noted, so an entry already gone counts as removed.
 */
#include "platform/file_removal.h"

#include "platform/file_removalHook.h"
#include "platform/file_removal_steps.h"

namespace platform {

namespace {

std::function<void(const QString&)>& removalHook() {
  static std::function<void(const QString&)> hook;
  return hook;
}

}  // namespace

void setRemovalHookForTests(std::function<void(const QString& path)> hook) {
  removalHook() = std::move(hook);
}

bool removal::removalHookSet() {
  return bool(removalHook());
}

// An empty std::function throws when called, so removalHookSet must be true first.
void removal::runRemovalHook(const QString& path) {
  removalHook()(path);
}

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
