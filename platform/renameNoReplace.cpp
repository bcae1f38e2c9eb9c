#include "platform/renameNoReplace.h"

#include <system_error>

#ifdef _WIN32
#include <windows.h>

#include <QDir>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstdio>
#endif

namespace platform {
namespace {

bool failed(QString* error, const QString& from, int code, const std::error_category& category) {
  if (error)
    *error = QStringLiteral("Cannot move %1: %2")
                 .arg(from, QString::fromLocal8Bit(category.message(code).c_str()));
  return false;
}

}  // namespace

#ifdef _WIN32

bool renameNoReplace(const QString& from, const QString& to, QString* error) {
  // Without MOVEFILE_REPLACE_EXISTING an existing target makes the call fail; without
  // MOVEFILE_COPY_ALLOWED a move to another volume fails as well.
  const std::wstring source = QDir::toNativeSeparators(from).toStdWString();
  const std::wstring target = QDir::toNativeSeparators(to).toStdWString();
  if (MoveFileExW(source.c_str(), target.c_str(), 0)) return true;
  return failed(error, from, static_cast<int>(GetLastError()), std::system_category());
}

#else

bool renameNoReplace(const QString& from, const QString& to, QString* error) {
  const QByteArray source = QFile::encodeName(from);
  const QByteArray target = QFile::encodeName(to);
  if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
      0)
    return true;
  if (errno != EINVAL && errno != ENOSYS)
    return failed(error, from, errno, std::generic_category());
  // A file system without the no-replace flag. A file gets a second name and loses the
  // first, which fails when the target exists; a folder can only take the place of an
  // empty folder, so the check before the plain rename leaves at most that to chance.
  struct stat info {};
  if (::lstat(source.constData(), &info) != 0)
    return failed(error, from, errno, std::generic_category());
  if (!S_ISDIR(info.st_mode)) {
    if (::link(source.constData(), target.constData()) != 0)
      return failed(error, from, errno, std::generic_category());
    ::unlink(source.constData());
    return true;
  }
  if (::lstat(target.constData(), &info) == 0)
    return failed(error, from, EEXIST, std::generic_category());
  if (::rename(source.constData(), target.constData()) != 0)
    return failed(error, from, errno, std::generic_category());
  return true;
}

#endif

}  // namespace platform
