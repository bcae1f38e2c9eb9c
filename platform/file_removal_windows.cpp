// Removal relative to open folder handles on Windows: entries are opened by name inside
// an open folder (NtCreateFile with a root directory) without following a reparse point,
// and deleted through their own handle.
#ifdef _WIN32

#include <windows.h>
#include <winternl.h>

#include <QDir>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_removal.h"
#include "platform/file_removal_steps.h"
#include "platform/folderRoute.h"

#ifndef FILE_OPEN
#define FILE_OPEN 0x00000001
#endif
#ifndef FILE_DIRECTORY_FILE
#define FILE_DIRECTORY_FILE 0x00000001
#endif
#ifndef FILE_SYNCHRONOUS_IO_NONALERT
#define FILE_SYNCHRONOUS_IO_NONALERT 0x00000020
#endif
#ifndef FILE_OPEN_FOR_BACKUP_INTENT
#define FILE_OPEN_FOR_BACKUP_INTENT 0x00004000
#endif
#ifndef FILE_OPEN_REPARSE_POINT
#define FILE_OPEN_REPARSE_POINT 0x00200000
#endif
#ifndef OBJ_CASE_INSENSITIVE
#define OBJ_CASE_INSENSITIVE 0x00000040L
#endif

namespace platform {
namespace removal {
namespace {

struct HandleCloser {
  void operator()(HANDLE handle) const {
    if (handle && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};
using Handle = std::unique_ptr<void, HandleCloser>;

void note(Failures& failures, const char* what, const QString& path, DWORD code) {
  failures.note(what, path, qt_error_string(int(code)));
}

bool missing(DWORD code) {
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

// The native form of a clean absolute path, without the length limit of plain paths.
std::wstring systemPath(const QString& path) {
  QString native = QDir::toNativeSeparators(path);
  if (native.startsWith(QLatin1String("\\\\?\\"))) return native.toStdWString();
  if (native.startsWith(QLatin1String("\\\\")))
    native = QStringLiteral("\\\\?\\UNC\\") + native.mid(2);
  else if (native.size() >= 3 && native.at(1) == QLatin1Char(':'))
    native = QStringLiteral("\\\\?\\") + native;
  return native.toStdWString();
}

// Opens `name` (one component) inside the open folder `folder`, a reparse point at the
// end opened as itself.
DWORD openInside(HANDLE folder, const std::wstring& name, Handle* opened) {
  UNICODE_STRING text;
  text.Buffer = const_cast<PWSTR>(name.c_str());
  text.Length = USHORT(name.size() * sizeof(wchar_t));
  text.MaximumLength = text.Length;
  OBJECT_ATTRIBUTES attributes{};
  attributes.Length = sizeof attributes;
  attributes.RootDirectory = folder;
  attributes.ObjectName = &text;
  attributes.Attributes = OBJ_CASE_INSENSITIVE;
  IO_STATUS_BLOCK status{};
  HANDLE handle = nullptr;
  const NTSTATUS result = NtCreateFile(
      &handle, DELETE | SYNCHRONIZE | FILE_READ_ATTRIBUTES | FILE_LIST_DIRECTORY, &attributes,
      &status, nullptr, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
      FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_FOR_BACKUP_INTENT, nullptr,
      0);
  if (result < 0) return RtlNtStatusToDosError(result);
  opened->reset(handle);
  return ERROR_SUCCESS;
}

// Marks the open entry for deletion: it goes when its last handle closes.
DWORD deleteOpened(HANDLE entry) {
  FILE_DISPOSITION_INFO disposition{TRUE};
  return SetFileInformationByHandle(entry, FileDispositionInfo, &disposition, sizeof disposition)
             ? ERROR_SUCCESS
             : GetLastError();
}

// The folder holding the last component of `path`, and that component.
struct Parent {
  Handle folder;
  std::wstring name;
};

bool openParent(const QString& path, const QString& root, const char* what, Failures& failures,
                Parent* parent) {
  const std::optional<FolderRoute> route = folderRoute(path, root);
  if (!route) {
    failures.note(what, path,
                  root.isEmpty() ? QStringLiteral("a file-system root")
                                 : QStringLiteral("not inside %1").arg(root));
    return false;
  }
  QString reason;
  bool absent = false;
  const long long handle = openRouteFolder(*route, &reason, &absent);
  if (handle == -1) {
    if (!absent) failures.note(what, path, reason);
    return false;
  }
  parent->folder.reset(reinterpret_cast<HANDLE>(handle));
  parent->name = route->name.toStdWString();
  return true;
}

// Opens and deletes one entry inside `folder`, whatever it is now (a folder only when
// empty); a missing entry is no failure.
void deleteInside(HANDLE folder, const std::wstring& name, const char* what, const QString& path,
                  Failures& failures) {
  Handle entry;
  DWORD code = openInside(folder, name, &entry);
  if (code == ERROR_SUCCESS) code = deleteOpened(entry.get());
  if (code != ERROR_SUCCESS && !missing(code)) note(failures, what, path, code);
}

// The names inside an open folder, "." and ".." left out.
DWORD listNames(HANDLE folder, std::vector<std::wstring>* names) {
  std::vector<LONGLONG> buffer(8192);
  FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
  for (;;) {
    if (!GetFileInformationByHandleEx(folder, kind, buffer.data(),
                                      DWORD(buffer.size() * sizeof(LONGLONG)))) {
      const DWORD code = GetLastError();
      return code == ERROR_NO_MORE_FILES ? ERROR_SUCCESS : code;
    }
    kind = FileIdBothDirectoryInfo;
    auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data());
    for (;;) {
      std::wstring name(info->FileName, info->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") names->push_back(std::move(name));
      if (info->NextEntryOffset == 0) break;
      info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(reinterpret_cast<const char*>(info) +
                                                            info->NextEntryOffset);
    }
  }
}

// One folder of the walk: its handle, its path for messages and the names still to do.
struct Folder {
  Handle handle;
  QString path;
  std::vector<std::wstring> pending;
};

void walk(HANDLE parent, const std::wstring& name, const QString& path, Failures& failures) {
  Handle top;
  DWORD code = openInside(parent, name, &top);
  BY_HANDLE_FILE_INFORMATION info{};
  if (code == ERROR_SUCCESS && !GetFileInformationByHandle(top.get(), &info)) code = GetLastError();
  if (code != ERROR_SUCCESS) {
    if (!missing(code)) note(failures, "folder", path, code);
    return;
  }
  // No longer a plain folder: the caller looks again at what is there.
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
      !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return failures.note("folder", path, QStringLiteral("no longer a folder"));
  const DWORD volume = info.dwVolumeSerialNumber;
  std::vector<Folder> stack;
  stack.push_back({std::move(top), path, {}});
  if ((code = listNames(stack.back().handle.get(), &stack.back().pending)) != ERROR_SUCCESS)
    note(failures, "folder", path, code);
  while (!stack.empty()) {
    Folder& folder = stack.back();
    if (folder.pending.empty()) {
      // Children were deleted through handles closed by now, so the folder is empty.
      if ((code = deleteOpened(folder.handle.get())) != ERROR_SUCCESS && !missing(code))
        note(failures, "folder", folder.path, code);
      stack.pop_back();
      continue;
    }
    const std::wstring child = std::move(folder.pending.back());
    folder.pending.pop_back();
    const QString childPath = folder.path + QLatin1Char('\\') + QString::fromStdWString(child);
    Handle entry;
    code = openInside(folder.handle.get(), child, &entry);
    if (code == ERROR_SUCCESS && !GetFileInformationByHandle(entry.get(), &info))
      code = GetLastError();
    if (code != ERROR_SUCCESS) {
      if (!missing(code)) note(failures, "entry", childPath, code);
      continue;
    }
    // Links, junctions and mounted folders are reparse points: removed as themselves.
    const bool link = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (link || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      if ((code = deleteOpened(entry.get())) != ERROR_SUCCESS && !missing(code))
        note(failures, link ? "link" : "file", childPath, code);
      continue;
    }
    if (info.dwVolumeSerialNumber != volume) {
      failures.note("folder", childPath, mountedThere());
      continue;
    }
    Folder inner{std::move(entry), childPath, {}};
    if ((code = listNames(inner.handle.get(), &inner.pending)) != ERROR_SUCCESS) {
      note(failures, "folder", childPath, code);
      continue;
    }
    stack.push_back(std::move(inner));
  }
}

}  // namespace

void unlinkEntry(const QString& path, const QString& root, const char* what, Failures& failures) {
  Parent parent;
  if (openParent(path, root, what, failures, &parent))
    deleteInside(parent.folder.get(), parent.name, what, path, failures);
}

void removeTree(const QString& path, const QString& root, Failures& failures) {
  Parent parent;
  if (openParent(path, root, "folder", failures, &parent))
    walk(parent.folder.get(), parent.name, path, failures);
}

}  // namespace removal

EntryKind entryKind(const QString& path, const QString& root) {
  if (!root.isEmpty()) {
    const std::optional<FolderRoute> route = folderRoute(path, root);
    const long long handle = route ? openRouteFolder(*route, nullptr) : -1;
    if (handle == -1) return EntryKind::Missing;
    closeRouteFolder(handle);
  }
  const std::wstring native = removal::systemPath(path);
  const DWORD attributes = GetFileAttributesW(native.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return EntryKind::Missing;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return EntryKind::Link;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::Folder;
  return EntryKind::File;
}

}  // namespace platform

#endif
