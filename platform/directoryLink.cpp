/*
 * Makes one folder link and reports failure as text, success as an empty optional. Windows first
 * creates an empty folder and then turns it into a junction by attaching reparse data, so a
 * failure after the first step has to remove that folder again. Elsewhere a single symlink call
 * does it all. The target is made absolute on both sides, and neither checks that it exists.
 */
#include "platform/directoryLink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <string>
#include <system_error>
#include <vector>
#else
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace platform {

#ifdef _WIN32

namespace {

QString systemMessage(DWORD code) {
  return QString::fromLocal8Bit(std::system_category().message(static_cast<int>(code)).c_str());
}

// The mount-point form of the reparse data (ntifs.h, which user mode lacks).
struct MountPointHeader {
  DWORD ReparseTag;
  WORD ReparseDataLength;
  WORD Reserved;
  WORD SubstituteNameOffset;
  WORD SubstituteNameLength;
  WORD PrintNameOffset;
  WORD PrintNameLength;
};

}  // namespace

std::optional<QString> createDirectoryLink(const QString& link, const QString& target) {
  const std::wstring linkPath = QDir::toNativeSeparators(link).toStdWString();
  const std::wstring printName =
      QDir::toNativeSeparators(QFileInfo(target).absoluteFilePath()).toStdWString();
  const std::wstring substitute = L"\\??\\" + printName;
  // Fails when something already stands at the link, so the removal in `fail` can only meet the
  // folder made here.
  if (!CreateDirectoryW(linkPath.c_str(), nullptr)) return systemMessage(GetLastError());
  const auto fail = [&](DWORD code) -> std::optional<QString> {
    RemoveDirectoryW(linkPath.c_str());
    return systemMessage(code);
  };
  // Backup semantics are what let a folder be opened at all.
  HANDLE folder = CreateFileW(linkPath.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return fail(GetLastError());
  const WORD substituteBytes = WORD(substitute.size() * sizeof(wchar_t));
  const WORD printBytes = WORD(printName.size() * sizeof(wchar_t));
  // Both names, each followed by a terminating zero.
  const WORD pathBytes = WORD(substituteBytes + sizeof(wchar_t) + printBytes + sizeof(wchar_t));
  std::vector<char> buffer(sizeof(MountPointHeader) + pathBytes, 0);
  auto* header = reinterpret_cast<MountPointHeader*>(buffer.data());
  header->ReparseTag = IO_REPARSE_TAG_MOUNT_POINT;
  // The length leaves out the tag, itself and Reserved, but counts the four name fields (8 bytes).
  // For C:\Mods the names take 22 and 14 bytes, so pathBytes is 40, this is 48 and the print name
  // starts at 24.
  header->ReparseDataLength = WORD(8 + pathBytes);
  header->SubstituteNameOffset = 0;
  header->SubstituteNameLength = substituteBytes;
  header->PrintNameOffset = WORD(substituteBytes + sizeof(wchar_t));
  header->PrintNameLength = printBytes;
  char* names = buffer.data() + sizeof(MountPointHeader);
  memcpy(names, substitute.data(), substituteBytes);
  memcpy(names + header->PrintNameOffset, printName.data(), printBytes);
  DWORD returned = 0;
  const BOOL done = DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, buffer.data(),
                                    DWORD(buffer.size()), nullptr, 0, &returned, nullptr);
  // Read before CloseHandle, which may change it. The handle must be closed before `fail`, since
  // an open one would keep the folder from going away.
  const DWORD code = GetLastError();
  CloseHandle(folder);
  if (!done) return fail(code);
  return std::nullopt;
}

#else

std::optional<QString> createDirectoryLink(const QString& link, const QString& target) {
  const QByteArray linkPath = QFile::encodeName(link);
  // A relative target would be resolved from the link's folder, not from the working folder.
  const QByteArray targetPath = QFile::encodeName(QFileInfo(target).absoluteFilePath());
  if (::symlink(targetPath.constData(), linkPath.constData()) != 0)
    return QString::fromLocal8Bit(std::strerror(errno));
  return std::nullopt;
}

#endif

}  // namespace platform
