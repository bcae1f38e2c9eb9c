#include "platform/file_removal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <system_error>

#ifdef _WIN32
namespace platform {
namespace {
bool report(bool removed, const QString& what, const QString& path, const QString& reason,
            QString* error) {
  if (!removed && error) *error = QStringLiteral("Cannot remove %1 %2: %3").arg(what, path, reason);
  return removed;
}
}  // namespace

bool removeLink(const QString& path, QString* error) {
  // A junction or a folder link is removed as a folder entry, a file link as a file.
  if (QDir().rmdir(path)) return true;
  QFile link(path);
  return report(link.remove(), QStringLiteral("link"), path, link.errorString(), error);
}

bool removeFile(const QString& path, QString* error) {
  QFile file(path);
  return report(file.remove(), QStringLiteral("file"), path, file.errorString(), error);
}

bool removeEmptyFolder(const QString& path, QString* error) {
  return report(QDir().rmdir(path), QStringLiteral("folder"), path,
                QStringLiteral("the folder is in use, not empty or protected"), error);
}
}  // namespace platform
#else
#include <unistd.h>
#include <cerrno>

namespace platform {
namespace {
bool report(int status, const char* what, const QString& path, QString* error) {
  if (status == 0) return true;
  const int code = errno;
  if (error) {
    *error = QStringLiteral("Cannot remove %1 %2: %3")
                 .arg(QLatin1String(what), path,
                      QString::fromStdString(std::generic_category().message(code)));
  }
  return false;
}
}  // namespace

bool removeLink(const QString& path, QString* error) {
  return report(::unlink(QFile::encodeName(path).constData()), "link", path, error);
}

bool removeFile(const QString& path, QString* error) {
  return report(::unlink(QFile::encodeName(path).constData()), "file", path, error);
}

bool removeEmptyFolder(const QString& path, QString* error) {
  return report(::rmdir(QFile::encodeName(path).constData()), "folder", path, error);
}
}  // namespace platform
#endif
