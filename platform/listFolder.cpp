#include "platform/listFolder.h"

#ifdef _WIN32
#include <filesystem>
#include <system_error>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
  const dirent64* entry;
  int folderFd;
};

QString describe(int error) {
  return QString::fromLocal8Bit(std::generic_category().message(error).c_str());
}

// Calls `take(entry)` for every entry but "." and ".."; false (and why in `reason`)
// when the folder can't be listed. Reads the listing straight into a buffer on the
// stack: opendir adds a status call and a heap block of this size for every folder.
template <typename Take>
bool eachEntry(const QString& folder, Take take, QString* reason) {
  const int fd = ::open(QFile::encodeName(folder).constData(),
                        O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    if (reason) *reason = describe(errno);
    return false;
  }
  const struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  alignas(dirent64) char buffer[32768];
  int error = 0;
  for (;;) {
    const ssize_t got = ::getdents64(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got < 0) error = errno;
      break;
    }
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      const char* name = entry->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      take(Entry{entry, fd});
    }
  }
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
