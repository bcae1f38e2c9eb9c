/*
 * Passes a walk's listings to weakly held listeners. The mutex guards the listener list and the
 * ended flag; callbacks run after it is released, on a snapshot of shared pointers that keeps each
 * listener alive for its call and lets it call back in without deadlock.
 */
#include "platform/folderListings.h"

#include <algorithm>

namespace platform {

FolderListings::~FolderListings() {
  end();
}

// The caller must hold `mutex_`; locking it here again would deadlock.
std::vector<std::shared_ptr<FolderListings::Listener>> FolderListings::liveListeners() {
  std::erase_if(listeners_, [](const std::weak_ptr<Listener>& weak) { return weak.expired(); });
  std::vector<std::shared_ptr<Listener>> live;
  for (const auto& weak : listeners_)
    if (std::shared_ptr<Listener> listener = weak.lock()) live.push_back(std::move(listener));
  return live;
}

void FolderListings::listed(const QString& folder, const QStringList& subfolders) {
  std::vector<std::shared_ptr<Listener>> live;
  {
    const std::lock_guard lock(mutex_);
    if (ended_ || listeners_.empty()) return;
    live = liveListeners();
  }
  for (const auto& listener : live) listener->listed(folder, subfolders);
}

void FolderListings::end() {
  std::vector<std::shared_ptr<Listener>> live;
  {
    const std::lock_guard lock(mutex_);
    if (ended_) return;
    // Set under the same lock as the snapshot, so a listener is either in it or finds the flag set
    // in listen().
    ended_ = true;
    live = liveListeners();
    listeners_.clear();
  }
  for (const auto& listener : live) listener->ended();
}

bool FolderListings::listening() {
  const std::lock_guard lock(mutex_);
  return !ended_ && !liveListeners().empty();
}

void FolderListings::listen(const std::shared_ptr<Listener>& listener) {
  {
    const std::lock_guard lock(mutex_);
    if (!ended_) {
      listeners_.push_back(listener);
      return;
    }
  }
  listener->ended();
}

}  // namespace platform
