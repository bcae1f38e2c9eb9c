/*
 * Implements a held folder and the operations on names inside it, once over POSIX descriptors and
 * once over Windows paths. open() starts a walk, going through folderRoute and openRouteFolder
 * when a separate root is given, and folder() carries it on one name at a time, each result owning
 * a handle of its own. Under POSIX the operations work relative to the descriptor in the handle,
 * so moving a parent folder doesn't redirect them, and path_ serves only the messages. Under
 * Windows the handle is an absolute path, and a folder is checked for a reparse point before it is
 * entered.
 */
#include "platform/openFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/folderRoute.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace platform {
namespace {

// Returns false in every case, so a bool function can return the call itself; the others put it
// before a comma, as in `return fail(...), std::nullopt`. A null `error` drops the reason.
bool fail(QString* error, const QString& reason) {
  if (error) *error = reason;
  return false;
}

QString notAFolder(const QString& path) {
  return QStringLiteral("%1 is a link or not a folder").arg(path);
}

// True when `path` is `root` itself, both made absolute and cleaned.
bool isRoot(const QString& path, const QString& root) {
  // An empty root counts as a match, which sends open() down the branch that follows links. The
  // comparison is textual and resolves no link: with root /mods, the path /mods/a/.. becomes /mods
  // and matches.
  return root.isEmpty() || QDir::cleanPath(QFileInfo(path).absoluteFilePath()) ==
                               QDir::cleanPath(QFileInfo(root).absoluteFilePath());
}

// A folder that already ends in a slash gets no second one: "/" and "mods" give "/mods", while
// "/srv" and "mods" give "/srv/mods".
QString joined(const QString& folder, const QString& name) {
  return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

}  // namespace

#ifndef _WIN32

namespace {

// O_NOFOLLOW guards only the last component of a path, so these flags keep a walk free of links
// only when each call is given a single name.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

QString describe(int code) {
  return QString::fromLocal8Bit(std::strerror(code));
}

// A link refused by kFolderFlags shows up as ELOOP or ENOTDIR depending on the system, and a plain
// file as ENOTDIR, so both codes share one message.
QString folderFailure(int code, const QString& path) {
  return code == ELOOP || code == ENOTDIR ? notAFolder(path)
                                          : QStringLiteral("%1: %2").arg(path, describe(code));
}

NodeKind kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return NodeKind::Folder;
  return S_ISREG(mode) ? NodeKind::File : NodeKind::Other;
}

}  // namespace

// Owns the descriptor and closes it once, which is why copying is deleted. `device` and `node`
// stay 0 until adopt() fills them in for sameAs().
struct OpenFolder::Handle {
  explicit Handle(int fd) : fd(fd) {}
  ~Handle() { ::close(fd); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  int fd;
  dev_t device = 0;
  ino_t node = 0;
};

std::optional<OpenFolder> OpenFolder::open(const QString& path, QString* error,
                                           const QString& root) {
  int fd = -1;
  if (isRoot(path, root)) {
    // No O_NOFOLLOW here: the folder a walk starts from may itself be a link.
    fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fail(error, folderFailure(errno, path)), std::nullopt;
  } else {
    const std::optional<FolderRoute> route = folderRoute(path, root);
    if (!route)
      return fail(error, QStringLiteral("%1 is not inside %2").arg(path, root)), std::nullopt;
    // The descriptor of the folder above the last name. It belongs to this function, which needs
    // it just for the final step and closes it afterwards.
    const int above = int(openRouteFolder(*route, error));
    if (above < 0) return std::nullopt;
    fd = ::openat(above, QFile::encodeName(route->name).constData(), kFolderFlags);
    // Saved before close, which may overwrite errno.
    const int code = errno;
    ::close(above);
    if (fd < 0) return fail(error, folderFailure(code, path)), std::nullopt;
  }
  return adopt(fd, path, error);
}

std::optional<OpenFolder> OpenFolder::adopt(int fd, const QString& path, QString* error) {
  // The handle takes the descriptor first, so the early return below closes it too.
  auto handle = std::make_unique<Handle>(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return fail(error, folderFailure(errno, path)), std::nullopt;
  // An inode number is unique only within its device, so sameAs() needs both.
  handle->device = info.st_dev;
  handle->node = info.st_ino;
  return OpenFolder(std::move(handle), path);
}

std::optional<OpenFolder> OpenFolder::folder(const QString& name, QString* error) const {
  const QString path = joined(path_, name);
  const int fd = ::openat(handle_->fd, QFile::encodeName(name).constData(), kFolderFlags);
  if (fd < 0) return fail(error, folderFailure(errno, path)), std::nullopt;
  return adopt(fd, path, error);
}

// Opens "." anew for each call. A duplicated descriptor would share its read position, and a
// second listing would start where the first one ended.
std::optional<std::vector<FolderEntry>> OpenFolder::entries(QString* error) const {
  // The listing gets a handle of its own: closedir closes it.
  const int fd = ::openat(handle_->fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* listing = fd < 0 ? nullptr : ::fdopendir(fd);
  if (!listing) {
    const int code = errno;
    // fdopendir takes the descriptor over only when it succeeds; after a failure it still has to
    // be closed here.
    if (fd >= 0) ::close(fd);
    return fail(error, folderFailure(code, path_)), std::nullopt;
  }
  std::vector<FolderEntry> found;
  for (;;) {
    // readdir returns null both at the end and on a failure; only errno tells them apart, so it is
    // cleared before each call.
    errno = 0;
    const dirent* entry = ::readdir(listing);
    if (!entry) break;
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    // Links, pipes, sockets and devices keep this value, as does an entry whose type the fstatat
    // below can't read.
    NodeKind kind = NodeKind::Other;
    if (entry->d_type == DT_DIR) {
      kind = NodeKind::Folder;
    } else if (entry->d_type == DT_REG) {
      kind = NodeKind::File;
    } else if (entry->d_type == DT_UNKNOWN) {
      // Some file systems leave the type out of the listing; only then is the extra call per entry
      // paid for.
      struct stat info {};
      if (::fstatat(::dirfd(listing), name, &info, AT_SYMLINK_NOFOLLOW) == 0)
        kind = kindOf(info.st_mode);
    }
    found.push_back({QFile::decodeName(name), kind});
  }
  // Read before closedir can change it. A nonzero code discards the names found so far, so a
  // caller never takes a partial listing for a whole one.
  const int code = errno;
  ::closedir(listing);
  if (code != 0) return fail(error, folderFailure(code, path_)), std::nullopt;
  return found;
}

OpenResult OpenFolder::openFile(const QString& name, QFile& file, QString* error) const {
  const QByteArray native = QFile::encodeName(name);
  const QString path = joined(path_, name);
  // Looked at first, so that a device is never opened; checked again once open, for an
  // entry swapped in between. Non-blocking, so a pipe swapped in opens at once.
  struct stat info {};
  // Without AT_SYMLINK_NOFOLLOW a link to a regular file would be judged by its target and pass
  // the check below.
  if (::fstatat(handle_->fd, native.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    const int code = errno;
    fail(error, QStringLiteral("%1: %2").arg(path, describe(code)));
    return code == ENOENT ? OpenResult::Missing : OpenResult::Failed;
  }
  const QString notRegular = QStringLiteral("%1: not a regular file").arg(path);
  if (!S_ISREG(info.st_mode)) return fail(error, notRegular), OpenResult::NotRegular;
  const int fd =
      ::openat(handle_->fd, native.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int code = errno;
    // The entry was a regular file a moment ago, so ELOOP means a link has taken its place; it
    // gets the same answer as a link found at the first look.
    if (code == ELOOP) return fail(error, notRegular), OpenResult::NotRegular;
    fail(error, QStringLiteral("%1: %2").arg(path, describe(code)));
    return code == ENOENT ? OpenResult::Missing : OpenResult::Failed;
  }
  // Examines the opened node itself, which no later change of the name can affect.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return fail(error, notRegular), OpenResult::NotRegular;
  }
  // With AutoCloseHandle the QFile owns the descriptor from here on; when open fails, ownership
  // stays here and it is closed by hand.
  if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return fail(error, QStringLiteral("%1: %2").arg(path, file.errorString())), OpenResult::Failed;
  }
  return OpenResult::Opened;
}

CreateResult OpenFolder::createFile(const QString& name, QFile& file, QString* error) const {
  // O_CREAT with O_EXCL checks and creates in one step, and fails with EEXIST even on a dangling
  // link. The process's umask narrows the 0666.
  const int fd = ::openat(handle_->fd, QFile::encodeName(name).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int code = errno;
    // `error` is left untouched for Exists; only Failed comes with a reason.
    if (code == EEXIST) return CreateResult::Exists;
    fail(error, QStringLiteral("%1: %2").arg(joined(path_, name), describe(code)));
    return CreateResult::Failed;
  }
  if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    // The file was made by this call, so it is taken away again rather than left behind empty.
    removeFile(name);
    fail(error, QStringLiteral("%1: %2").arg(joined(path_, name), file.errorString()));
    return CreateResult::Failed;
  }
  return CreateResult::Created;
}

bool OpenFolder::removeFile(const QString& name) const {
  // A name that is already gone counts as removed. The flag 0 makes unlinkat refuse folders, and a
  // link is removed itself, not its target.
  return ::unlinkat(handle_->fd, QFile::encodeName(name).constData(), 0) == 0 || errno == ENOENT;
}

bool OpenFolder::makeFolder(const QString& name, QString* error) const {
  const QByteArray native = QFile::encodeName(name);
  // Creates first and looks only after EEXIST, so a folder made by someone else in the meantime
  // still ends in success.
  if (::mkdirat(handle_->fd, native.constData(), 0777) == 0) return true;
  const int code = errno;
  struct stat info {};
  if (code == EEXIST &&
      ::fstatat(handle_->fd, native.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISDIR(info.st_mode))
    return true;
  // EEXIST gets here only when no real folder was found at the name, such as a file or a link to a
  // folder.
  return fail(error, code == EEXIST ? notAFolder(joined(path_, name))
                                    : folderFailure(code, joined(path_, name)));
}

bool OpenFolder::removeEmptyFolder(const QString& name, QString* error) const {
  // Removes an empty folder only; a link there fails as not a folder.
  if (::unlinkat(handle_->fd, QFile::encodeName(name).constData(), AT_REMOVEDIR) == 0 ||
      errno == ENOENT)
    return true;
  return fail(error, folderFailure(errno, joined(path_, name)));
}

bool OpenFolder::sameAs(const OpenFolder& other) const {
  return handle_->device == other.handle_->device && handle_->node == other.handle_->node;
}

#else

namespace {

std::wstring native(const QString& path) {
  return QDir::toNativeSeparators(path).toStdWString();
}

QString systemFailure(const QString& path) {
  return QStringLiteral("%1: system error %2").arg(path).arg(GetLastError());
}

// A folder that is no junction, link or other reparse point.
bool isPlainFolder(const QString& path, QString* error) {
  // Reports the attributes of a link itself, not of its target, so the reparse bit is visible
  // here.
  const DWORD attributes = GetFileAttributesW(native(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return fail(error, systemFailure(path));
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    return fail(error, notAFolder(path));
  return true;
}

}  // namespace

// Windows opens by path: each step is checked for a reparse point before it is taken.
struct OpenFolder::Handle {
  QString path;
};

std::optional<OpenFolder> OpenFolder::open(const QString& path, QString* error,
                                           const QString& root) {
  if (isRoot(path, root)) {
    // isDir looks through links, so the starting folder may be one, as in the POSIX branch;
    // isPlainFolder would refuse it.
    if (!QFileInfo(path).isDir())
      return fail(error, QStringLiteral("%1 is not a folder").arg(path)), std::nullopt;
  } else {
    const std::optional<FolderRoute> route = folderRoute(path, root);
    if (!route)
      return fail(error, QStringLiteral("%1 is not inside %2").arg(path, root)), std::nullopt;
    // Opened to have the folders above checked and closed at once, since the handle keeps just a
    // path.
    const long long above = openRouteFolder(*route, error);
    if (above == -1) return std::nullopt;
    closeRouteFolder(above);
    if (!isPlainFolder(path, error)) return std::nullopt;
  }
  auto handle = std::make_unique<Handle>();
  // Made absolute so that a later change of the current directory doesn't move the folder; path_
  // keeps the caller's spelling.
  handle->path = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  return OpenFolder(std::move(handle), path);
}

std::optional<OpenFolder> OpenFolder::folder(const QString& name, QString* error) const {
  auto handle = std::make_unique<Handle>();
  handle->path = joined(handle_->path, name);
  if (!isPlainFolder(handle->path, error)) return std::nullopt;
  return OpenFolder(std::move(handle), joined(path_, name));
}

std::optional<std::vector<FolderEntry>> OpenFolder::entries(QString* error) const {
  WIN32_FIND_DATAW data;
  const HANDLE search = FindFirstFileExW(native(joined(handle_->path, QStringLiteral("*"))).c_str(),
                                         FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return fail(error, systemFailure(path_)), std::nullopt;
  std::vector<FolderEntry> found;
  do {
    const QString name = QString::fromWCharArray(data.cFileName);
    // `continue` jumps to the loop condition, so FindNextFileW still moves on to the next entry.
    if (name == QLatin1String(".") || name == QLatin1String("..")) continue;
    NodeKind kind = NodeKind::File;
    // Tested before the folder bit because a junction carries both: 0x410 is reparse point (0x400)
    // plus directory (0x10) and must become Other, not Folder.
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
      kind = NodeKind::Other;
    else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      kind = NodeKind::Folder;
    found.push_back({name, kind});
  } while (FindNextFileW(search, &data));
  // Leaving the loop means either the end or a failure, and only this code tells which; it is read
  // before FindClose can replace it.
  const DWORD code = GetLastError();
  FindClose(search);
  if (code != ERROR_NO_MORE_FILES) return fail(error, systemFailure(path_)), std::nullopt;
  return found;
}

OpenResult OpenFolder::openFile(const QString& name, QFile& file, QString* error) const {
  const QString path = joined(handle_->path, name);
  const DWORD attributes = GetFileAttributesW(native(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    fail(error, systemFailure(path));
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? OpenResult::Missing
                                                                        : OpenResult::Failed;
  }
  if (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))
    return fail(error, QStringLiteral("%1: not a regular file").arg(path)), OpenResult::NotRegular;
  file.setFileName(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
    return fail(error, QStringLiteral("%1: %2").arg(path, file.errorString())), OpenResult::Failed;
  return OpenResult::Opened;
}

CreateResult OpenFolder::createFile(const QString& name, QFile& file, QString* error) const {
  const QString path = joined(handle_->path, name);
  // New only: never opens what stands there, a link included.
  file.setFileName(path);
  if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return CreateResult::Created;
  // The open failed; if something stands at the path, that is reported as Exists, without a reason
  // in `error`.
  if (GetFileAttributesW(native(path).c_str()) != INVALID_FILE_ATTRIBUTES)
    return CreateResult::Exists;
  fail(error, QStringLiteral("%1: %2").arg(path, file.errorString()));
  return CreateResult::Failed;
}

bool OpenFolder::removeFile(const QString& name) const {
  const QString path = joined(handle_->path, name);
  return DeleteFileW(native(path).c_str()) ||
         GetFileAttributesW(native(path).c_str()) == INVALID_FILE_ATTRIBUTES;
}

bool OpenFolder::makeFolder(const QString& name, QString* error) const {
  const QString path = joined(handle_->path, name);
  if (CreateDirectoryW(native(path).c_str(), nullptr)) return true;
  if (GetLastError() != ERROR_ALREADY_EXISTS) return fail(error, systemFailure(path));
  return isPlainFolder(path, error);
}

bool OpenFolder::removeEmptyFolder(const QString& name, QString* error) const {
  const QString path = joined(handle_->path, name);
  if (GetFileAttributesW(native(path).c_str()) == INVALID_FILE_ATTRIBUTES) return true;
  // RemoveDirectoryW would remove a junction or folder link itself, so those are turned away
  // first.
  if (!isPlainFolder(path, error)) return false;
  return RemoveDirectoryW(native(path).c_str()) || fail(error, systemFailure(path));
}

bool OpenFolder::sameAs(const OpenFolder& other) const {
  // Compares the stored absolute paths without regard to case: C:/Mods and c:/mods are the same
  // folder.
  return handle_->path.compare(other.handle_->path, Qt::CaseInsensitive) == 0;
}

#endif

// The constructor and the defaulted members below stand here because unique_ptr needs the complete
// Handle to destroy it, and the header only declares it. A moved-from object has a null handle_,
// so nothing but destruction or assignment suits it.
OpenFolder::OpenFolder(std::unique_ptr<Handle> handle, QString path)
    : handle_(std::move(handle)), path_(std::move(path)) {}
OpenFolder::~OpenFolder() = default;
OpenFolder::OpenFolder(OpenFolder&& other) noexcept = default;
OpenFolder& OpenFolder::operator=(OpenFolder&& other) noexcept = default;

}  // namespace platform
