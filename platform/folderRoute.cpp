/*
 * Splits a path into a start folder, the folders to step through and a last name, then opens the
 * folder that holds that name. The split works on text alone and resolves no link; links are
 * refused while the folders below the start are opened or checked. The handle returned belongs to
 * the caller, and -1 stands for failure.
 */
#include "platform/folderRoute.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace platform {

// "/a/b/c" without a root gives start "/a/b", no folders and name "c"; with root "/a" it gives
// start "/a/", folders {"b"} and name "c".
std::optional<FolderRoute> folderRoute(const QString& path, const QString& root) {
  const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  if (root.isEmpty()) {
    const qsizetype cut = target.lastIndexOf(QLatin1Char('/'));
    // A root such as "/" ends at its last slash and has no name to split off.
    if (cut < 0 || cut + 1 == target.size()) return std::nullopt;
    QString start = target.left(cut);
    // "/x" leaves an empty start and "C:/x" leaves "C:", which would mean the drive's current
    // folder; the slash makes both the root.
    if (start.isEmpty() || start.endsWith(QLatin1Char(':'))) start += QLatin1Char('/');
    return FolderRoute{start, {}, target.mid(cut + 1)};
  }
  QString top = QDir::cleanPath(QFileInfo(root).absoluteFilePath());
  // With the slash, "/ab/c" does not pass as inside "/a", nor does "/a" itself.
  if (!top.endsWith(QLatin1Char('/'))) top += QLatin1Char('/');
  if (!target.startsWith(top) || target.size() == top.size()) return std::nullopt;
  QStringList parts = target.mid(top.size()).split(QLatin1Char('/'));
  const QString name = parts.takeLast();
  return FolderRoute{top, parts, name};
}

#ifndef _WIN32

// `missing` is written only on failure, so callers set it to false beforehand.
long long openRouteFolder(const FolderRoute& route, QString* error, bool* missing) {
  constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  const auto fail = [&](int code, const QString& reason) {
    if (error) *error = reason;
    if (missing) *missing = code == ENOENT;
    return -1LL;
  };
  int fd = ::open(QFile::encodeName(route.start).constData(), kFolderFlags);
  if (fd < 0) return fail(errno, QString::fromLocal8Bit(std::strerror(errno)));
  QString walked = route.start;
  for (const QString& part : route.folders) {
    walked = QDir(walked).filePath(part);
    // Resolved from the folder already open, so renaming a folder above can't redirect this step.
    const int next = ::openat(fd, QFile::encodeName(part).constData(), kFolderFlags | O_NOFOLLOW);
    // Saved because close may change errno.
    const int code = errno;
    ::close(fd);
    if (next < 0) {
      return fail(code, code == ELOOP || code == ENOTDIR
                            ? QStringLiteral("%1 is a link or not a folder").arg(walked)
                            : QString::fromLocal8Bit(std::strerror(code)));
    }
    fd = next;
  }
  return fd;
}

void closeRouteFolder(long long handle) {
  if (handle >= 0) ::close(int(handle));
}

#else

long long openRouteFolder(const FolderRoute& route, QString* error, bool* missing) {
  const auto fail = [&](DWORD code, const QString& reason) {
    if (error) *error = reason;
    if (missing) *missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
    return -1LL;
  };
  // Each folder below the start is checked for a junction or a link before the last one
  // is opened by its path.
  QString walked = route.start;
  for (const QString& part : route.folders) {
    walked = QDir(walked).filePath(part);
    const DWORD attributes =
        GetFileAttributesW(QDir::toNativeSeparators(walked).toStdWString().c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
      return fail(GetLastError(), QStringLiteral("system error %1").arg(GetLastError()));
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
      return fail(ERROR_SUCCESS, QStringLiteral("%1 is a link or not a folder").arg(walked));
  }
  // Windows opens a folder as a handle only with backup semantics.
  const HANDLE folder = CreateFileW(QDir::toNativeSeparators(walked).toStdWString().c_str(),
                                    FILE_LIST_DIRECTORY | SYNCHRONIZE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE)
    return fail(GetLastError(), QStringLiteral("system error %1").arg(GetLastError()));
  return reinterpret_cast<long long>(folder);
}

void closeRouteFolder(long long handle) {
  if (handle != -1) CloseHandle(reinterpret_cast<HANDLE>(handle));
}

#endif

}  // namespace platform
