/*
 * Resolves path texts against the file system. realPath makes the text absolute and clean, splits
 * it into the longest part that exists and a rest, has the links in the first part followed and
 * puts the rest back as text. fileIdentity reads the device and node numbers instead, so two paths
 * to one file compare equal. On Windows both work through a handle that asks for no access rights.
 */
#include "platform/real_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#ifdef _WIN32
#include <windows.h>

#include <vector>
#else
#include <sys/stat.h>
#endif

namespace platform {
namespace {

#ifdef _WIN32
// A handle that reads what `path` leads to (links followed), a file or a folder.
HANDLE openToQuery(const QString& path) {
  const std::wstring wide = QDir::toNativeSeparators(path).toStdWString();
  // Access 0 is enough to query names and attributes. CreateFileW opens a folder only with
  // FILE_FLAG_BACKUP_SEMANTICS.
  return CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}
#endif

// Resolved form of an existing path, links followed.
std::optional<QString> resolveExisting(const QString& path) {
#ifdef _WIN32
  // canonicalFilePath keeps the letter case as typed; the handle knows the stored one.
  const HANDLE handle = openToQuery(path);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  DWORD length =
      GetFinalPathNameByHandleW(handle, buffer.data(), DWORD(buffer.size()), FILE_NAME_NORMALIZED);
  // When the buffer is too small the call returns the size it needs; on success it returns the
  // length without the terminator, which is below the buffer's size. A 0 means failure and is
  // caught after the handle is closed.
  if (length >= buffer.size()) {
    buffer.resize(length + 1);
    length = GetFinalPathNameByHandleW(handle, buffer.data(), DWORD(buffer.size()),
                                       FILE_NAME_NORMALIZED);
  }
  CloseHandle(handle);
  if (length == 0 || length >= buffer.size()) return std::nullopt;
  QString resolved = QString::fromWCharArray(buffer.data(), int(length));
  // Drops the prefix of the long form: \\?\UNC\server\share becomes \\server\share, and
  // \\?\C:\mods becomes C:\mods.
  if (resolved.startsWith(QLatin1String("\\\\?\\UNC\\")))
    resolved = QStringLiteral("\\\\") + resolved.mid(8);
  else if (resolved.startsWith(QLatin1String("\\\\?\\")))
    resolved = resolved.mid(4);
  return QDir::fromNativeSeparators(resolved);
#else
  const QString canonical = QFileInfo(path).canonicalFilePath();
  if (canonical.isEmpty()) return std::nullopt;
  return canonical;
#endif
}

}  // namespace

std::optional<QString> realPath(const QString& path, const QString& workingFolder) {
  // System calls read a text up to its first null character and would take a shorter path than the
  // one given.
  if (path.contains(QChar(u'\0'))) return std::nullopt;
  const QString absolute = path.isEmpty() ? QDir::fromNativeSeparators(workingFolder)
                                          : QDir(QDir::fromNativeSeparators(workingFolder))
                                                .absoluteFilePath(QDir::fromNativeSeparators(path));
  // ".." is folded as text before links are followed: with /a/l a link to /b/c, /a/l/.. gives /a,
  // not /b.
  const QString clean = QDir::cleanPath(absolute);

  // Walk up to the longest part that exists; the rest is kept as text.
  QString existing = clean;
  QStringList rest;
  // With /a/b/c/d where only /a/b exists, rest becomes c, d and existing /a/b. A link whose target
  // is missing counts as not existing, so its name stays as text.
  while (!QFileInfo::exists(existing)) {
    const int cut = existing.lastIndexOf(QLatin1Char('/'));
    if (cut < 0 || (cut == 0 && existing.size() == 1)) break;
    rest.prepend(existing.mid(cut + 1));
    existing = cut == 0 ? QStringLiteral("/") : existing.left(cut);
    if (existing.endsWith(QLatin1Char(':'))) existing += QLatin1Char('/');
  }
  QString result = clean;
  if (QFileInfo::exists(existing)) {
    if (const auto resolved = resolveExisting(existing)) {
      result = *resolved;
      for (const QString& part : rest) {
        // A resolved root already ends in a slash: "/" and "x" give "/x", not "//x".
        if (!result.endsWith(QLatin1Char('/'))) result += QLatin1Char('/');
        result += part;
      }
    }
  }
  return QDir::toNativeSeparators(result);
}

std::optional<FileIdentity> fileIdentity(const QString& path) {
  if (path.isEmpty() || path.contains(QChar(u'\0'))) return std::nullopt;
#ifdef _WIN32
  const HANDLE handle = openToQuery(path);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool read = GetFileInformationByHandle(handle, &info);
  CloseHandle(handle);
  if (!read) return std::nullopt;
  // Joins the two halves of the index into 64 bits: high 1 and low 2 give 4294967298.
  return FileIdentity{info.dwVolumeSerialNumber,
                      (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
#else
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
  return FileIdentity{quint64(info.st_dev), quint64(info.st_ino)};
#endif
}

}  // namespace platform
