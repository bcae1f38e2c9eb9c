#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <stdexcept>
#include <vector>

// A ZIP or gzip-compressed tar archive held in memory (libarchive).
class ArchiveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Archive {
 public:
  enum class Kind { Zip, TarGz };

  struct Entry {
    enum class Type { File, Folder, Symlink, Hardlink, Other };
    QString name;  // as stored, "/"-separated
    Type type = Type::File;
    qint64 size = 0;
    int mode = 0;  // permission bits, 0 when the archive keeps none
  };

  // Reads the whole listing; throws ArchiveError when `bytes` are not such an archive.
  static Archive open(const QByteArray& bytes, Kind kind);

  Kind kind() const { return kind_; }
  const std::vector<Entry>& entries() const { return entries_; }
  QStringList names() const;
  // The content of the file entry `name`; throws ArchiveError when there is none.
  QByteArray read(const QString& name) const;

  // Writes every entry below `folder` (created when missing) at its relative path,
  // replacing files of the same name and keeping their executable bits. An archive that
  // holds an absolute name, a ".." step, a link or a special file is refused as a whole:
  // ArchiveError, nothing written.
  void extractAll(const QString& folder) const;

 private:
  Archive(QByteArray bytes, Kind kind) : bytes_(std::move(bytes)), kind_(kind) {}
  template <typename Visit>
  void forEachEntry(Visit visit) const;

  QByteArray bytes_;
  Kind kind_;
  std::vector<Entry> entries_;
};
