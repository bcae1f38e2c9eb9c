/*
 * Moves a file over another with one call to the system's move function and, when that fails, puts
 * the system's error into words or a number.
 */
#include "platform/replaceFile.h"

#include <QDir>
#include <QFile>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstdio>
#include <cstring>
#endif

namespace platform {

bool replaceFile(const QString& from, const QString& to, QString* error) {
#ifdef _WIN32
  const std::wstring source = QDir::toNativeSeparators(from).toStdWString();
  const std::wstring target = QDir::toNativeSeparators(to).toStdWString();
  if (MoveFileExW(source.c_str(), target.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED) != 0)
    return true;
  if (error) *error = QStringLiteral("system error %1").arg(GetLastError());
  return false;
#else
  // POSIX rename replaces an existing target atomically, but fails with EXDEV when the two paths
  // lie on different file systems.
  if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
    return true;
  if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
  return false;
#endif
}

}  // namespace platform
