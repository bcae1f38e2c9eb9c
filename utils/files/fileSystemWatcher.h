#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class CustomQPushButton;
class QSystemTrayIcon;

namespace platform {
class FolderListings;
class FolderWatch;
struct FolderChange;
}  // namespace platform

namespace fileSystemWatcher {

class ButtonRelay;

// When the folders below a watched folder are watched: before the watch is made,
// or soon after, by the watch's own thread, so that a window starting meanwhile is
// not held up by a player's tens of thousands of mod folders. A change deep inside
// a mod in that short while goes unseen; a mod folder added or removed does not.
enum class DeepWatch { BeforeReturning, SoonAfter };

// The mod folders seen created and deleted under one watched folder since the
// last clearing. Changes arrive on the watch's own thread; the records are read
// and cleared on the window thread.
class MyFileSystemEventHandler {
 public:
  MyFileSystemEventHandler(QSystemTrayIcon* trayIcon, CustomQPushButton* bttn, const QString& path);
  ~MyFileSystemEventHandler();
  MyFileSystemEventHandler(const MyFileSystemEventHandler&) = delete;
  MyFileSystemEventHandler& operator=(const MyFileSystemEventHandler&) = delete;

  // Copies made under the lock.
  QSet<QString> was_deleted() const;
  QSet<QString> was_installed() const;

  void on_created(const platform::FolderChange& event);
  void on_deleted(const platform::FolderChange& event);
  // Hands creations and deletions to the two handlers above; moves are not handled.
  void event_handler(const platform::FolderChange& event);
  void clear();

  // The mod folder that holds `pathToCheck` (the watched path text joined with the
  // first piece below it); absent for the watched folder itself.
  std::optional<QString> getModPath(const QString& pathToCheck) const;

  QSystemTrayIcon* const trayIcon;
  const QString path;

 private:
  void record(const platform::FolderChange& event, QSet<QString>& into);

  mutable std::mutex mutex_;
  QSet<QString> wasDeleted_;
  QSet<QString> wasInstalled_;
  // The button's flag, kept alive for this thread even if the button goes first.
  std::shared_ptr<const std::atomic<bool>> flashing_;
  // Emits the button's signals by queued delivery, so this thread never touches it.
  std::unique_ptr<ButtonRelay> relay_;
};

// One running watch of one folder tree, owning its handler.
class MyFileSystemObserver {
 public:
  // With SoonAfter and `listings`, the folders below are watched as the walk
  // behind `listings` lists them.
  MyFileSystemObserver(std::shared_ptr<MyFileSystemEventHandler> handler, const QString& path,
                       DeepWatch deep = DeepWatch::BeforeReturning,
                       std::shared_ptr<platform::FolderListings> listings = nullptr);
  // Ends the watch's thread, which would otherwise outlive every reader of its records.
  ~MyFileSystemObserver();
  MyFileSystemObserver(const MyFileSystemObserver&) = delete;
  MyFileSystemObserver& operator=(const MyFileSystemObserver&) = delete;

  void startWatching();
  void stopWatching();
  QSet<QString> getChanges() const;
  void clearChanges();
  bool isWatching() const;

  const std::shared_ptr<MyFileSystemEventHandler> handler;
  const QString path;

 private:
  std::unique_ptr<platform::FolderWatch> observer_;
  const DeepWatch deep_;
  const std::shared_ptr<platform::FolderListings> listings_;
  bool started_ = false;
};

// One watcher, already watching, for each distinct text of `paths` at which an
// entry exists; the order carries no meaning.
QList<std::shared_ptr<MyFileSystemObserver>> main(
    QSystemTrayIcon* icon, CustomQPushButton* bttn, const QStringList& paths,
    DeepWatch deep = DeepWatch::BeforeReturning,
    const std::shared_ptr<platform::FolderListings>& listings = nullptr);

// The watchers `main` gives for `paths`, taking over each watcher of `running`
// that still watches the same folder text, its records cleared: on some
// systems a new watch walks every folder of the tree. The others stop.
QList<std::shared_ptr<MyFileSystemObserver>> renew(
    const QList<std::shared_ptr<MyFileSystemObserver>>& running, QSystemTrayIcon* icon,
    CustomQPushButton* bttn, const QStringList& paths, DeepWatch deep = DeepWatch::BeforeReturning,
    const std::shared_ptr<platform::FolderListings>& listings = nullptr);

}  // namespace fileSystemWatcher
