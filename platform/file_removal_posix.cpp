// Removal relative to open folder handles (openat/unlinkat), on every system but Windows.
#ifndef _WIN32

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QString>
#include <cerrno>
#include <cstring>
#include <optional>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/file_removal.h"
#include "platform/file_removal_steps.h"
#include "platform/folderRoute.h"

namespace platform {
namespace removal {
namespace {

// A folder opened this way is never reached through a link at its last component.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Folders of the walk kept open at once; deeper ones are found again through "..",
// checked by device and inode, so that no tree runs out of file handles.
constexpr std::size_t kOpenFolders = 32;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

QString reasonOf(int code) {
  return QString::fromStdString(std::generic_category().message(code));
}

void note(Failures& failures, const char* what, const QString& path, int code) {
  failures.note(what, path, reasonOf(code));
}

// The folder that holds the last component of `path`, and that component's name.
struct Parent {
  Fd fd;
  QByteArray name;
};

std::optional<Parent> openParent(const QString& path, const QString& root, const char* what,
                                 Failures& failures) {
  const std::optional<FolderRoute> route = folderRoute(path, root);
  if (!route) {
    failures.note(what, path,
                  root.isEmpty() ? QStringLiteral("a file-system root")
                                 : QStringLiteral("not inside %1").arg(root));
    return std::nullopt;
  }
  QString reason;
  bool missing = false;
  Parent parent{Fd(int(openRouteFolder(*route, &reason, &missing))),
                QFile::encodeName(route->name)};
  if (parent.fd.get() < 0) {
    if (!missing) failures.note(what, path, reason);  // nothing there to remove when missing
    return std::nullopt;
  }
  return parent;
}

// True when the open folder is the root of a mount, also a bind mount of the same file
// system (which has the same device number).
bool isMountRoot(int fd) {
#if defined(__linux__) && defined(STATX_ATTR_MOUNT_ROOT)
  struct statx info {};
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_TYPE, &info) == 0)
    return (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) &&
           (info.stx_attributes & STATX_ATTR_MOUNT_ROOT);
#else
  (void)fd;
#endif
  return false;
}

// One folder of the walk: its listing (closed while the walk is deep below it), its name
// in the folder above and its identity.
struct Folder {
  DIR* listing = nullptr;
  QByteArray name;
  dev_t device = 0;
  ino_t inode = 0;
};

class TreeWalk {
 public:
  TreeWalk(const QString& path, Failures& failures) : path_(path), failures_(failures) {}
  ~TreeWalk() {
    for (Folder& folder : stack_) {
      if (folder.listing) ::closedir(folder.listing);
    }
  }
  TreeWalk(const TreeWalk&) = delete;
  TreeWalk& operator=(const TreeWalk&) = delete;

  void run(int parentFd, const QByteArray& name) {
    if (removalHookSet()) runRemovalHook(path_);
    Fd top(::openat(parentFd, name.constData(), kFolderFlags));
    if (top.get() < 0) {
      // Gone, or no longer a folder: the caller looks again at what is there.
      if (errno != ENOENT) note(failures_, "folder", path_, errno);
      return;
    }
    struct stat info {};
    if (::fstat(top.get(), &info) != 0) return note(failures_, "folder", path_, errno);
    device_ = info.st_dev;
    if (!enter(top, name, info)) return;
    while (!stack_.empty()) {
      Folder& folder = stack_.back();
      errno = 0;
      const dirent* entry = ::readdir(folder.listing);
      if (entry) {
        visit(folder, entry->d_name);
        continue;
      }
      if (errno != 0) fail("folder");
      if (!leave(parentFd)) return;
    }
  }

 private:
  // Notes the system's failure (errno) on `name` in the current folder, or on the folder.
  void fail(const char* what, const char* name = nullptr) {
    const int code = errno;
    failures_.note(what, pathOf(name), reasonOf(code));
  }

  // Path of the current folder, or of `name` inside it, for messages only.
  QString pathOf(const char* name = nullptr) const {
    if (stack_.empty()) return path_;  // the top folder itself
    QString path = path_;
    for (std::size_t i = 1; i < stack_.size(); ++i)
      path += QLatin1Char('/') + QFile::decodeName(stack_[i].name);
    if (name) path += QLatin1Char('/') + QFile::decodeName(name);
    return path;
  }

  bool enter(Fd& fd, const QByteArray& name, const struct stat& info) {
    DIR* listing = ::fdopendir(fd.get());
    if (!listing) {
      fail("folder", name.constData());
      return false;
    }
    fd.release();
    stack_.push_back({listing, name, info.st_dev, info.st_ino});
    if (stack_.size() > kOpenFolders) {
      Folder& far = stack_[stack_.size() - 1 - kOpenFolders];
      ::closedir(far.listing);
      far.listing = nullptr;
    }
    return true;
  }

  void visit(const Folder& folder, const char* name) {
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return;
    const int at = ::dirfd(folder.listing);
    struct stat info {};
    if (::fstatat(at, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) fail("entry", name);
      return;
    }
    if (!S_ISDIR(info.st_mode)) return unlinkAt(at, name, S_ISLNK(info.st_mode) ? "link" : "file");
    if (removalHookSet()) runRemovalHook(pathOf(name));
    Fd child(::openat(at, name, kFolderFlags));
    if (child.get() < 0) {
      // Swapped for a link or a file since it was looked at: removed as what it is now.
      if (errno == ELOOP || errno == ENOTDIR) return unlinkAt(at, name, "link");
      if (errno != ENOENT) fail("folder", name);
      return;
    }
    if (::fstat(child.get(), &info) != 0) return fail("folder", name);
    // Left behind already: listed again only because the folder above was opened again.
    if (leftBehind_.count({info.st_dev, info.st_ino})) return;
    if (info.st_dev != device_ || isMountRoot(child.get())) {
      return failures_.note("folder", pathOf(name), mountedThere());
    }
    enter(child, QByteArray(name), info);
  }

  void unlinkAt(int at, const char* name, const char* what) {
    if (::unlinkat(at, name, 0) != 0 && errno != ENOENT) fail(what, name);
  }

  // Closes the emptied current folder and removes it from the folder above; false ends
  // the walk.
  bool leave(int parentFd) {
    Folder done = stack_.back();
    stack_.pop_back();
    int above = parentFd;
    if (!stack_.empty()) {
      Folder& up = stack_.back();
      if (!up.listing && !reopen(done, up)) {
        ::closedir(done.listing);
        failures_.note("folder", pathOf(done.name.constData()),
                       QStringLiteral("the tree was moved while being removed"));
        return false;
      }
      above = ::dirfd(up.listing);
    }
    ::closedir(done.listing);
    if (::unlinkat(above, done.name.constData(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
      fail("folder", done.name.constData());
      leftBehind_.insert({done.device, done.inode});
    }
    return true;
  }

  // Opens `up` again as the folder above `done`, only when it is still the same folder.
  static bool reopen(const Folder& done, Folder& up) {
    Fd fd(::openat(::dirfd(done.listing), "..", kFolderFlags));
    struct stat info {};
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || info.st_dev != up.device ||
        info.st_ino != up.inode)
      return false;
    up.listing = ::fdopendir(fd.get());
    if (!up.listing) return false;
    fd.release();
    return true;
  }

  QString path_;
  Failures& failures_;
  dev_t device_ = 0;
  std::vector<Folder> stack_;
  // Folders this walk could not remove; never entered twice.
  std::set<std::pair<dev_t, ino_t>> leftBehind_;
};

}  // namespace

void unlinkEntry(const QString& path, const QString& root, const char* what, Failures& failures) {
  const std::optional<Parent> parent = openParent(path, root, what, failures);
  if (parent && ::unlinkat(parent->fd.get(), parent->name.constData(), 0) != 0 && errno != ENOENT)
    note(failures, what, path, errno);
}

void removeTree(const QString& path, const QString& root, Failures& failures) {
  const std::optional<Parent> parent = openParent(path, root, "folder", failures);
  if (parent) TreeWalk(path, failures).run(parent->fd.get(), parent->name);
}

}  // namespace removal

EntryKind entryKind(const QString& path, const QString& root) {
  struct stat info {};
  if (root.isEmpty()) {
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return EntryKind::Missing;
  } else {
    const std::optional<FolderRoute> route = folderRoute(path, root);
    if (!route) return EntryKind::Missing;
    const removal::Fd folder(int(openRouteFolder(*route, nullptr)));
    if (folder.get() < 0 || ::fstatat(folder.get(), QFile::encodeName(route->name).constData(),
                                      &info, AT_SYMLINK_NOFOLLOW) != 0)
      return EntryKind::Missing;
  }
  if (S_ISLNK(info.st_mode)) return EntryKind::Link;
  if (S_ISDIR(info.st_mode)) return EntryKind::Folder;
  return EntryKind::File;
}

}  // namespace platform

#endif
