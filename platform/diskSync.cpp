#include "platform/diskSync.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace platform {

void syncVolume(const QString& folder) {
#ifdef _WIN32
  // The volume's own handle flushes every file on it; opening it needs administrator
  // rights, without which the files are left to the system's lazy writer.
  const QString drive = QDir::toNativeSeparators(QFileInfo(folder).absoluteFilePath()).left(2);
  const HANDLE volume =
      CreateFileW((QStringLiteral("\\\\.\\") + drive).toStdWString().c_str(), GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (volume == INVALID_HANDLE_VALUE) return;
  FlushFileBuffers(volume);
  CloseHandle(volume);
#else
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    ::sync();
    return;
  }
#ifdef __linux__
  ::syncfs(fd);
#else
  ::sync();
#endif
  ::close(fd);
#endif
}

}  // namespace platform
