/*
 * Copies access and modification times by reading both from the source and then writing both to
 * the target in one call. On Windows each entry is opened as a handle with attribute rights alone;
 * elsewhere stat and utimensat work on the paths. The read comes first, so a source that can't be
 * read leaves the target untouched.
 */
#include "platform/fileTimes.h"

#include <QFile>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#endif

namespace platform {

#ifdef _WIN32

namespace {

QString lastErrorText() {
  return QStringLiteral("Windows error %1").arg(GetLastError());
}

HANDLE openForTimes(const QString& path, DWORD access) {
  // Backup semantics let a folder be opened as well as a file.
  return CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), access,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

bool copyTimes(const QString& from, const QString& to, QString* reason) {
  HANDLE source = openForTimes(from, FILE_READ_ATTRIBUTES);
  if (source == INVALID_HANDLE_VALUE) {
    if (reason) *reason = lastErrorText();
    return false;
  }
  FILETIME accessed, modified;
  const bool read = GetFileTime(source, nullptr, &accessed, &modified);
  CloseHandle(source);
  if (!read) {
    if (reason) *reason = lastErrorText();
    return false;
  }
  HANDLE target = openForTimes(to, FILE_WRITE_ATTRIBUTES);
  if (target == INVALID_HANDLE_VALUE) {
    if (reason) *reason = lastErrorText();
    return false;
  }
  // The null argument is the creation time, which the target keeps.
  const bool written = SetFileTime(target, nullptr, &accessed, &modified);
  // Taken before CloseHandle, which could replace the thread's last error.
  if (!written && reason) *reason = lastErrorText();
  CloseHandle(target);
  return written;
}

#else

bool copyTimes(const QString& from, const QString& to, QString* reason) {
  struct stat source {};
  if (::stat(QFile::encodeName(from).constData(), &source) != 0) {
    if (reason) *reason = QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  // utimensat expects the access time first, then the modification time; both keep their
  // nanoseconds.
  const struct timespec times[2] = {source.st_atim, source.st_mtim};
  if (::utimensat(AT_FDCWD, QFile::encodeName(to).constData(), times, 0) != 0) {
    if (reason) *reason = QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  return true;
}

#endif

}  // namespace platform
