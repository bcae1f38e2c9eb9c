#include "platform/openRegularFile.h"

#include <QFile>
#include <QFileInfo>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace platform {

OpenResult openRegularFile(const QString& path, QFile& file, QString* error) {
  const auto fail = [&](OpenResult result, const QString& reason) {
    if (error) *error = reason;
    return result;
  };
#ifdef _WIN32
  const QFileInfo info(path);
  if (!info.exists()) return fail(OpenResult::Missing, QStringLiteral("No such file or directory"));
  if (!info.isFile()) return fail(OpenResult::NotRegular, QStringLiteral("not a regular file"));
  file.setFileName(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
    return fail(OpenResult::Failed, file.errorString());
  return OpenResult::Opened;
#else
  // Non-blocking, so a pipe without a writer opens at once; the type is then
  // checked on the opened node itself, never on a path that could change.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int code = errno;
    return fail(code == ENOENT ? OpenResult::Missing : OpenResult::Failed,
                QString::fromLocal8Bit(std::strerror(code)));
  }
  struct stat status {};
  const bool examined = ::fstat(fd, &status) == 0;
  if (!examined || !S_ISREG(status.st_mode)) {
    const int code = errno;
    ::close(fd);
    return examined ? fail(OpenResult::NotRegular, QStringLiteral("not a regular file"))
                    : fail(OpenResult::Failed, QString::fromLocal8Bit(std::strerror(code)));
  }
  if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return fail(OpenResult::Failed, file.errorString());
  }
  return OpenResult::Opened;
#endif
}

}  // namespace platform
