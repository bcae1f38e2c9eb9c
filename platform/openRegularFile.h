#pragma once

#include <QString>
#include <QtGlobal>
#include <memory>

class QFile;

namespace platform {

enum class OpenResult { Opened, Missing, NotRegular, Failed };

// Opens `path` for reading when it is a regular file or a link to one, in one step
// that never blocks on a named pipe nor opens a device for reading: `file` is then
// open. Otherwise `error` (when given) gets the reason.
OpenResult openRegularFile(const QString& path, QFile& file, QString* error = nullptr);

// A file opened by the rules of openRegularFile and read straight from the system:
// one open, one status call and plain reads, without the calls a QFile adds to
// open, size and read a file. For the small files a scan reads whole for every mod.
class RegularFile {
 public:
  RegularFile();
  ~RegularFile();
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;

  OpenResult open(const QString& path, QString* error = nullptr);
  // The size the file had when it was opened.
  qint64 size() const { return size_; }
  // Reads up to `count` bytes: how many were read, 0 at the end, -1 on a failure
  // (`error`, when given, then gets the reason).
  qint64 read(char* into, qint64 count, QString* error = nullptr);

 private:
#ifdef _WIN32
  std::unique_ptr<QFile> file_;
#else
  int fd_ = -1;
#endif
  qint64 size_ = 0;
};

}  // namespace platform
