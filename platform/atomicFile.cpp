#include "platform/atomicFile.h"
#include "platform/atomicFileSync.h"
#include "platform/folderRoute.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace platform {

namespace {

constexpr int kSuffixLetters = 6;

bool isSuffixLetter(QChar c) {
  return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
         (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

// The name of a temporary file beside `name`: the name, a dot and six random letters.
QString temporaryName(const QString& name) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  QString suffix(kSuffixLetters, QLatin1Char('x'));
  for (QChar& c : suffix) c = QLatin1Char(kLetters[QRandomGenerator::global()->bounded(52)]);
  return name + QLatin1Char('.') + suffix;
}

bool fail(QString* error, const QString& reason) {
  if (error) *error = reason;
  return false;
}

Syncer& testSyncer() {
  static Syncer syncer;
  return syncer;
}

// One sync step of the write for `target`: the system's `call` (which gives the reason of
// a failure), unless a test watches.
template <typename SystemCall>
bool syncStep(SyncStep step, const QString& target, QString* reason, SystemCall call) {
  if (!testSyncer()) return call();
  return testSyncer()(step, target) || fail(reason, QStringLiteral("the sync was refused"));
}

}  // namespace

void setSyncerForTests(Syncer syncer) {
  testSyncer() = std::move(syncer);
}

QString targetOfTemporary(const QString& name) {
  const qsizetype dot = name.size() - kSuffixLetters - 1;
  if (dot < 1 || name.at(dot) != QLatin1Char('.')) return {};
  for (qsizetype i = dot + 1; i < name.size(); ++i)
    if (!isSuffixLetter(name.at(i))) return {};
  return name.left(dot);
}

#ifndef _WIN32

namespace {

QString systemReason(int code) {
  return QString::fromLocal8Bit(std::strerror(code));
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// What stands at `name` in the folder: nothing, or what may be replaced (with the mode
// bits of a regular file), or the reason it may not.
struct Standing {
  bool refused = false;
  QString reason;
  std::optional<mode_t> regularMode;
};

Standing standingAt(int folder, const QByteArray& name) {
  struct stat info {};
  if (::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return {};
    return {true, systemReason(errno), {}};
  }
  if (S_ISREG(info.st_mode)) return {false, {}, info.st_mode & 07777};
  if (!S_ISLNK(info.st_mode)) return {true, QStringLiteral("not a regular file"), {}};
  // The link itself is replaced; one that leads to a device, a pipe or a folder is most
  // likely a mistake worth a refusal rather than a silent replacement.
  if (::fstatat(folder, name.constData(), &info, 0) == 0 && !S_ISREG(info.st_mode))
    return {true, QStringLiteral("a link to something that is not a regular file"), {}};
  return {};
}

// Puts what the open `fd` names on disk. A file system that can't sync a folder says so
// with EINVAL: nothing more can be done there.
bool syncHandle(int fd, SyncStep step, QString* reason) {
  if (::fsync(fd) == 0 || (step == SyncStep::Folder && errno == EINVAL)) return true;
  return fail(reason, systemReason(errno));
}

}  // namespace

struct AtomicFile::State {
  QString path;
  QString root;
  Durability durability = Durability::Synced;
  Fd folder;
  QByteArray name;
  QByteArray temporary;
  QFile file;
  bool pending = false;  // a temporary file exists

  void discard() {
    if (file.isOpen()) file.close();
    if (pending) ::unlinkat(folder.get(), temporary.constData(), 0);
    pending = false;
  }

  bool sync(SyncStep step, int fd, QString* reason) {
    return durability == Durability::SyncedByCaller ||
           syncStep(step, path, reason, [&] { return syncHandle(fd, step, reason); });
  }

  // Renames the flushed file over the target; false with the reason.
  bool putInPlace(QString* reason) {
    // On disk before the rename, so that a crash leaves the old file or the new one whole.
    if (!sync(SyncStep::File, file.handle(), reason)) return false;
    file.close();
    // Looked at again: something else may have taken the name since the file was opened.
    const Standing standing = standingAt(folder.get(), name);
    if (standing.refused) return fail(reason, standing.reason);
    if (::renameat(folder.get(), temporary.constData(), folder.get(), name.constData()) != 0)
      return fail(reason, systemReason(errno));
    pending = false;
    // The rename itself is on disk only once its folder is.
    return sync(SyncStep::Folder, folder.get(), reason);
  }
};

bool AtomicFile::open(QString* error) {
  const std::optional<FolderRoute> route = folderRoute(d_->path, d_->root);
  if (!route) return fail(error, QStringLiteral("not a file inside %1").arg(d_->root));
  QString reason;
  d_->folder.reset(int(openRouteFolder(*route, &reason)));
  if (d_->folder.get() < 0) return fail(error, reason);
  d_->name = QFile::encodeName(route->name);
  const Standing standing = standingAt(d_->folder.get(), d_->name);
  if (standing.refused) return fail(error, standing.reason);
  for (int attempt = 0;; ++attempt) {
    d_->temporary = QFile::encodeName(temporaryName(route->name));
    const int fd = ::openat(d_->folder.get(), d_->temporary.constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST && attempt < 100) continue;
      return fail(error, systemReason(errno));
    }
    d_->pending = true;
    // The replacement keeps the replaced file's permissions, as an edit in place would.
    if (standing.regularMode) ::fchmod(fd, *standing.regularMode);
    if (!d_->file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
      ::close(fd);
      const QString reason = d_->file.errorString();
      d_->discard();
      return fail(error, reason);
    }
    return true;
  }
}

#else

namespace {

std::wstring native(const QString& path) {
  return QDir::toNativeSeparators(path).toStdWString();
}

DWORD attributesOf(const QString& path) {
  return GetFileAttributesW(native(path).c_str());
}

}  // namespace

struct AtomicFile::State {
  QString path;
  QString root;
  Durability durability = Durability::Synced;
  QString target;
  QString temporary;
  QFile file;
  bool pending = false;

  void discard() {
    if (file.isOpen()) file.close();
    if (pending) DeleteFileW(native(temporary).c_str());
    pending = false;
  }

  // Renames the flushed file over the target; false with the reason. The rename writes
  // through to disk itself: the folder needs no sync of its own here.
  bool putInPlace(QString* reason) {
    // On disk before the rename, so that a crash leaves the old file or the new one whole.
    if (durability == Durability::Synced && !syncStep(SyncStep::File, path, reason, [&] {
          const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
          return FlushFileBuffers(handle) != 0 ||
                 fail(reason, QStringLiteral("system error %1").arg(GetLastError()));
        }))
      return false;
    file.close();
    // A link at the target is replaced as a link: the rename never follows it.
    const DWORD flags = durability == Durability::Synced ? MOVEFILE_WRITE_THROUGH : 0;
    if (!MoveFileExW(native(temporary).c_str(), native(target).c_str(),
                     MOVEFILE_REPLACE_EXISTING | flags))
      return fail(reason, QStringLiteral("system error %1").arg(GetLastError()));
    pending = false;
    return true;
  }
};

bool AtomicFile::open(QString* error) {
  const std::optional<FolderRoute> route = folderRoute(d_->path, d_->root);
  if (!route) return fail(error, QStringLiteral("not a file inside %1").arg(d_->root));
  // Each folder below the root is checked for a junction or a link; the write goes by path.
  QString walked = route->start;
  for (const QString& part : route->folders) {
    walked = QDir(walked).filePath(part);
    const DWORD attributes = attributesOf(walked);
    if (attributes == INVALID_FILE_ATTRIBUTES)
      return fail(error, QStringLiteral("system error %1").arg(GetLastError()));
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
      return fail(error, QStringLiteral("%1 is a link or not a folder").arg(walked));
  }
  d_->target = QDir(walked).filePath(route->name);
  const DWORD attributes = attributesOf(d_->target);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return fail(error, QStringLiteral("not a regular file"));
  for (int attempt = 0;; ++attempt) {
    d_->temporary = QDir(walked).filePath(temporaryName(route->name));
    d_->file.setFileName(d_->temporary);
    if (d_->file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) break;
    if (QFileInfo::exists(d_->temporary) && attempt < 100) continue;
    return fail(error, d_->file.errorString());
  }
  d_->pending = true;
  if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    d_->file.setPermissions(QFile::permissions(d_->target));
  return true;
}

#endif

AtomicFile::AtomicFile(const QString& path, const QString& root, Durability durability)
    : d_(std::make_unique<State>()) {
  d_->path = path;
  d_->root = root;
  d_->durability = durability;
}

AtomicFile::~AtomicFile() {
  d_->discard();
}

QFile& AtomicFile::file() {
  return d_->file;
}

bool AtomicFile::commit(QString* error) {
  if (!d_->pending) return fail(error, QStringLiteral("no file open"));
  QString reason;
  if (!d_->file.flush()) {
    reason = d_->file.errorString();
  } else if (d_->putInPlace(&reason)) {
    d_->pending = false;
    return true;
  }
  d_->discard();
  return fail(error, reason);
}

}  // namespace platform
