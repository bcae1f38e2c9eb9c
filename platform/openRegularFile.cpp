#include "platform/openRegularFile.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace platform {

namespace {

OpenResult fail(OpenResult result, const QString& reason, QString* error) {
  if (error) *error = reason;
  return result;
}

#ifndef _WIN32

QString describe(int code) {
  return QString::fromLocal8Bit(std::strerror(code));
}

// Opens `path` and checks that the opened node is a regular file; `fd` and `size`
// are set when it is.
OpenResult openChecked(const QString& path, int& fd, qint64& size, QString* error) {
  // Non-blocking, so a pipe without a writer opens at once; the type is then
  // checked on the opened node itself, never on a path that could change.
  fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int code = errno;
    return fail(code == ENOENT ? OpenResult::Missing : OpenResult::Failed, describe(code), error);
  }
  struct stat status {};
  const bool examined = ::fstat(fd, &status) == 0;
  if (!examined || !S_ISREG(status.st_mode)) {
    const int code = errno;
    ::close(fd);
    fd = -1;
    return examined ? fail(OpenResult::NotRegular, QStringLiteral("not a regular file"), error)
                    : fail(OpenResult::Failed, describe(code), error);
  }
  size = status.st_size;
  return OpenResult::Opened;
}

#endif

}  // namespace

OpenResult openRegularFile(const QString& path, QFile& file, QString* error) {
#ifdef _WIN32
  const QFileInfo info(path);
  if (!info.exists())
    return fail(OpenResult::Missing, QStringLiteral("No such file or directory"), error);
  if (!info.isFile())
    return fail(OpenResult::NotRegular, QStringLiteral("not a regular file"), error);
  file.setFileName(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
    return fail(OpenResult::Failed, file.errorString(), error);
  return OpenResult::Opened;
#else
  int fd = -1;
  qint64 size = 0;
  const OpenResult result = openChecked(path, fd, size, error);
  if (result != OpenResult::Opened) return result;
  if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return fail(OpenResult::Failed, file.errorString(), error);
  }
  return OpenResult::Opened;
#endif
}

RegularFile::RegularFile() = default;

#ifdef _WIN32

RegularFile::~RegularFile() = default;

OpenResult RegularFile::open(const QString& path, QString* error) {
  file_ = std::make_unique<QFile>();
  const OpenResult result = openRegularFile(path, *file_, error);
  size_ = result == OpenResult::Opened ? file_->size() : 0;
  return result;
}

qint64 RegularFile::read(char* into, qint64 count, QString* error) {
  const qint64 got = file_ ? file_->read(into, count) : -1;
  if (got < 0 && error) *error = file_ ? file_->errorString() : QStringLiteral("not open");
  return got;
}

#else

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

OpenResult RegularFile::open(const QString& path, QString* error) {
  if (fd_ >= 0) ::close(fd_);
  size_ = 0;
  return openChecked(path, fd_, size_, error);
}

qint64 RegularFile::read(char* into, qint64 count, QString* error) {
  if (fd_ < 0) {
    if (error) *error = describe(EBADF);
    return -1;
  }
  // Far above what any caller asks for at once; keeps the count within what read takes.
  constexpr qint64 kMostAtOnce = qint64(1) << 30;
  for (;;) {
    const ssize_t got = ::read(fd_, into, size_t(std::min(count, kMostAtOnce)));
    if (got >= 0) return got;
    if (errno == EINTR) continue;
    if (error) *error = describe(errno);
    return -1;
  }
}

#endif

}  // namespace platform
