// Folder change notification on Linux: one inotify instance per watched tree.
#ifdef __linux__

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/folderWatch.h"
#include "platform/threadPriority.h"

namespace platform {
namespace {

constexpr uint32_t watchedEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                   IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// The two halves of a rename are queued together; a read may still split them.
constexpr int movePairWaitMs = 20;

QString joinRelative(const QString& folder, const QString& name) {
  return folder.isEmpty() ? name : folder + QDir::separator() + name;
}

// The shared state of one watch: the dispatch thread and the handle both own it,
// so the descriptors live until neither needs them.
class InotifyTree : public FolderListings::Listener,
                    public std::enable_shared_from_this<InotifyTree> {
 public:
  InotifyTree(QString root, FolderWatch::Handler handler, FolderWatchOptions options)
      : root_(std::move(root)), handler_(std::move(handler)), options_(std::move(options)) {}

  ~InotifyTree() override {
    if (inotifyFd_ >= 0) ::close(inotifyFd_);
    if (stopFd_ >= 0) ::close(stopFd_);
    if (listingsEndedFd_ >= 0) ::close(listingsEndedFd_);
  }

  InotifyTree(const InotifyTree&) = delete;
  InotifyTree& operator=(const InotifyTree&) = delete;

  bool open() {
    inotifyFd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    stopFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    listingsEndedFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (inotifyFd_ < 0 || stopFd_ < 0 || listingsEndedFd_ < 0) {
      tell(QStringLiteral("Cannot watch %1: %2")
               .arg(root_, QString::fromLocal8Bit(strerror(errno))));
      return false;
    }
    rootWd_ = options_.watchBelowOnThread ? addWatchLocked(QString()) : addTree(QString(), false);
    if (rootWd_ < 0) return false;
    running = true;
    return true;
  }

  void requestStop() {
    stopRequested_ = true;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(stopFd_, &one, sizeof one);
  }

  void run() {
    if (options_.watchBelowOnThread) {
      // The walk runs at a lower priority, so that a window starting meanwhile keeps
      // its cores; changes wait in the notifier's queue until it is done.
      std::thread walker([this] {
        lowerThreadPriority();
        if (options_.listings)
          awaitListings();
        else
          addTreeBelow(QString(), false);
      });
      walker.join();
      // Listings made before this point are not seen: their folders stay awaited.
      if (options_.listings) options_.listings->listen(shared_from_this());
    }
    std::vector<char> buffer(
        std::max<size_t>(options_.bufferBytes, sizeof(inotify_event) + NAME_MAX + 1));
    bool ended = false;
    while (!ended) {
      pollfd fds[3] = {
          {inotifyFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}, {listingsEndedFd_, POLLIN, 0}};
      const int ready = ::poll(fds, 3, pending_ ? movePairWaitMs : -1);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0 || (fds[1].revents & POLLIN)) break;
      if (fds[2].revents & POLLIN) {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t got = ::read(listingsEndedFd_, &count, sizeof count);
        watchWhatListingsLeft();
        continue;
      }
      if (ready == 0) {
        flushPendingMove();
        continue;
      }
      const ssize_t size = ::read(inotifyFd_, buffer.data(), buffer.size());
      if (size < 0) {
        if (errno == EAGAIN || errno == EINTR) continue;
        tell(QStringLiteral("Watch of %1 ended: %2")
                 .arg(root_, QString::fromLocal8Bit(strerror(errno))));
        break;
      }
      // A stop lets the change being handled complete, not the rest of the read.
      for (ssize_t offset = 0; offset < size && !ended && !stopRequested_;) {
        inotify_event event;
        std::memcpy(&event, buffer.data() + offset, sizeof event);
        const char* name = buffer.data() + offset + sizeof event;
        ended = !handle(event, event.len ? QFile::decodeName(name) : QString());
        offset += ssize_t(sizeof event + event.len);
      }
    }
    running = false;
  }

  // Runs on the walk's thread.
  void listed(const QString& folder, const QStringList& subfolders) override {
    const std::optional<QString> relative = relativeOf(folder);
    if (!relative || stopRequested_) return;
    const std::lock_guard lock(dirsMutex_);
    // Only a folder watched but not listed yet: one the watch found created
    // meanwhile it lists itself.
    if (!awaited_.remove(*relative)) return;
    for (const QString& name : subfolders) {
      const QString child = joinRelative(*relative, name);
      if (addWatchLocked(child) >= 0) awaited_.insert(child);
    }
  }

  void ended() override {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(listingsEndedFd_, &one, sizeof one);
  }

  std::atomic<bool> running{false};

 private:
  struct PendingMove {
    uint32_t cookie;
    QString path;
    bool isFolder;
  };

  QString fullPath(const QString& relative) const {
    if (relative.isEmpty()) return root_;
    const bool endsInSeparator = root_.endsWith('/') || root_.endsWith(QDir::separator());
    return endsInSeparator ? root_ + relative : root_ + QDir::separator() + relative;
  }

  QByteArray nativePath(const QString& relative) const {
    return QFile::encodeName(relative.isEmpty() ? root_ : root_ + '/' + relative);
  }

  void tell(const QString& message) const {
    if (options_.problem) options_.problem(message);
  }

  void dispatch(FolderChange::Kind kind, const QString& relative, bool isFolder,
                const QString& destination = {}) {
    // Also between the entries of a new folder, which are reported while one change
    // is being handled.
    if (stopRequested_) return;
    const FolderChange change{kind, fullPath(relative),
                              destination.isNull() ? QString() : fullPath(destination), isFolder};
    try {
      handler_(change);
    } catch (const std::exception& e) {
      tell(QStringLiteral("Change %1 not handled: %2")
               .arg(change.path, QString::fromUtf8(e.what())));
    } catch (...) {
      tell(QStringLiteral("Change %1 not handled").arg(change.path));
    }
  }

  // Watches `relative` and every folder below it; with `report`, every entry
  // found is reported as created. Returns the folder's watch, or -1.
  int addTree(const QString& relative, bool report) {
    int wd = -1;
    {
      const std::lock_guard lock(dirsMutex_);
      wd = addWatchLocked(relative);
    }
    if (wd >= 0) addTreeBelow(relative, report);
    return wd;
  }

  // The folder `folder` names relative to the watched one; absent for the
  // watched folder itself and for anything outside it.
  std::optional<QString> relativeOf(const QString& folder) const {
    const bool endsInSeparator = root_.endsWith('/') || root_.endsWith(QDir::separator());
    const QString prefix = endsInSeparator ? root_ : root_ + QDir::separator();
    if (!folder.startsWith(prefix) || folder.size() == prefix.size()) return std::nullopt;
    return folder.mid(prefix.size());
  }

  // The watched folder's own folders are watched; each waits for the listings
  // to tell what lies in it.
  void awaitListings() {
    const std::vector<Entry> entries = entriesOf(nativePath(QString()));
    const std::lock_guard lock(dirsMutex_);
    for (const Entry& entry : entries) {
      if (stopRequested_) return;
      if (entry.isFolder && addWatchLocked(entry.name) >= 0) awaited_.insert(entry.name);
    }
  }

  // The listings have ended: the folders they did not list are walked here, at
  // the walk's lower priority.
  void watchWhatListingsLeft() {
    QSet<QString> left;
    {
      const std::lock_guard lock(dirsMutex_);
      left.swap(awaited_);
    }
    if (left.isEmpty()) return;
    std::thread walker([this, &left] {
      lowerThreadPriority();
      for (const QString& relative : std::as_const(left)) {
        if (stopRequested_) return;
        addTreeBelow(relative, false);
      }
    });
    walker.join();
  }

  // Watches the folder `relative` alone, under the lock of the watch table.
  // Returns its watch, or -1.
  int addWatchLocked(const QString& relative) {
    const uint32_t follow = relative.isEmpty() ? 0 : IN_DONT_FOLLOW;
    const int wd =
        inotify_add_watch(inotifyFd_, nativePath(relative).constData(), watchedEvents | follow);
    if (wd < 0) {
      if (errno == ENOSPC && !limitReported_) {
        limitReported_ = true;
        tell(QStringLiteral("Too many folders to watch under %1: changes deep inside them go "
                            "unnoticed (raise fs.inotify.max_user_watches)")
                 .arg(root_));
      }
      return -1;
    }
    dirs_[wd] = relative;
    return wd;
  }

  // Watches every folder below the watched folder `relative`.
  void addTreeBelow(const QString& relative, bool report) {
    std::vector<Entry> entries = entriesOf(nativePath(relative));
    // Reported entries come by name, as a listing shows them.
    if (report) {
      std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
      });
    }
    for (const Entry& entry : entries) {
      // A stopped watch walks no further: its thread ends soon after.
      if (stopRequested_) return;
      const QString child = joinRelative(relative, entry.name);
      if (report) dispatch(FolderChange::Kind::Created, child, entry.isFolder);
      if (entry.isFolder) addTree(child, report);
    }
  }

  struct Entry {
    QString name;
    bool isFolder;  // a link to a folder is not one
  };

  // The entries of a folder as the system lists them. The listing tells a
  // folder from the rest without a look at each node, which makes watching a
  // tree of thousands of folders cheap.
  static std::vector<Entry> entriesOf(const QByteArray& path) {
    std::vector<Entry> entries;
    DIR* dir = ::opendir(path.constData());
    if (!dir) return entries;
    while (const dirent* entry = ::readdir(dir)) {
      const char* name = entry->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      bool isFolder = entry->d_type == DT_DIR;
      if (entry->d_type == DT_UNKNOWN) {
        struct stat node;
        isFolder =
            ::fstatat(::dirfd(dir), name, &node, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(node.st_mode);
      }
      entries.push_back({QFile::decodeName(name), isFolder});
    }
    ::closedir(dir);
    return entries;
  }

  // Under the lock of the watch table.
  template <typename Visit>
  void forEachWatchUnder(const QString& relative, Visit visit) {
    const QString prefix = relative + QDir::separator();
    for (auto it = dirs_.begin(); it != dirs_.end();) {
      const bool under = it->second == relative || it->second.startsWith(prefix);
      it = under ? visit(it) : std::next(it);
    }
  }

  void forgetTree(const QString& relative) {
    const std::lock_guard lock(dirsMutex_);
    forEachWatchUnder(relative, [this](auto it) {
      inotify_rm_watch(inotifyFd_, it->first);
      return dirs_.erase(it);
    });
  }

  void renameTree(const QString& from, const QString& to) {
    const std::lock_guard lock(dirsMutex_);
    forEachWatchUnder(from, [&](auto it) {
      it->second = to + it->second.mid(from.size());
      return std::next(it);
    });
    // A folder still awaited keeps waiting under its new name, listed here at the end.
    const QString prefix = from + QDir::separator();
    QSet<QString> awaited;
    for (const QString& folder : std::as_const(awaited_))
      awaited.insert(folder == from || folder.startsWith(prefix) ? to + folder.mid(from.size())
                                                                 : folder);
    awaited_.swap(awaited);
  }

  // A rename whose other half never came: the entry left the tree.
  void flushPendingMove() {
    if (!pending_) return;
    const PendingMove move = *pending_;
    pending_.reset();
    if (move.isFolder) forgetTree(move.path);
    dispatch(FolderChange::Kind::Deleted, move.path, move.isFolder);
  }

  // Returns false when the watch has ended.
  bool handle(const inotify_event& event, const QString& name) {
    if (event.mask & IN_Q_OVERFLOW) {
      flushPendingMove();
      tell(QStringLiteral("Too many changes at once under %1: some went unreported").arg(root_));
      addTree(QString(), false);  // folders made meanwhile get their watches
      return true;
    }
    QString relative;
    {
      const std::lock_guard lock(dirsMutex_);
      const auto folder = dirs_.find(event.wd);
      if (folder == dirs_.end()) return true;
      relative = joinRelative(folder->second, name);
    }
    const bool isFolder = event.mask & IN_ISDIR;
    const bool pairsPending =
        pending_ && (event.mask & IN_MOVED_TO) && event.cookie == pending_->cookie;
    if (pending_ && !pairsPending) flushPendingMove();

    if (event.mask & IN_MOVED_FROM) {
      pending_ = PendingMove{event.cookie, relative, isFolder};
    } else if (pairsPending) {
      const QString from = pending_->path;
      pending_.reset();
      if (isFolder) renameTree(from, relative);
      dispatch(FolderChange::Kind::Moved, from, isFolder, relative);
    } else if (event.mask & (IN_CREATE | IN_MOVED_TO)) {
      dispatch(FolderChange::Kind::Created, relative, isFolder);
      if (isFolder) addTree(relative, true);
    } else if (event.mask & IN_DELETE) {
      dispatch(FolderChange::Kind::Deleted, relative, isFolder);
    } else if (event.wd == rootWd_ && (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT))) {
      dispatch(FolderChange::Kind::Deleted, QString(), true);
      return false;
    } else if (event.mask & IN_IGNORED) {
      const std::lock_guard lock(dirsMutex_);
      dirs_.erase(event.wd);
      return event.wd != rootWd_;
    }
    return true;
  }

  const QString root_;
  const FolderWatch::Handler handler_;
  const FolderWatchOptions options_;
  int inotifyFd_ = -1;
  int stopFd_ = -1;
  int listingsEndedFd_ = -1;
  int rootWd_ = -1;
  // The listings' walk adds watches while this thread handles changes.
  std::mutex dirsMutex_;
  std::unordered_map<int, QString> dirs_;  // watch -> folder relative to the root
  // Watched folders whose entries the listings are still to tell.
  QSet<QString> awaited_;
  std::optional<PendingMove> pending_;
  bool limitReported_ = false;
  std::atomic<bool> stopRequested_{false};
};

class InotifyFolderWatch : public FolderWatch {
 public:
  explicit InotifyFolderWatch(std::shared_ptr<InotifyTree> tree) : tree_(std::move(tree)) {}
  ~InotifyFolderWatch() override { stop(); }

  void stop() override { tree_->requestStop(); }
  bool isRunning() const override { return tree_->running; }

 private:
  std::shared_ptr<InotifyTree> tree_;
};

}  // namespace

std::unique_ptr<FolderWatch> watchFolderTree(const QString& root, FolderWatch::Handler handler,
                                             const FolderWatchOptions& options) {
  auto tree = std::make_shared<InotifyTree>(root, std::move(handler), options);
  if (!tree->open()) return nullptr;
  // Detached: nothing waits for it, and it never holds the program open.
  std::thread([tree] { tree->run(); }).detach();
  return std::make_unique<InotifyFolderWatch>(tree);
}

}  // namespace platform

#endif
