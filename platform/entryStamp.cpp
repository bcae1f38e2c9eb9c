/*
 * Takes an entry's kind, size and modification time from one status call and brings them to a
 * common form, so two stamps can be compared with ==. Windows and POSIX each have their own
 * stampEntry; both look at the link itself and leave the size of anything but a file at 0.
 */
#include "platform/entryStamp.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>

#include <QFile>
#include <cerrno>
#endif

namespace platform {

#ifdef _WIN32

std::optional<EntryStamp> stampEntry(const QString& path, bool* missing) {
  if (missing) *missing = false;
  // Gives a link's own attributes and times, never its target's.
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(reinterpret_cast<const wchar_t*>(path.utf16()), GetFileExInfoStandard,
                            &data)) {
    const DWORD error = GetLastError();
    if (missing) *missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    return std::nullopt;
  }
  EntryStamp stamp;
  // Tested before the folder bit, because a junction carries both.
  if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
    stamp.kind = NodeKind::Other;
  else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
    stamp.kind = NodeKind::Folder;
  else
    stamp.kind = NodeKind::File;
  if (stamp.kind == NodeKind::File)
    stamp.size = qint64((quint64(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  // 100-nanosecond steps since 1601.
  constexpr qint64 kStepsTo1970 = 116444736000000000LL;
  const quint64 steps =
      (quint64(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
  // 116444736010000000 steps are 10000000 past 1970, which gives 1000000000 ns, one second.
  stamp.modifiedNs = (qint64(steps) - kStepsTo1970) * 100;
  return stamp;
}

#else

std::optional<EntryStamp> stampEntry(const QString& path, bool* missing) {
  if (missing) *missing = false;
  struct stat status {};
  if (::lstat(QFile::encodeName(path).constData(), &status) != 0) {
    // ENOTDIR means a file stands where the path needs a folder, so nothing can be there either.
    if (missing) *missing = errno == ENOENT || errno == ENOTDIR;
    return std::nullopt;
  }
  EntryStamp stamp;
  // Links, devices, pipes and sockets match neither test and keep the default kind, Other.
  if (S_ISDIR(status.st_mode))
    stamp.kind = NodeKind::Folder;
  else if (S_ISREG(status.st_mode))
    stamp.kind = NodeKind::File;
  if (stamp.kind == NodeKind::File) stamp.size = status.st_size;
  stamp.modifiedNs = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
  return stamp;
}

#endif

}  // namespace platform
