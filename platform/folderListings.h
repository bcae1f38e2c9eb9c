#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

// The folders one walk lists, passed on to others that need the same listings,
// so that a tree walked by two is listed once. The walk tells each folder it
// listed; a listener takes what it wants of it and, once the walk has ended, lists
// itself what the walk left out. Thread-safe: the walk and the listeners run on
// threads of their own.
class FolderListings {
 public:
  class Listener {
   public:
    virtual ~Listener() = default;
    // `folder` (its path as the walk names it) holds `subfolders` (names; links
    // excluded), listed just now, before the walk enters any of them.
    virtual void listed(const QString& folder, const QStringList& subfolders) = 0;
    // The walk lists nothing more; called once.
    virtual void ended() = 0;
  };

  FolderListings() = default;
  FolderListings(const FolderListings&) = delete;
  FolderListings& operator=(const FolderListings&) = delete;
  // Ends what was not ended: a walk that never ran leaves no listener waiting.
  ~FolderListings();

  // The walk's side.
  void listed(const QString& folder, const QStringList& subfolders);
  void end();

  // Told of every folder listed from now on; told at once when the walk is over.
  // Kept as long as the listener is.
  void listen(const std::shared_ptr<Listener>& listener);
  // Whether a listing told now would be heard: a watch listens once it has
  // watched its own folder's entries.
  bool listening();

 private:
  std::vector<std::shared_ptr<Listener>> liveListeners();

  std::mutex mutex_;
  std::vector<std::weak_ptr<Listener>> listeners_;
  bool ended_ = false;
};

}  // namespace platform
