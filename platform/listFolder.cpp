#include "platform/listFolder.h"

#ifdef _WIN32
#include <filesystem>
#include <system_error>
#else
#include <dirent.h>

#include <QFile>
#include <cerrno>
#include <cstring>
#endif

namespace platform {

#ifdef _WIN32

std::optional<QStringList> listFolder(const QString& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::directory_iterator it(fs::path(folder.toStdWString()), ec);
  if (ec) return std::nullopt;
  QStringList names;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return std::nullopt;
    names.append(QString::fromStdWString(it->path().filename().wstring()));
  }
  return names;
}

#else

std::optional<QStringList> listFolder(const QString& folder) {
  DIR* dir = opendir(QFile::encodeName(folder).constData());
  if (!dir) return std::nullopt;
  QStringList names;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir);
    if (!entry) break;
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    names.append(QFile::decodeName(name));
  }
  const bool failed = errno != 0;
  closedir(dir);
  if (failed) return std::nullopt;
  return names;
}

#endif

}  // namespace platform
