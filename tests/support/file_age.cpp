/*
 * Sets modification times with utimensat, on the given path first and then on each entry found
 * below it.
 */
#include "support/file_age.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QDirIterator>
#include <QFile>
#include <ctime>

namespace testsupport {
namespace {

bool setModified(const QString& path, std::time_t when) {
  // UTIME_OMIT leaves the access time as it is.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {when, 0}};
  return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) ==
         0;
}

}  // namespace

bool ageTree(const QString& path, int secondsAgo) {
  const std::time_t when = std::time(nullptr) - secondsAgo;
  // setModified stands left of && below, so one failure doesn't keep later entries from being
  // stamped.
  bool all = setModified(path, when);
  QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) all = setModified(it.next(), when) && all;
  return all;
}

}  // namespace testsupport
