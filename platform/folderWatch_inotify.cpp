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
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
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
class InotifyTree {
 public:
  InotifyTree(QString root, FolderWatch::Handler handler, FolderWatchOptions options)
      : root_(std::move(root)), handler_(std::move(handler)), options_(std::move(options)) {}

  ~InotifyTree() {
    if (inotifyFd_ >= 0) ::close(inotifyFd_);
    if (stopFd_ >= 0) ::close(stopFd_);
  }

  InotifyTree(const InotifyTree&) = delete;
  InotifyTree& operator=(const InotifyTree&) = delete;

  bool open() {
    inotifyFd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    stopFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (inotifyFd_ < 0 || stopFd_ < 0) {
      tell(QStringLiteral("Cannot watch %1: %2")
               .arg(root_, QString::fromLocal8Bit(strerror(errno))));
      return false;
    }
    rootWd_ = options_.watchBelowOnThread ? addWatch(QString()) : addTree(QString(), false);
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
        addTreeBelow(QString(), false);
      });
      walker.join();
    }
    std::vector<char> buffer(
        std::max<size_t>(options_.bufferBytes, sizeof(inotify_event) + NAME_MAX + 1));
    bool ended = false;
    while (!ended) {
      pollfd fds[2] = {{inotifyFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
      const int ready = ::poll(fds, 2, pending_ ? movePairWaitMs : -1);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0 || (fds[1].revents & POLLIN)) break;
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
    const int wd = addWatch(relative);
    if (wd >= 0) addTreeBelow(relative, report);
    return wd;
  }

  // Watches the folder `relative` alone. Returns its watch, or -1.
  int addWatch(const QString& relative) {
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

  template <typename Visit>
  void forEachWatchUnder(const QString& relative, Visit visit) {
    const QString prefix = relative + QDir::separator();
    for (auto it = dirs_.begin(); it != dirs_.end();) {
      const bool under = it->second == relative || it->second.startsWith(prefix);
      it = under ? visit(it) : std::next(it);
    }
  }

  void forgetTree(const QString& relative) {
    forEachWatchUnder(relative, [this](auto it) {
      inotify_rm_watch(inotifyFd_, it->first);
      return dirs_.erase(it);
    });
  }

  void renameTree(const QString& from, const QString& to) {
    forEachWatchUnder(from, [&](auto it) {
      it->second = to + it->second.mid(from.size());
      return std::next(it);
    });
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
    const auto folder = dirs_.find(event.wd);
    if (folder == dirs_.end()) return true;
    const QString relative = joinRelative(folder->second, name);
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
  int rootWd_ = -1;
  std::unordered_map<int, QString> dirs_;  // watch -> folder relative to the root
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
