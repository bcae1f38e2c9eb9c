#include "platform/listFolder.h"

#ifdef _WIN32
#include <filesystem>
#include <system_error>
#else
#include <dirent.h>
#include <sys/stat.h>

#include <QFile>
#include <cerrno>
#include <cstring>
#include <system_error>
#endif

namespace platform {
namespace {

#ifdef _WIN32

namespace fs = std::filesystem;

// Calls `take(entry)` for every entry; false (and why in `reason`) when the folder
// can't be listed.
template <typename Take>
bool eachEntry(const QString& folder, Take take, QString* reason) {
  std::error_code ec;
  fs::directory_iterator it(fs::path(folder.toStdWString()), ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) take(*it);
  if (ec && reason) *reason = QString::fromLocal8Bit(ec.message().c_str());
  return !ec;
}

QString nameOf(const fs::directory_entry& entry) {
  return QString::fromStdWString(entry.path().filename().wstring());
}

bool isFolder(const fs::directory_entry& entry) {
  std::error_code ec;
  return entry.is_directory(ec);  // follows links and junctions
}

#else

struct Entry {
  const dirent* entry;
  int folderFd;
};

QString describe(int error) {
  return QString::fromLocal8Bit(std::generic_category().message(error).c_str());
}

// Calls `take(entry)` for every entry but "." and ".."; false (and why in `reason`)
// when the folder can't be listed.
template <typename Take>
bool eachEntry(const QString& folder, Take take, QString* reason) {
  DIR* dir = opendir(QFile::encodeName(folder).constData());
  if (!dir) {
    if (reason) *reason = describe(errno);
    return false;
  }
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir);
    if (!entry) break;
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    take(Entry{entry, dirfd(dir)});
  }
  const int error = errno;
  closedir(dir);
  if (error != 0 && reason) *reason = describe(error);
  return error == 0;
}

QString nameOf(const Entry& e) {
  return QFile::decodeName(e.entry->d_name);
}

// The listing's type where it knows it; the node itself for links and unknowns.
bool isFolder(const Entry& e) {
  if (e.entry->d_type != DT_LNK && e.entry->d_type != DT_UNKNOWN) return e.entry->d_type == DT_DIR;
  struct stat status {};
  return fstatat(e.folderFd, e.entry->d_name, &status, 0) == 0 && S_ISDIR(status.st_mode);
}

#endif

}  // namespace

std::optional<QStringList> listFolder(const QString& folder, QString* reason) {
  QStringList names;
  if (!eachEntry(
          folder, [&](const auto& entry) { names.append(nameOf(entry)); }, reason))
    return std::nullopt;
  return names;
}

std::optional<QStringList> listSubfolders(const QString& folder) {
  QStringList names;
  if (!eachEntry(
          folder,
          [&](const auto& entry) {
            if (isFolder(entry)) names.append(nameOf(entry));
          },
          nullptr))
    return std::nullopt;
  return names;
}

}  // namespace platform
